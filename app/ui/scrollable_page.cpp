/*
 * Builds a page out of an optional header and either a caller's body or a scrolling column of
 * sections with pull-to-refresh. Wheel events on the scroll viewport reach eventFilter(), which
 * turns scrolling up at the top into a pull distance; after a pause release() drops the pull or
 * starts the refresh, and finishRefresh() shows the outcome before closing the gap. m_pull and the
 * state of the RefreshHeader together decide what a wheel event may do, and placeBody() turns
 * m_pull into geometry. With a caller's body none of the pull widgets exist.
 */
#include "app/ui/scrollable_page.h"

#include "app/core/start_task.h"
#include "app/ui/app_icons.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/panel_header.h"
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
    QWidget *defaultHeader = buildDefaultHeader();
    QWidget *header = defaultHeader;
    if (m_settings.headerBuilder) {
        if (QWidget *built = m_settings.headerBuilder(defaultHeader)) {
            header = built;
            // The builder may return the default header, a widget that contains it, or something
            // unrelated. Only in the last case is the default deleted, and the pointers into it
            // are cleared so that the accessors give null and the style callback skips the
            // divider.
            if (defaultHeader && built != defaultHeader && !built->isAncestorOf(defaultHeader)) {
                delete defaultHeader;
                m_header = nullptr;
                m_divider = nullptr;
                m_back = nullptr;
            }
        }
    }
    if (header)
        layout->addWidget(header);

    m_bodyBox = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(m_bodyBox);
    boxLayout->setSpacing(0);
    styleMargins(m_bodyBox, boxLayout, m_settings.bodyInsets);
    if (m_settings.body) {
        boxLayout->addWidget(m_settings.body, 1);
    } else {
        // This area has no layout: placeBody() positions the list and the indicator by hand, so
        // its resizes have to be caught in the event filter.
        m_pullArea = new QWidget(m_bodyBox);
        m_pullArea->installEventFilter(this);
        boxLayout->addWidget(m_pullArea, 1);
        m_scroll = new QScrollArea(m_pullArea);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *column = new QWidget;
        auto *sections = new QVBoxLayout(column);
        sections->setContentsMargins(0, 0, 0, 0);
        sections->setSpacing(0);
        for (QWidget *section : std::as_const(m_settings.sections))
            sections->addWidget(section);
        // The stretch takes up spare height, so a few short sections stay together at the top.
        sections->addStretch(1);
        m_scroll->setWidget(column);
        m_scroll->viewport()->installEventFilter(this);
        styleQtWidget(m_scroll->verticalScrollBar());
        // The body's colour shows through the list.
        m_scroll->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() switches this on for the widget it takes, so it has to be
        // switched off after that call.
        column->setAutoFillBackground(false);
        m_refresh = new RefreshHeader(m_pullArea);
        m_refresh->hide();
    }
    QWidget *body = m_bodyBox;
    if (m_settings.bodyWrapper) {
        if (QWidget *wrapped = m_settings.bodyWrapper(m_bodyBox))
            body = wrapped;
    }
    layout->addWidget(body, 1);
    onStyleChanged(this, [this] {
        if (m_divider) {
            QPalette pal = m_divider->palette();
            pal.setColor(QPalette::Window, m_settings.headerDividerColor.resolve());
            m_divider->setPalette(pal);
        }
        m_bodyBox->setAutoFillBackground(m_settings.bodyColor.has_value());
        if (m_settings.bodyColor) {
            QPalette pal = m_bodyBox->palette();
            pal.setColor(QPalette::Window, m_settings.bodyColor->resolve());
            m_bodyBox->setPalette(pal);
        }
        // m_pull is kept in logical pixels, so its place on screen is worked out again when the
        // style changes.
        placeBody();
    });
}

