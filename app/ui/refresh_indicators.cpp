#include "app/ui/refresh_indicators.h"

#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>

namespace quorin::ui {

namespace {

constexpr char32_t kPull = 0xE8C0;
constexpr char32_t kReleaseToRefresh = 0xE8A1;
constexpr char32_t kReleaseToLoad = 0xE87A;
constexpr char32_t kDone = 0xE816;
constexpr char32_t kFailed = 0xE818;

void centre(QWidget *owner, QWidget *child)
{
    const QSize size = child->sizeHint();
    child->setGeometry(QRect(QPoint((owner->width() - size.width()) / 2, (owner->height() - size.height()) / 2), size));
}

void paintGlyph(QWidget *owner, std::optional<char32_t> glyph, double size, const QColor &color)
{
    if (!glyph)
        return;
    QPainter painter(owner);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(owner->rect()), *glyph, size, color);
}

} // namespace

RefreshHeader::RefreshHeader(QWidget *parent) : QWidget(parent)
{
    m_spinner = new LoadingSpinner(12, ThemeColor(&themeSecondaryColor), this);
    m_spinner->hide();
    styleFixedHeight(this, kHeight);
}

void RefreshHeader::setState(State state)
{
    m_state = state;
    m_spinner->setVisible(state == State::refreshing);
    centre(this, m_spinner);
    update();
}

std::optional<char32_t> RefreshHeader::glyph() const
{
    switch (m_state) {
    case State::idle:
        return kPull;
    case State::ready:
        return kReleaseToRefresh;
    case State::refreshing:
        return std::nullopt;
    case State::completed:
        return kDone;
    case State::failed:
        return kFailed;
    }
    return std::nullopt;
}

QColor RefreshHeader::glyphColor() const
{
    return currentComponents().icons.color;
}

void RefreshHeader::paintEvent(QPaintEvent *)
{
    paintGlyph(this, glyph(), glyphSize(), glyphColor());
}

void RefreshHeader::resizeEvent(QResizeEvent *)
{
    centre(this, m_spinner);
}

LoadMoreFooter::LoadMoreFooter(std::optional<double> size, std::optional<ThemeColor> color, QWidget *parent)
    : QWidget(parent), m_size(size.value_or(12))
{
    m_spinner = new LoadingSpinner(m_size, color.value_or(ThemeColor(&themeSecondaryColor)), this);
    m_spinner->hide();
    styleFixedHeight(this, kHeight);
}

void LoadMoreFooter::setState(State state)
{
    m_state = state;
    m_spinner->setVisible(state == State::loading);
    centre(this, m_spinner);
    update();
}

std::optional<char32_t> LoadMoreFooter::glyph() const
{
    switch (m_state) {
    case State::idle:
        return kPull;
    case State::ready:
        return kReleaseToLoad;
    case State::loading:
        return std::nullopt;
    case State::noMore:
        return kDone;
    case State::failed:
        return kFailed;
    }
    return std::nullopt;
}

QColor LoadMoreFooter::glyphColor() const
{
    return m_state == State::failed ? schemeAccentColor() : themeOutlineVariantColor();
}

void LoadMoreFooter::paintEvent(QPaintEvent *)
{
    paintGlyph(this, glyph(), glyphSize(), glyphColor());
}

void LoadMoreFooter::resizeEvent(QResizeEvent *)
{
    centre(this, m_spinner);
}

} // namespace quorin::ui
