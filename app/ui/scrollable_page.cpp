#include "app/ui/scrollable_page.h"

#include "app/core/start_task.h"
#include "app/ui/app_icons.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/quorin_button.h"
#include "app/ui/refresh_indicators.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace quorin::ui {

namespace {

constexpr double kHeaderHeight = 47;
constexpr double kMaxPull = 100;
constexpr char32_t kBackIcon = 59580;
// A wheel notch (120 eighths of a degree) pulls this far, like a scroll step.
constexpr double kPullPerNotch = 40;

} // namespace

ScrollablePage::ScrollablePage(ScrollablePageSettings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool hasHeader = !m_settings.title.isEmpty() || !m_settings.leadingActions.isEmpty()
                           || !m_settings.trailingActions.isEmpty();
    if (hasHeader) {
        m_header = new QWidget(this);
        m_header->setAutoFillBackground(true);
        auto *row = new QHBoxLayout(m_header);
        styleMargins(m_header, row, QMarginsF(8, 0, 8, 0));
        if (!m_settings.hideBackAction) {
            QuorinButtonStyle style;
            style.padding = QMarginsF(6, 6, 6, 6);
            style.borderRadius = 6;
            m_back = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, m_header);
            m_back->setChild(new IconView(kBackIcon, 20));
            QPointer<ScrollablePage> self(this);
            m_back->onTap = [self] {
                // Outside a list view the back action does nothing.
                if (self)
                    KeyedItemListScope::of(self).closeDetails();
            };
            row->addWidget(m_back);
        }
        for (QWidget *action : std::as_const(m_settings.leadingActions))
            row->addWidget(action);
        auto *title = new QLabel(m_settings.title, m_header);
        styleQtWidget(title, QtWidgetLook{[] { return titleSmallTextStyle(); }});
        row->addWidget(title, 1);
        for (QWidget *action : std::as_const(m_settings.trailingActions))
            row->addWidget(action);
        layout->addWidget(m_header);
        styleFixedHeight(m_header, kHeaderHeight);
        if (!m_settings.hideHeaderDivider) {
            m_divider = new QWidget(this);
            m_divider->setAutoFillBackground(true);
            styleFixedHeight(m_divider, 1);
            layout->addWidget(m_divider);
        }
    }
    if (m_settings.body) {
        layout->addWidget(m_settings.body, 1);
    } else {
        m_bodyBox = new QWidget(this);
        layout->addWidget(m_bodyBox, 1);
        m_scroll = new QScrollArea(m_bodyBox);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *column = new QWidget;
        auto *sections = new QVBoxLayout(column);
        sections->setContentsMargins(0, 0, 0, 0);
        sections->setSpacing(0);
        for (QWidget *section : std::as_const(m_settings.sections))
            sections->addWidget(section);
        sections->addStretch(1);
        m_scroll->setWidget(column);
        m_scroll->viewport()->installEventFilter(this);
        styleQtWidget(m_scroll->verticalScrollBar());
        m_refresh = new RefreshHeader(m_bodyBox);
        m_refresh->hide();
    }
    onStyleChanged(this, [this] {
        if (m_header) {
            QPalette pal = m_header->palette();
            pal.setColor(QPalette::Window, m_settings.headerColor ? m_settings.headerColor->resolve()
                                                                  : themeSurfaceColor());
            m_header->setPalette(pal);
        }
        if (m_divider) {
            QPalette pal = m_divider->palette();
            pal.setColor(QPalette::Window, m_settings.headerDividerColor.resolve());
            m_divider->setPalette(pal);
        }
        placeBody();
    });
}

bool ScrollablePage::pullAllowed() const
{
    if (!m_settings.onRefresh)
        return false;
    const bool blocked = m_settings.pullBlockerA && m_settings.pullBlockerB && m_settings.pullBlockerA()
                         && m_settings.pullBlockerB();
    return !blocked;
}

void ScrollablePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBody();
}

void ScrollablePage::placeBody()
{
    if (!m_bodyBox)
        return;
    // The indicator moves down with the pulled content, sitting just above it.
    const int pull = ipx(m_pull);
    const int indicator = ipx(RefreshHeader::kHeight);
    m_refresh->setGeometry(0, pull - indicator, m_bodyBox->width(), indicator);
    m_refresh->setVisible(pull > 0);
    m_scroll->setGeometry(0, pull, m_bodyBox->width(), std::max(0, m_bodyBox->height() - pull));
}

void ScrollablePage::setPull(double logical)
{
    m_pull = std::clamp(logical, 0.0, kMaxPull);
    placeBody();
}

bool ScrollablePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_scroll->viewport())
        return QWidget::eventFilter(watched, event);
    const RefreshHeader::State state = m_refresh->state();
    const bool pulling = state == RefreshHeader::State::idle || state == RefreshHeader::State::ready;
    if (!pulling && m_pull > 0)
        return true; // refreshing or showing the result: the content stays where it is
    auto *wheel = static_cast<QWheelEvent *>(event);
    const double dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() / px(1)
                                                   : wheel->angleDelta().y() / 120.0 * kPullPerNotch;
    const bool atTop = m_scroll->verticalScrollBar()->value() == 0;
    if (!pullAllowed() || !atTop || (m_pull <= 0 && dy <= 0))
        return false;
    setPull(m_pull + dy);
    m_refresh->setState(m_pull >= RefreshHeader::kHeight ? RefreshHeader::State::ready : RefreshHeader::State::idle);
    const quint64 serial = ++m_wheelSerial;
    QPointer<ScrollablePage> self(this);
    UiClock::instance().singleShot(kReleaseMs, this, [self, serial] {
        if (self && self->m_wheelSerial == serial)
            self->release();
    });
    return true;
}

void ScrollablePage::release()
{
    if (m_refresh->state() != RefreshHeader::State::ready) {
        setPull(0);
        m_refresh->setState(RefreshHeader::State::idle);
        return;
    }
    setPull(RefreshHeader::kHeight);
    m_refresh->setState(RefreshHeader::State::refreshing);
    startTask(runRefresh(), "page refresh");
}

QCoro::Task<> ScrollablePage::runRefresh()
{
    QPointer<ScrollablePage> self(this);
    const auto refresh = m_settings.onRefresh;
    bool ok = true;
    try {
        auto task = refresh();
        co_await task;
    } catch (...) {
        ok = false;
    }
    if (self)
        self->finishRefresh(ok);
}

void ScrollablePage::finishRefresh(bool ok)
{
    m_refresh->setState(ok ? RefreshHeader::State::completed : RefreshHeader::State::failed);
    QPointer<ScrollablePage> self(this);
    UiClock::instance().singleShot(RefreshHeader::kCompletionMs, this, [self] {
        if (!self)
            return;
        self->setPull(0);
        self->m_refresh->setState(RefreshHeader::State::idle);
    });
}

} // namespace quorin::ui