QWidget *ScrollablePage::buildDefaultHeader()
{
    // The back action does not count here: a page without a title or other actions gets no header,
    // and so no back action or divider either.
    const bool hasHeader = !m_settings.title.isEmpty() || !m_settings.leadingActions.isEmpty()
                           || !m_settings.trailingActions.isEmpty();
    if (!hasHeader)
        return nullptr;
    QList<HeaderAction> leading;
    if (!m_settings.hideBackAction) {
        HeaderAction back;
        back.icon = kBackIcon;
        QPointer<ScrollablePage> self(this);
        back.onTap = [self] {
            // Outside a list view the back action does nothing.
            if (self)
                KeyedItemListScope::of(self).closeDetails();
        };
        leading << back;
    }
    leading << m_settings.leadingActions;
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new PanelHeader(m_settings.title, leading, m_settings.trailingActions, m_settings.headerColor, box);
    m_header = header;
    column->addWidget(header);
    // Back was put first in the list of leading actions. value(0) gives null instead of failing if
    // there are no leading widgets.
    if (!m_settings.hideBackAction)
        m_back = qobject_cast<QuorinButton *>(header->leadingWidgets().value(0));
    if (!m_settings.hideHeaderDivider) {
        m_divider = new QWidget(box);
        m_divider->setAutoFillBackground(true);
        styleFixedHeight(m_divider, 1);
        column->addWidget(m_divider);
    }
    return box;
}

bool ScrollablePage::pullAllowed() const
{
    if (!m_settings.onRefresh)
        return false;
    // Both blockers must be set and both must answer true. With one missing the pull stays
    // allowed, and B is not asked when A says false.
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
    if (!m_pullArea)
        return;
    // The indicator moves down with the pulled content, sitting just above it.
    const int pull = ipx(m_pull);
    const int indicator = ipx(RefreshHeader::kHeight);
    // If the indicator were 60 pixels high, a pull of 20 would put it at y = -40 with its lower 20
    // pixels in view, and the list would start at 20 and be 20 shorter.
    m_refresh->setGeometry(0, pull - indicator, m_pullArea->width(), indicator);
    m_refresh->setVisible(pull > 0);
    m_scroll->setGeometry(0, pull, m_pullArea->width(), std::max(0, m_pullArea->height() - pull));
}

void ScrollablePage::setPull(double logical)
{
    // A pull of 80 plus a notch of 40 stops at 100, and scrolling back down cannot take it below
    // 0.
    m_pull = std::clamp(logical, 0.0, kMaxPull);
    placeBody();
}

bool ScrollablePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pullArea && event->type() == QEvent::Resize) {
        placeBody();
        return false;
    }
    // The event type is tested first because the filter is installed on the pull area before
    // m_scroll is created, so an event can arrive while m_scroll is still null.
    if (event->type() != QEvent::Wheel || watched != m_scroll->viewport())
        return QWidget::eventFilter(watched, event);
    const RefreshHeader::State state = m_refresh->state();
    const bool pulling = state == RefreshHeader::State::idle || state == RefreshHeader::State::ready;
    if (!pulling && m_pull > 0)
        return true; // refreshing or showing the result: the content stays where it is
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Pixel deltas are preferred when the device reports them and are divided back into logical
    // pixels. Otherwise the angle counts: 120 gives a pull of 40, a half notch of 60 gives 20.
    const double dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() / px(1)
                                                   : wheel->angleDelta().y() / 120.0 * kPullPerNotch;
    const bool atTop = m_scroll->verticalScrollBar()->value() == 0;
    // Anything that is not a pull goes on to the scroll area. Once the content is pulled down,
    // downward steps are used up here to shrink the pull before the list scrolls again.
    if (!pullAllowed() || !atTop || (m_pull <= 0 && dy <= 0))
        return false;
    setPull(m_pull + dy);
    m_refresh->setState(m_pull >= RefreshHeader::kHeight ? RefreshHeader::State::ready : RefreshHeader::State::idle);
    // Each step takes a new serial and starts its own timer, and only the timer holding the latest
    // serial releases. Three steps 50 ms apart start three timers; the first two do nothing and
    // the third acts 150 ms after the last step.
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
    // The pull may have gone past the indicator's height; it settles at exactly that height so the
    // whole indicator stays in view during the refresh.
    setPull(RefreshHeader::kHeight);
    m_refresh->setState(RefreshHeader::State::refreshing);
    startTask(runRefresh(), "page refresh");
}

QCoro::Task<> ScrollablePage::runRefresh()
{
    QPointer<ScrollablePage> self(this);
    // The page may be destroyed while the task is awaited, so the callback is copied into the
    // coroutine and the page is reached only through the guarded pointer afterwards. The callback
    // is set, since the ready state is entered only after pullAllowed() has found it.
    const auto refresh = m_settings.onRefresh;
    bool ok = true;
    // Covers a throw from the call itself as well as one from the awaited task; both count as a
    // failed refresh.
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
    // The pull stays open while the result shows, so eventFilter() goes on swallowing wheel events
    // until the timer resets the distance and the state.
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
