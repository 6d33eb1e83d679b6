#include "app/features/chat/ui/chat_button.h"

#include "app/ui/app_icons.h"
#include "app/ui/accessibility.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <algorithm>

namespace quorin::chat_ui {

ChatButton::ChatButton(QString text, QString tooltip, std::function<void()> onPress, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_onPress(std::move(onPress))
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A word on the face reads as it stands; a symbol ("B", "☺", "✕") by its tooltip.
    ui::setAccessibleControl(this, {.name = [this] {
                                        const auto letters = std::count_if(m_text.cbegin(), m_text.cend(),
                                                                           [](QChar c) { return c.isLetter(); });
                                        return letters > 1 ? m_text : QString();
                                    },
                                    .press = [this] { press(); },
                                    .checked = {}});
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
}

void ChatButton::setText(QString text)
{
    m_text = std::move(text);
    updateGeometry();
    update();
}

void ChatButton::setEmphasised(bool emphasised)
{
    m_emphasised = emphasised;
    update();
}

void ChatButton::setBold(bool bold)
{
    m_bold = bold;
    update();
}

void ChatButton::setBusy(bool busy)
{
    m_busy = busy;
    update();
}

void ChatButton::setAlert(bool alert)
{
    m_alert = alert;
    update();
}

QSize ChatButton::sizeHint() const
{
    QFont font = ui::labelLargeTextStyle().font();
    const int width = QFontMetrics(font).horizontalAdvance(m_text) + static_cast<int>(ui::px(16));
    return QSize(std::max(width, static_cast<int>(ui::px(28))), static_cast<int>(ui::px(28)));
}

void ChatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = m_alert        ? ui::destructiveActionColor()
                        : m_emphasised ? ui::currentPrimaryColor()
                                       : (m_hovered ? ui::withAlpha(ui::themeOnSurfaceColor(), 0.08) : QColor(Qt::transparent));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), ui::px(6), ui::px(6));
    QFont font = ui::labelLargeTextStyle().font();
    font.setBold(m_bold);
    painter.setFont(font);
    QColor text = m_emphasised || m_alert ? ui::themeOnPrimaryColor() : ui::themeOnSurfaceColor();
    if (m_busy) {
        const qreal side = ui::px(16);
        const QRectF ring(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter.setPen(QPen(text, ui::px(2), Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        return;
    }
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

void ChatButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onPress && !m_busy) {
        event->accept();
        m_onPress();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ChatButton::press()
{
    if (m_onPress && !m_busy && isVisible())
        m_onPress();
}

void ChatButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void ChatButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

ChatGlyph::ChatGlyph(char32_t glyph, double logicalSize, std::function<QColor()> color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(logicalSize), m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        update();
    });
}

QSize ChatGlyph::sizeHint() const
{
    const int side = static_cast<int>(std::lround(ui::px(m_size)));
    return QSize(side, side);
}

void ChatGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setFont(ui::iconFont(m_size));
    painter.setPen(m_color());
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&m_glyph, 1));
}

} // namespace quorin::chat_ui
