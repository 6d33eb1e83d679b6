/*
 * Turns mouse, touch, wheel and controller calls on a three-page calendar pager into taps, item
 * drags, new ranges, resizes, page moves and zoom. An event filter feeds the handlers; a press is
 * only remembered until it travels or is held, then beginGesture picks one gesture and endGesture
 * closes it. Drag positions are in pager coordinates with the zoom divided out. The previews read
 * m_itemDrag, m_create and m_external, whose position is set after the other fields. Page moves
 * share one animation, and m_move is set while one is under way.
 */
#include "app/features/calendar/engine/interaction/pager_interaction.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"
#include "app/features/calendar/engine/interaction/interaction_geometry.h"
#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace quorin::calendar_engine {

namespace {

// The design system's long press: a press held this long in place.
constexpr int kLongPressMs = 500;

// An event that names no pointing device counts as a mouse.
bool isTouch(const QMouseEvent &event)
{
    return event.pointingDevice() && event.pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
}

double zoom() { return ui::UiMetrics::instance().zoom(); }

// The spline has to end at (1, 1) so that the page comes to rest exactly on the target of the
// move.
QEasingCurve easeOutCubic()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    return curve;
}

// Whether a source object is all-day and how long it runs, as the data source holds it;
// unknown for objects the source does not hold.
struct SourceFacts {
    // Stays false when the object is invalid or not found, which makes convertDraggedKind fall
    // back to the default duration.
    bool known = false;
    bool allDay = false;
    std::optional<std::chrono::milliseconds> span;
};

// A record carried by the object itself answers directly; any other object is looked up by
// equality in the source's list, and its times are then read by position.
SourceFacts sourceFactsOf(const EngineDataSource *source, const QVariant &object)
{
    SourceFacts facts;
    if (!object.isValid())
        return facts;
    // replaceInDataSource may put such records into the list, so they have to be understood here
    // without asking the source by position.
    if (object.metaType() == QMetaType::fromType<AppointmentRecord>()) {
        const AppointmentRecord record = object.value<AppointmentRecord>();
        facts.known = true;
        facts.allDay = record.isAllDay;
        facts.span = dstAwareDifference(record.startTime, record.endTime);
        return facts;
    }
    if (!source || !source->appointments)
        return facts;
    const qsizetype index = source->appointments->indexOf(object);
    if (index < 0)
        return facts;
    facts.known = true;
    facts.allDay = source->fieldsAt(index).isAllDay;
    facts.span = dstAwareDifference(source->startTimeAt(index), source->endTimeAt(index));
    return facts;
}

// Whole days of an all-day source's span, an end short of midnight counting its day.
qint64 allDaySpanDays(std::chrono::milliseconds span)
{
    const qint64 day = 24LL * 3600 * 1000;
    // Rounds up to whole days: 23 h 59 min gives 1, exactly 24 h gives 1, 25 h gives 2, and an
    // empty span gives 0.
    return (span.count() + day - 1) / day;
}

} // namespace

PagerInteraction::PagerInteraction(CalendarPager &pager, CalendarViewController &controller,
                                   EngineDataSource &dataSource, CalendarInteractionConfig config)
    : QObject(&pager)
    , m_pager(&pager)
    , m_dataSource(&dataSource)
    , m_config(std::move(config))
{
    pager.setFocusPolicy(Qt::ClickFocus);
    pager.installEventFilter(this);
    // The pager branch of eventFilter walks all entries of m_pages, so the three interactions have
    // to exist before the pager gets a key, focus or show event.
    attachPages();
    m_layers = new PreviewLayersWidget(*this, pager.overlay());
    m_pageMove = new QVariantAnimation(this);
    // The time is the same for every distance, so a move over several days runs faster than a move
    // over one.
    m_pageMove->setDuration(250);
    m_pageMove->setEasingCurve(easeOutCubic());
    // One listener for every swipe and wheel step; the steps themselves queue.
    connect(m_pageMove, &QVariantAnimation::valueChanged, this, guarded("pager interaction valueChanged", [this](const QVariant &value) {
        if (!m_pager || !m_move)
            return;
        // The offset slides the pages; the dates themselves change only in finishPageMove.
        m_pager->setDragOffset(value.toDouble());
        // Puts the time axis back at each step of a swipe, so that the page moves sideways without
        // drifting along its hours.
        if (m_move->keptScroll)
            if (LinkedScrollController *scroll = m_pager->currentPage()->scrollController())
                scroll->jumpTo(*m_move->keptScroll);
    }));
    connect(m_pageMove, &QVariantAnimation::finished, this, guarded("pager interaction finished", [this] { finishPageMove(); }));
    bindController(controller);
}

// The shared flag is cleared first, so queued steps and timer callbacks that still hold it do
// nothing from here on. The timer and the animation stop next, before the page interactions they
// work with are released.
PagerInteraction::~PagerInteraction()
{
    *m_alive = false;
    m_sharedTimer.cancel();
    m_pageMove->stop();
    // The pages, the overlay and the pager may be going already (this goes with the pager).
    for (auto &page : m_pages) {
        if (page && page->page())
            page->page()->removeEventFilter(this);
        page.reset();
    }
    // The layers were built on a reference to this object, so they must not live longer than it
    // does.
    delete m_layers;
}

void PagerInteraction::attachPages()
{
    for (int slot = 0; slot < 3; ++slot) {
        CalendarPageWidget *page = m_pager->page(slot);
        // An interaction keeps the slot of its page, and pageInteractionOf later finds it by
        // comparing page pointers, not by slot.
        m_pages[slot] = std::make_unique<PageInteraction>(*this, *page);
        page->installEventFilter(this);
    }
}

void PagerInteraction::setConfig(CalendarInteractionConfig config) { m_config = std::move(config); }

// Only the address is kept, so the source has to outlive its use here.
void PagerInteraction::setDataSource(EngineDataSource &dataSource) { m_dataSource = &dataSource; }

PageInteraction *PagerInteraction::pageInteractionOf(const CalendarPageWidget *page) const
{
    for (const auto &interaction : m_pages)
        if (interaction && interaction->page() == page)
            return interaction.get();
    return nullptr;
}

CalendarPageWidget *PagerInteraction::currentPage() const { return m_pager ? m_pager->currentPage() : nullptr; }

PageInteraction *PagerInteraction::currentPageInteraction() const { return pageInteractionOf(currentPage()); }

// Needs a current page, because the pointer is followed without a check. Every call takes a new
// snapshot, so code that scrolls or changes the page asks again instead of using its earlier
// probe.
PageProbe PagerInteraction::currentProbe() const { return probePage(*currentPage()); }

// The widget must be the pager or lie inside it. Its origin and the position are added in widget
// pixels and then freed of the zoom: origin 300, position 50 and zoom 1.25 give 280.
QPointF PagerInteraction::toPager(const QWidget *widget, const QPointF &position) const
{
    const QPointF origin = widget == m_pager ? QPointF() : QPointF(widget->mapTo(m_pager, QPoint(0, 0)));
    return (origin + position) / zoom();
}

void PagerInteraction::focusPager()
{
    if (m_pager && !m_pager->hasFocus())
        m_pager->setFocus(Qt::MouseFocusReason);
}

// Queues the step on the event loop, so it runs after the handler that asked for it has returned.
// The flag is held by a shared pointer, so it can still be read when this object is gone.
void PagerInteraction::afterFrame(std::function<void()> step)
{
    const std::shared_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        this,
        [alive, step = std::move(step)] {
            if (*alive)
                step();
        },
        Qt::QueuedConnection);
}

// Asked when an item drag starts, at each move and again at the release, so the settings of that
// moment count and not those of the press.
bool PagerInteraction::dragAndDropEnabled() const
{
    if (!m_pager || !m_config.allowDragAndDrop)
        return false;
    const CalendarView view = m_pager->config().view;
    if (view == CalendarView::schedule)
        return false;
    // On a mobile platform the month-like views do not drag items; other views still do.
    return !(m_config.isMobilePlatform && isMonthLikeView(view));
}

// With no zone set the time comes back unchanged. dropItem uses this for the times it checks and
// stores, while the drop callback gets the start before conversion.
QDateTime PagerInteraction::fromCalendarZone(const QDateTime &t) const
{
    if (!m_config.timeZone || m_config.timeZone->isEmpty())
        return t;
    try {
        return convertTimeZone(t, m_config.timeZone, std::nullopt);
    } catch (...) {
        // A zone the database does not know: the times are local already.
        return t;
    }
}

QVariant PagerInteraction::dropRecordFor(const CalendarItem &item) const
{
    const AppointmentRecord record = appointmentRecordFromItem(item);
    if (!item.data.isValid() || item.data.metaType() == QMetaType::fromType<AppointmentRecord>())
        return QVariant::fromValue(record);
    return QVariant::fromValue(record);
}

// Swaps the moved item for its old object in the list and then reports the change as a removal and
// an addition. The list is already final when the first notice goes out, so a listener that reads
// it sees the new object both times. An object that was not found is appended and reported as an
// addition alone.
void PagerInteraction::replaceInDataSource(const QVariant &object, const CalendarItem &changed)
{
    if (!m_dataSource || !m_dataSource->appointments)
        return;
    QList<QVariant> &list = *m_dataSource->appointments;
    const qsizetype index = list.indexOf(object);
    // A source of engine items keeps engine items; any other holds the changed item's
    // record, which the calendar reads without asking the source by position.
    const bool engineItems = !list.isEmpty() && list.first().metaType() == QMetaType::fromType<CalendarItem>();
    // The stored item must not carry the object it replaces, so its link to the source is emptied
    // on a copy.
    CalendarItem plain = changed;
    plain.data = QVariant();
    const QVariant replacement =
        engineItems ? QVariant::fromValue(plain) : QVariant::fromValue(appointmentRecordFromItem(changed));
    // In place, so that every other object keeps its position.
    if (index >= 0)
        list[index] = replacement;
    else
        list.append(replacement);
    if (index >= 0)
        m_dataSource->notifyListeners(CalendarDataSourceAction::remove, {object});
    m_dataSource->notifyListeners(CalendarDataSourceAction::add, {replacement});
}

// Events.

bool PagerInteraction::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("PagerInteraction::eventFilter", false, [&]() -> bool {
        if (!m_pager)
            return false;
        if (watched == m_pager) {
            // The state of the modifier keys may have changed while another window had the focus,
            // so every page reads it again, not just the current one. The event itself is passed
            // on.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                || event->type() == QEvent::FocusIn || event->type() == QEvent::Show)
                for (auto &page : m_pages)
                    page->updateNoModifierFlag();
            return false;
        }
        auto *page = dynamic_cast<CalendarPageWidget *>(watched);
        if (!page)
            return false;
        // Done for each event of a page before the event is looked at, so the handlers below find
        // the page's scroll already watched.
        if (PageInteraction *interaction = pageInteractionOf(page))
            interaction->watchScroll();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return handleMouse(page, event);
        case QEvent::Enter: {
            auto *enter = static_cast<QEnterEvent *>(event);
            // Hover stays still while a gesture runs, so a page that slides under the pointer does
            // not light up its items.
            if (m_gesture == Gesture::none)
                if (PageInteraction *interaction = pageInteractionOf(page))
                    interaction->updatePointerHover(enter->position() / zoom());
            return false;
        }
        case QEvent::Leave:
            if (PageInteraction *interaction = pageInteractionOf(page))
                interaction->handlePointerExit();
            return false;
        case QEvent::Wheel:
            return handleWheel(page, event);
        case QEvent::Show:
            if (PageInteraction *interaction = pageInteractionOf(page))
                interaction->updateNoModifierFlag();
            return false;
        default:
            return false;
        }
    });
}

// Works as a small state machine: a press is stored, a move past the drag distance or a long press
// starts one gesture, and the release ends it or counts as a tap. Returning true keeps the event
// from the page; false lets the page handle it, which is how a finger scrolls.
bool PagerInteraction::handleMouse(CalendarPageWidget *page, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    PageInteraction *interaction = pageInteractionOf(page);
    if (!interaction)
        return false;
    // Three frames are in use: pager and page coordinates have the zoom divided out, while the
    // global position stays in screen pixels.
    const QPointF pager = toPager(page, mouse->position());
    const QPointF onPage = mouse->position() / zoom();
    const QPointF global = mouse->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double click is an ordinary press here, so its release can end in a
    // tap of its own.
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return false;
        focusPager();
        // Whether the pointer stands on a resize edge is asked now and kept, because by the time
        // the press counts as a drag the pointer has left that place.
        m_press = Press{page, pager, global, interaction->offersResize(), isTouch(*mouse)};
        // Kept in raw widget pixels, the frame in which the drag distance is tested.
        m_pressWidget = mouse->position();
        m_longPressed = false;
        m_touchSwipe = false;
        m_touchTravelled = false;
        // Drops a long press still waiting from an earlier press, so it cannot fire for this one.
        m_longPressWait.reset();
        if (m_press->touch) {
            // The design system's long press: held in place, the finger picks up the item
            // under it or starts a new one.
            m_longPressWait = std::make_unique<QObject>();
            // The timer hangs on a throwaway object, and resetting that object is how travel, a
            // release or a new press calls the long press off.
            ui::UiClock::instance().singleShot(kLongPressMs, m_longPressWait.get(), guarded("pager interaction timer", [this] {
                // The timer is still working with its context object while this runs, so the
                // object is handed to the event loop for deletion instead of being destroyed on
                // the spot.
                m_longPressWait.release()->deleteLater();
                if (!m_press || m_gesture != Gesture::none || m_touchSwipe)
                    return;
                m_longPressed = true;
                Press press = *m_press;
                // A held finger picks up or creates, even on an edge that would let a mouse
                // resize.
                press.resize = false;
                beginGesture(press, press.pager, press.global);
            }));
        }
        return true;
    case QEvent::MouseMove:
        // Without a held left button, or without a press that began here, the move is plain hover
        // and goes on to the page.
        if (!(mouse->buttons() & Qt::LeftButton) || !m_press) {
            if (m_gesture == Gesture::none)
                interaction->updatePointerHover(onPage);
            return false;
        }
        if (m_press->touch && !m_longPressed)
            return handleTouchMove(pager, global, mouse->position());
        // The long press has had its chance to start a gesture; if it started none, moving the
        // finger does not start one either.
        if (m_press->touch && m_gesture == Gesture::none)
            return true;
        if (m_gesture == Gesture::none) {
            // The design system's rule: a press that travels the drag distance is a drag,
            // and no tap follows it.
            if (!ui::pressBecomesDrag(m_pressWidget, mouse->position()))
                return true;
            // The gesture begins where the press went down, not where the pointer is now, so the
            // item that was pressed is picked up even if the pointer has already left it.
            beginGesture(*m_press, pager, global);
        }
        // Stored before the updates, because the auto-scroll steps and endGesture read the last
        // pointer position from here instead of from an event.
        m_lastLocal = pager;
        m_lastGlobal = global;
        if (m_gesture == Gesture::itemDrag) {
            if (dragAndDropEnabled())
                updateItemDrag(pager);
        } else if (m_gesture == Gesture::create) {
            updateDragCreate(pager);
        } else if (m_gesture == Gesture::resize && m_press->page) {
            // mapFrom works on whole widget pixels, so the zoom is multiplied in, the point is
            // mapped to the page and the zoom is divided out again. The page of the press is used,
            // not the one that received the move.
            if (PageInteraction *resizing = pageInteractionOf(m_press->page))
                resizing->updateResize(m_press->page->mapFrom(m_pager, (pager * zoom()).toPoint()) / zoom());
        }
        return true;
    case QEvent::MouseButtonRelease:
        // Other buttons, and a release whose press was not taken here, are left to the page.
        if (mouse->button() != Qt::LeftButton || !m_press)
            return false;
        m_longPressWait.reset();
        if (m_touchSwipe) {
            m_lastGlobal = global;
            touchSwipeEnd();
        } else if (m_press->touch && m_gesture == Gesture::none && m_touchTravelled) {
            // A finger that travelled and did not swipe scrolled, and taps nothing.
        } else if (m_gesture == Gesture::none) {
            // No gesture was started, so the press stayed within the drag distance and counts as a
            // tap.
            interaction->handleTap(onPage, global);
        } else {
            // A finger's gesture ends where it lifts; the mouse's at its last move.
            if (m_press->touch)
                m_lastLocal = pager;
            endGesture(global);
        }
        // Cleared only after endGesture, which still needs the page of the press to finish a
        // resize.
        m_press.reset();
        m_longPressed = false;
        return true;
    default:
        return false;
    }
}

// Returns false while the finger scrolls, so that the page gets the move, and true once the finger
// swipes or has hardly moved.
bool PagerInteraction::handleTouchMove(const QPointF &, const QPointF &global, const QPointF &onWidget)
{
    if (!m_touchSwipe) {
        // A finger that travels before the long press swipes sideways (or, across, does
        // nothing here: the page scrolls).
        if (!m_touchTravelled && !ui::pressBecomesDrag(m_pressWidget, onWidget))
            return true;
        m_touchTravelled = true;
        // Travel rules out a long press, even when the finger comes to rest again later.
        m_longPressWait.reset();
        const QPointF moved = global - m_press->global;
        // Sideways travel has to be greater than up-and-down travel: 30 across and 40 down
        // scrolls, 40 across and 30 down swipes. While it is not, each later move asks again. A
        // page move still running blocks a new swipe.
        if (!m_config.swipeEnabled || std::abs(moved.x()) <= std::abs(moved.y()) || m_move)
            return false;
        m_touchSwipe = true;
        m_swipeSamples.clear();
        // Measured from the press, so the way travelled before the swipe was recognised counts and
        // the page catches up with the finger.
        handleSwipeStart(m_press->global.x());
    }
    const qint64 now = ui::UiClock::instance().now();
    m_swipeSamples.emplace_back(now, global.x() - m_lastGlobal.x());
    // Only about the last 100 ms are kept, so the speed at the end reflects how the finger left
    // and not the whole swipe. One sample is always left.
    while (m_swipeSamples.size() > 1 && now - m_swipeSamples.front().first > 100)
        m_swipeSamples.pop_front();
    m_lastGlobal = global;
    handleSwipeUpdate(global.x());
    return true;
}

void PagerInteraction::touchSwipeEnd()
{
    m_touchSwipe = false;
    double moved = 0;
    for (const auto &sample : m_swipeSamples)
        moved += sample.second;
    // The time runs up to the release and not to the last move, so a finger that rests before it
    // lifts gets a lower speed.
    const qint64 span = m_swipeSamples.empty() ? 0 : ui::UiClock::instance().now() - m_swipeSamples.front().first;
    m_swipeSamples.clear();
    // Units per second without the zoom: 120 pixels in 80 ms at zoom 1 give 1500. With no time
    // span the speed is 0 and the distance alone decides.
    handleSwipeEnd(span > 0 ? moved / zoom() / (double(span) / 1000.0) : 0);
}

// Chooses the one gesture of this press: a resize if the press offered it, an item drag if an item
// lies under it, a new range otherwise. The choice holds until endGesture.
void PagerInteraction::beginGesture(const Press &press, const QPointF &, const QPointF &)
{
    m_lastLocal = press.pager;
    m_lastGlobal = press.global;
    // A resize works on the page that was pressed, while the other two gestures below work on the
    // current page.
    if (press.resize && press.page) {
        m_gesture = Gesture::resize;
        if (PageInteraction *resizing = pageInteractionOf(press.page))
            resizing->startResize(press.page->mapFrom(m_pager, (press.pager * zoom()).toPoint()) / zoom());
        return;
    }
    PageInteraction *current = currentPageInteraction();
    if (!current)
        return;
    const QPointF onPage = currentPage()->mapFrom(m_pager, (press.pager * zoom()).toPoint()) / zoom();
    m_dragHitItem = current->handlePagePointer(onPage, press.global);
    if (m_dragHitItem) {
        // Set even when startItemDrag then refuses, for instance because dragging is off. Later
        // moves find no dragged item and do nothing, so pulling at an item does not start a new
        // range.
        m_gesture = Gesture::itemDrag;
        startItemDrag(press.pager, press.global);
    } else {
        m_gesture = Gesture::create;
        startDragCreate(press.pager);
    }
}

void PagerInteraction::endGesture(const QPointF &)
{
    // Cleared before the gesture is finished, so callbacks run by a drop or a selection already
    // find no gesture under way.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::itemDrag) {
        // The last move decides the place for the mouse; handleMouse has put the lifting point
        // there for a finger.
        if (dragAndDropEnabled())
            dropItem(m_lastLocal);
        m_dragHitItem.reset();
    } else if (gesture == Gesture::create) {
        endDragCreate(m_lastLocal, m_lastGlobal);
    } else if (gesture == Gesture::resize && m_press && m_press->page) {
        if (PageInteraction *resizing = pageInteractionOf(m_press->page))
            resizing->endResize();
    }
}

bool PagerInteraction::handleWheel(CalendarPageWidget *page, QEvent *event)
{
    auto *wheel = static_cast<QWheelEvent *>(event);
    const Qt::KeyboardModifiers held = wheel->modifiers();
    // Pixel deltas are preferred where the device sends them, and the angle is the fallback. In
    // both, the sideways value is used only when the vertical one is zero.
    const QPoint pixels = wheel->pixelDelta();
    const QPoint angle = wheel->angleDelta();
    // Positive when scrolling down; one notch of a wheel is 100.
    const double vertical = !pixels.isNull() ? (pixels.y() ? pixels.y() : pixels.x())
                                             : (angle.y() ? angle.y() : angle.x()) * 100.0 / 120.0;
    // Qt counts scrolling down as negative, so the sign is turned: an angle of -120 becomes -100
    // and then a delta of 100.
    const double delta = -vertical;
    bool handled = false;
    if (held & Qt::ShiftModifier) {
        navigateByWheel(delta);
        handled = true;
    }
    // Not an alternative to Shift: with both keys held one event moves the pages and zooms.
    if (held & Qt::ControlModifier) {
        forwardZoomDelta(delta);
        handled = true;
    }
    if (handled) {
        wheel->accept();
        return true;
    }
    // A horizontal pan of a trackpad swipes between pages (timelines scroll instead).
    const CalendarView view = m_pager->config().view;
    // Only devices that report scroll phases can swipe here; a plain wheel has no phase and falls
    // through to scrolling.
    if (wheel->phase() != Qt::NoScrollPhase && m_config.swipeEnabled && !isTimelineView(view)
        && view != CalendarView::schedule) {
        const double dx = pixels.x();
        const double dy = pixels.y();
        // The event's own time is used, so a backlog in the event loop does not distort the speed.
        const qint64 at = qint64(wheel->timestamp());
        switch (wheel->phase()) {
        case Qt::ScrollBegin:
            m_trackpadSwipe = false;
            m_swipeAccumulated = 0;
            m_swipeSamples.clear();
            break;
        case Qt::ScrollUpdate:
            // A swipe begins at the first update that goes more sideways than up or down, and not
            // while a page move is running.
            if (!m_trackpadSwipe && std::abs(dx) > std::abs(dy) && !m_move) {
                m_trackpadSwipe = true;
                handleSwipeStart(wheel->globalPosition().x());
            }
            if (m_trackpadSwipe) {
                m_swipeAccumulated += dx;
                m_swipeSamples.emplace_back(at, dx);
                while (m_swipeSamples.size() > 1 && at - m_swipeSamples.front().first > 100)
                    m_swipeSamples.pop_front();
                // The pointer stands still during a trackpad pan, so a moving position is made up
                // from the start and the sum: start 500 with steps of -20 and -30 gives 450.
                handleSwipeUpdate(m_swipeStartX + m_swipeAccumulated);
            }
            break;
        case Qt::ScrollEnd:
            if (m_trackpadSwipe) {
                double moved = 0;
                for (const auto &sample : m_swipeSamples)
                    moved += sample.second;
                const qint64 span = m_swipeSamples.empty() ? 0 : at - m_swipeSamples.front().first;
                // The same measure as for a finger, distance over the time since the oldest kept
                // sample, but timed from event to event.
                const double velocity = span > 0 ? moved / (double(span) / 1000.0) : 0;
                m_trackpadSwipe = false;
                handleSwipeEnd(velocity / zoom());
                wheel->accept();
                return true;
            }
            break;
        default:
            break;
        }
        // Once it has become a swipe, the pan is kept from the page, so the page does not scroll
        // along with it.
        if (m_trackpadSwipe) {
            wheel->accept();
            return true;
        }
    }
    PageInteraction *interaction = pageInteractionOf(page);
    // A page whose scrolling is switched off still takes the event, so it does not travel on to a
    // parent widget.
    if (interaction && !interaction->scrollEnabled()) {
        wheel->accept();
        return true;
    }
    return false;
}

// Item drag and drop.

void PagerInteraction::startItemDrag(const QPointF &position, const QPointF &)
{
    CalendarPageWidget *page = currentPage();
    PageInteraction *interaction = currentPageInteraction();
    if (!page || !interaction)
        return;
    const PageProbe probe = currentProbe();
    const CalendarView view = probe.view();
    const double T = m_pager->timeLabelWidth();
    const double V = probe.headerHeight();
    const double A = probe.allDayHeight();
    const double W = m_pager->width() / zoom();
    const double x = position.x();
    const double y = position.y();
    const double pageX = x - T;
    const bool rtl = probe.rightToLeft();
    std::optional<PlacedItem> hit;
    bool inAllDay = false;
    if (isTimelineView(view)) {
        // Content coordinates run from the left, while a right-to-left offset counts from the
        // right end: extent 1000, offset 0 and a page x of 50 give 1050.
        const double contentX = rtl ? probe.maxScrollExtent - probe.scrollOffset + pageX
                                    : probe.scrollOffset + pageX;
        hit = probe.itemAt(QPointF(contentX, y - probe.bodyTop()));
    } else if (view == CalendarView::month) {
        hit = probe.itemAt(QPointF(pageX, y - V));
    } else if (isDayLikeView(view)) {
        // The body of a day view scrolls, so the offset is added there; the all-day area above it
        // uses its own panel coordinates and does not move with the hours.
        if (y >= V + A) {
            hit = probe.itemAt(QPointF(pageX, y - V - A + probe.scrollOffset));
        } else if (y >= V) {
            hit = probe.allDayItemAt(QPointF(pageX, y - V));
            inAllDay = true;
        }
    }
    if (!dragAndDropEnabled() || !hit || !hit->item || !hit->tile) {
        m_itemDrag.position.set(std::nullopt);
        return;
    }
    interaction->clearAllHover();
    // The drag needs its own copy, because convertDraggedKind rewrites the times and the all-day
    // flag while the page goes on showing the original.
    PlacedItem copy = copyPlacedItem(*hit);
    interaction->setDragCursor(true);
    m_itemDrag.intervalSize = probe.slotSize();
    m_itemDrag.originalItem = *hit->item;
    m_itemDrag.draggedItem = copy;
    m_grabOffset.reset();
    const QRectF R = copy.tile->rect;
    // The leading edge is the right one in right-to-left layouts, so the x of the dragged tile
    // means its right edge there; the edge zones below allow for that.
    const double B = rtl ? R.right() : R.left();
    double D = R.top() + V;
    double gx = 0;
    double gy = 0;
    if (isTimelineView(view)) {
        const double s = probe.scrollOffset;
        // From content to screen and then relative to the pointer: a tile at 500, scrolled by 300
        // and pressed at 250, gives -50.
        gx = rtl ? B + s - probe.maxScrollExtent - x : B - s - x;
        gy = D + probe.geometry.timeRulerHeight - y;
    } else if (view == CalendarView::month) {
        const double L = W / 7;
        // Relative to the pressed column and not the exact pointer: with columns 100 wide, a press
        // at 250 and a tile starting at 102, the result is 102 - 200 = -98.
        gx = L > 0 ? B - std::trunc(x / L) * L : B;
        gy = D - y;
    } else {
        const int c = std::max(1, int(probe.dates().size()));
        // The rect of a timed tile is in scrolled body coordinates, so the all-day area is added
        // and the scroll offset taken off. Tiles of the all-day area already stand right below the
        // header.
        if (!inAllDay && !copy.item->isAllDay && !copy.isSpanned)
            D = D + A - probe.scrollOffset;
        const double L = (W - T) / c;
        // Moves by whole columns only: label width 50, columns of 100, a tile at 200 and a press
        // at 270 give trunc(-0.2) = 0 and so -50. The column width is checked to avoid dividing by
        // zero.
        gx = -T + (L > 0 ? std::trunc((B - x + T) / L) * L : 0);
        gy = D - y;
        m_itemDrag.scrollPage = page;
        m_itemDrag.allDayHeight = A;
    }
    // With no visible dates this is a null date, where taking the first one would fail.
    m_itemDrag.firstVisibleDate =
        m_pager->currentVisibleDates().isEmpty() ? QDate() : m_pager->currentVisibleDates().first().date();
    m_grabOffset = QPointF(gx, gy);
    if (!isDayLikeView(view))
        m_itemDrag.scrollPage = page;
    const CalendarItem &item = *copy.item;
    m_itemDrag.startedAllDay = item.isAllDay;
    m_itemDrag.dragTime = item.exactStartTime;
    m_itemDrag.duration = dstAwareDifference(item.exactStartTime, item.exactEndTime);
    m_itemDrag.previewDuration = m_itemDrag.duration;
    // The time under the pointer, read as a drop would read it, so that a tile that has not
    // moved stands where it was.
    const QPointF tile = position + *m_grabOffset;
    const std::optional<DropPoint> at = dropPointAt(position, tile, false);
    m_itemDrag.pointerTime = at ? at->time : item.exactStartTime;
    // Comes after the other fields of the drag, so whoever is told of the new position finds them
    // filled.
    m_itemDrag.position.set(tile);
    if (m_config.onDragStart)
        m_config.onDragStart(AppointmentDragStartInfo{dropRecordFor(item), m_itemDrag.pointerTime});
}

// Reads the time at which the dragged item would start. In day views the pointer chooses the
// column and the top of the tile the time of day; timelines mostly use the tile's edge along the
// axis. The same reading serves the preview and the drop, with a few differences marked by
// forDrop. Gives nothing where the position has no time.
std::optional<PagerInteraction::DropPoint> PagerInteraction::dropPointAt(const QPointF &pointer, const QPointF &tile,
                                                                         bool forDrop)
{
    if (!m_itemDrag.draggedItem || !m_itemDrag.draggedItem->item)
        return std::nullopt;
    const PageProbe probe = currentProbe();
    const CalendarView view = probe.view();
    const double T = m_pager->timeLabelWidth();
    const double V = probe.headerHeight();
    const double A = probe.allDayHeight();
    const double W = m_pager->width() / zoom();
    const double Hp = m_pager->height() / zoom();
    const CalendarItem &item = *m_itemDrag.draggedItem->item;
    double x = pointer.x();
    double y = tile.y();
    if (isTimelineView(view)) {
        // A drop in the month timeline goes by the day under the pointer; the preview and the
        // other timelines go by the edge of the tile.
        x = forDrop && view == CalendarView::timelineMonth ? pointer.x() - T : tile.x();
        y = y - (V + probe.geometry.timeRulerHeight);
    } else if (view == CalendarView::month) {
        // Holds the point within the grid when the tile is pulled above the header or below the
        // page: header 40, height 600 and y 700 give 599 - 40 = 559.
        y = std::clamp(y, V, std::max(V, Hp - 1)) - V;
        x = probe.rightToLeft() ? std::min(W, x) : std::max(0.0, x);
    } else {
        // Page coordinates begin right of the time-label column in either direction.
        x = x - T;
        // A pointer past the right edge stays in the last column: with a width of 750 and labels
        // of 50, anything from 700 on becomes 699.
        if (x >= W - T)
            x = W - T - 1;
        y = tile.y() - (V + A);
        // The height has no meaning for an all-day item at a drop, since only the date of the
        // answer is used, so the point is moved far above the slots.
        if (forDrop && item.isAllDay)
            y = -1e6;
    }
    x = std::clamp(x, 0.0, std::max(0.0, W - 1));
    const double tileWidth = m_itemDrag.draggedItem->tile ? m_itemDrag.draggedItem->tile->rect.width() : 0;
    if (isTimelineView(view)) {
        // When the slots do not fill the page, the tile is kept from hanging over their end:
        // content 480, a tile of 100 and x 450 give 380.
        const double content = probe.slotSize() * probe.slotsPerDay() * probe.dates().size();
        if (content < W && x + tileWidth > content)
            x = content - tileWidth;
    }
    const std::optional<PositionDate> t = probe.dateTimeAt(x, y);
    if (!t)
        return std::nullopt;
    DropPoint point;
    point.previewDuration = m_itemDrag.duration;
    // A duration set through the controller goes before the one from the configuration.
    const std::chrono::milliseconds defaultMinutes =
        std::chrono::minutes(m_pager->defaultDragMinutes.value_or(m_config.defaultDragDuration));
    if (isMonthLikeView(view)) {
        point.time = t->value;
    } else if (isTimelineView(view)) {
        const PageGeometry page = probe.positionGeometry();
        // The time is worked out again from the exact place on the axis, and building a new time
        // from hour and minute drops the seconds.
        const QDateTime time = timeAtAxisPosition(t->value.date(), &page, true, x, probe.slotSize(),
                                                  probe.minutesPerSlot());
        point.time = QDateTime(t->value.date(), QTime(time.time().hour(), time.time().minute()));
    } else if (!item.isAllDay) {
        // The grabbed piece of an item that began the day before starts later than the item.
        const std::chrono::minutes off = std::chrono::duration_cast<std::chrono::minutes>(
            dstAwareDifference(m_itemDrag.originalItem->exactStartTime, m_itemDrag.originalItem->actualStartTime));
        // Takes that lead off again: an item from 22:00 whose grabbed piece starts at 00:00 has
        // 120 minutes, so the piece dropped at 10:00 puts the item's start at 08:00.
        point.time = addWallClock(t->value, -off);
        // An item that began the drag as all-day has no useful length in hours, so the default
        // length is shown for it.
        point.previewDuration = m_itemDrag.startedAllDay ? defaultMinutes : m_itemDrag.duration;
    } else {
        point.time = QDateTime(t->value.date(), QTime(0, 0));
        // The reverse case: a timed item pulled into the all-day area is shown as one day.
        point.previewDuration = m_itemDrag.startedAllDay ? m_itemDrag.duration : std::chrono::milliseconds(24h);
    }
    return point;
}

// Switches the dragged copy between timed and all-day as its top edge crosses the lower border of
// the all-day area. It acts only on a crossing and may do so many times in one drag, so lengths
// are taken from the source and not from the copy, which earlier crossings have changed.
void PagerInteraction::convertDraggedKind(const QPointF &tile)
{
    if (!m_itemDrag.draggedItem || !m_itemDrag.draggedItem->item)
        return;
    const PageProbe probe = currentProbe();
    if (!isDayLikeView(probe.view()))
        return;
    CalendarItem &item = *m_itemDrag.draggedItem->item;
    const SourceFacts facts = sourceFactsOf(m_dataSource, m_itemDrag.originalItem->data);
    const double V = probe.headerHeight();
    const double A = probe.allDayHeight();
    if (tile.y() >= V + A) {
        if (!item.isAllDay)
            return;
        item.isAllDay = false;
        const std::chrono::milliseconds defaultMinutes =
            std::chrono::minutes(m_pager->defaultDragMinutes.value_or(m_config.defaultDragDuration));
        // An item that is timed in its source gets its own length back after a detour through the
        // all-day area; all others get the default.
        const bool useDefault = !facts.known || facts.allDay || !facts.span;
        item.exactEndTime = addWallClock(item.exactStartTime, useDefault ? defaultMinutes : *facts.span);
        return;
    }
    if (item.isAllDay)
        return;
    item.isAllDay = true;
    item.exactStartTime = QDateTime(item.exactStartTime.date(), QTime(0, 0));
    // The end names the last day itself, hence the minus one: a source span of 72 hours is 3 days,
    // so the end lies 2 days after the start. A timed or unknown source gives a single day.
    const qint64 days = facts.known && facts.allDay && facts.span ? std::max<qint64>(allDaySpanDays(*facts.span) - 1, 0)
                                                                  : 0;
    item.exactEndTime = item.exactStartTime.addDays(days);
}

void PagerInteraction::updateItemDrag(const QPointF &position)
{
    if (!m_itemDrag.draggedItem || !m_grabOffset)
        return;
    const QPointF tile = position + *m_grabOffset;
    // Only timelines scroll by themselves at the edges, and not on a mobile platform.
    if (!m_config.isMobilePlatform && isTimelineView(m_pager->config().view))
        autoScrollTimelineDrag(tile);
    // Must come before the update below, which reads this position back, moves it and restores it.
    m_itemDrag.position.set(tile);
    handleItemDragUpdate(position, tile);
}

// Brings kind, time and cursor of the drag in line with a position. It is also called without any
// pointer move, after an auto-scroll or a page change has put another time under a tile that
// stands still.
void PagerInteraction::handleItemDragUpdate(const QPointF &pointer, const QPointF &tile)
{
    if (!m_itemDrag.draggedItem || !m_pager)
        return;
    // Goes first, because dropPointAt reads the all-day flag that this may change.
    convertDraggedKind(tile);
    const std::optional<DropPoint> at = dropPointAt(pointer, tile, false);
    if (!at)
        return;
    if (at->time != m_itemDrag.dragTime || at->previewDuration != m_itemDrag.previewDuration) {
        m_itemDrag.firstVisibleDate =
            m_pager->currentVisibleDates().isEmpty() ? QDate() : m_pager->currentVisibleDates().first().date();
        const std::optional<QPointF> shown = m_itemDrag.position.value();
        // The small shift makes the later set a real change of value, so the preview is redrawn
        // with the new time even when the pointer rests.
        if (shown)
            m_itemDrag.position.set(QPointF(shown->x(), shown->y() - 0.1));
        m_itemDrag.dragTime = at->time;
        m_itemDrag.previewDuration = at->previewDuration;
        if (shown)
            m_itemDrag.position.set(shown);
    }
    const CalendarItem &item = *m_itemDrag.draggedItem->item;
    const CalendarView view = m_pager->config().view;
    const QDateTime d = at->time;
    // In day views an all-day item is tested as one hour from its start; everything else is tested
    // with its full length.
    const QDateTime e = !item.isAllDay || !isDayLikeView(view)
                          ? addWallClock(d, dstAwareDifference(item.exactStartTime, item.exactEndTime))
                          : addWallClock(d, 1h);
    bool refused = isDropRestricted(d, e, isMonthLikeView(view), m_pager->config().minDate,
                                    m_pager->config().maxDate, currentProbe().minutesPerSlot());
    if (view == CalendarView::month && !m_pager->currentVisibleDates().isEmpty()) {
        // The grid also shows days of the months before and after; the date in the middle, index
        // 21 of 42, tells which month the page stands for, and the others refuse the drop.
        const QDate middle = m_pager->currentVisibleDates().at(m_pager->currentVisibleDates().size() / 2).date();
        refused = refused || d.date().month() != middle.month() || d.date().year() != middle.year();
    }
    setNoDropCursor(refused);
}

void PagerInteraction::setNoDropCursor(bool refused)
{
    PageInteraction *interaction = currentPageInteraction();
    if (!interaction)
        return;
    // Changes the cursor only when the answer changes, and goes back to the move cursor only from
    // the refusal, so other cursors are left as they are.
    if (refused && interaction->cursorKind() != QLatin1String("noDrop"))
        interaction->setCursorKind(QStringLiteral("noDrop"));
    else if (!refused && interaction->cursorKind() == QLatin1String("noDrop"))
        interaction->setCursorKind(QStringLiteral("move"));
}

// Reads the drop place once more, checks it against the restrictions and either writes the moved
// item to the source or leaves the source alone. onDrop, if set, is called in both cases; after a
// refusal it gets the original item with its old start.
void PagerInteraction::dropItem(const QPointF &position)
{
    // Also reached when startItemDrag found nothing to drag; the reset then clears whatever is
    // left and no callback is called.
    if (!m_itemDrag.draggedItem || !m_itemDrag.draggedItem->item || !m_grabOffset) {
        resetItemDrag();
        return;
    }
    // No auto-scroll or page change may come between reading the drop place and storing it.
    m_sharedTimer.cancel();
    const QPointF tile = position + *m_grabOffset;
    const std::optional<DropPoint> at = dropPointAt(position, tile, true);
    // Taken as copies, since resetItemDrag empties the drag state before the items are used for
    // the last time.
    const CalendarItem original = *m_itemDrag.originalItem;
    CalendarItem moved = *m_itemDrag.draggedItem->item;
    const CalendarView view = m_pager->config().view;
    bool allowed = false;
    QDateTime newStart;
    QDateTime newEnd;
    if (at) {
        const QDateTime d = at->time;
        if (moved.isAllDay) {
            newStart = QDateTime(d.date(), QTime(0, 0));
            // The span the preview showed: calendar days, whatever the clocks do.
            newEnd = newStart.addDays(moved.exactStartTime.date().daysTo(moved.exactEndTime.date()));
        } else {
            newStart = d;
            newEnd = addWallClock(newStart, dstAwareDifference(moved.exactStartTime, moved.exactEndTime));
        }
        // Dates shown are in the calendar's zone, while the restrictions are tested and the item
        // is stored with converted times.
        const QDateTime localStart = fromCalendarZone(newStart);
        const QDateTime localEnd = fromCalendarZone(newEnd);
        allowed = !isDropRestricted(localStart, localEnd, isMonthLikeView(view), m_pager->config().minDate,
                                    m_pager->config().maxDate, currentProbe().minutesPerSlot());
        if (allowed && view == CalendarView::month && !m_pager->currentVisibleDates().isEmpty()) {
            // The same test as during the drag, so a place that showed the refusal cursor for its
            // month is refused here too.
            const QDate middle = m_pager->currentVisibleDates().at(m_pager->currentVisibleDates().size() / 2).date();
            allowed = d.date().month() == middle.month() && d.date().year() == middle.year();
        }
        if (allowed) {
            moved.startTime = localStart;
            moved.endTime = localEnd;
        }
    }
    // The drag ends before the source reports its change, so a rebuild started by that report
    // finds no dragged item.
    resetItemDrag();
    if (allowed) {
        // The object is looked up by the data of the untouched original, because that is what the
        // list still holds.
        replaceInDataSource(original.data, moved);
        if (m_config.onDrop)
            m_config.onDrop(AppointmentDropInfo{dropRecordFor(moved), newStart, moved.isAllDay});
        return;
    }
    // Refused: the page's item was never changed; the callback hears where it still is.
    if (m_config.onDrop)
        m_config.onDrop(AppointmentDropInfo{dropRecordFor(original), original.exactStartTime, original.isAllDay});
}

// The position is emptied after the items, so whoever is told of it finds no item left to draw.
void PagerInteraction::resetItemDrag()
{
    m_itemDrag.draggedItem.reset();
    m_itemDrag.originalItem.reset();
    m_itemDrag.position.set(std::nullopt);
    m_grabOffset.reset();
    m_itemDrag.intervalSize = 0;
    // All three pages are looked at, because auto-navigation gives the drag cursor to each page it
    // reaches. Pages with another cursor keep it.
    for (auto &page : m_pages)
        if (page->cursorKind() == QLatin1String("move") || page->cursorKind() == QLatin1String("noDrop"))
            page->setDragCursor(false);
}

// Auto-scroll and auto-navigation of timeline pages while an item is dragged.

bool PagerInteraction::inLeftZone(const PageProbe &probe, const QPointF &tile) const
{
    const double tileWidth = m_itemDrag.draggedItem->tile->rect.width();
    // Right to left, the tile's x is its right edge, so its width is taken off to get the left
    // one.
    const double rtlWidth = probe.rightToLeft() ? tileWidth : 0;
    const bool canBack = probe.rightToLeft() ? probe.scrollOffset != probe.maxScrollExtent : probe.scrollOffset != 0;
    return tile.x() - rtlWidth <= 0 && canBack;
}

bool PagerInteraction::inRightZone(const PageProbe &probe, const QPointF &tile) const
{
    const double tileWidth = m_itemDrag.draggedItem->tile->rect.width();
    const double rtlWidth = probe.rightToLeft() ? tileWidth : 0;
    // Right to left, the offset grows towards the left, so there is room on the right until it is
    // back at 0.
    const bool canOn = probe.rightToLeft() ? probe.scrollOffset != 0 : probe.scrollOffset != probe.maxScrollExtent;
    // With a page of 800 and a tile of 120, an x of 690 reaches 810 and is in the zone.
    return tile.x() + tileWidth - rtlWidth >= probe.width() && canOn;
}

void PagerInteraction::autoScrollTimelineDrag(const QPointF &tile)
{
    if (!m_itemDrag.draggedItem || !m_itemDrag.draggedItem->tile)
        return;
    const PageProbe probe = currentProbe();
    const bool left = inLeftZone(probe, tile);
    // The left edge wins for a tile wide enough to touch both, so the two directions cannot
    // alternate.
    const bool right = !left && inRightZone(probe, tile);
    if (left || right) {
        // A wait or step already running is left alone; starting it afresh at every move would
        // keep a slowly moving pointer from ever scrolling.
        if (!m_sharedTimer.isEmpty())
            return;
        const std::shared_ptr<bool> alive = m_alive;
        // Entering the zone scrolls only after a wait of 200, so passing over the edge does
        // nothing. Probe and position are read again at that time, as both may have changed.
        m_sharedTimer.start(200, false, [this, alive, right] {
            if (!*alive || !m_itemDrag.draggedItem || !m_itemDrag.position.value())
                return m_sharedTimer.cancel();
            const PageProbe now = currentProbe();
            const QPointF at = *m_itemDrag.position.value();
            if (right ? inRightZone(now, at) : inLeftZone(now, at)) {
                timelineDragStep(right);
                return;
            }
            // scheduleTimelineAutoNavigation gives up while the timer is in use, so the timer has
            // to be freed first.
            m_sharedTimer.cancel();
            scheduleTimelineAutoNavigation(at);
        });
    }
    scheduleTimelineAutoNavigation(tile);
}

void PagerInteraction::timelineDragStep(bool right)
{
    CalendarPageWidget *page = currentPage();
    if (!page || !page->scrollController())
        return m_sharedTimer.cancel();
    const PageProbe probe = currentProbe();
    const double offset = probe.scrollOffset;
    // Right means onwards on the axis when reading left to right and back when reading right to
    // left, which the comparison settles in one step.
    const double target = probe.oneSlotOn(right != probe.rightToLeft());
    const std::shared_ptr<bool> alive = m_alive;
    m_sharedTimer.runStep(
        offset, target, 100, axisJumpOf(page),
        [this, alive, right] {
            if (!*alive)
                return;
            if (!m_itemDrag.draggedItem || !m_itemDrag.position.value())
                return m_sharedTimer.cancel();
            const QPointF at = *m_itemDrag.position.value();
            // The dragged item follows the time that scrolled under it.
            handleItemDragUpdate(m_lastLocal, at);
            // Taken again after the step, since the offset has changed and the axis may now be at
            // its end.
            const PageProbe now = currentProbe();
            if (right ? inRightZone(now, at) : inLeftZone(now, at)) {
                // Each finished step starts the next, one slot at a time, until the tile leaves
                // the zone, the axis ends or the drag is over.
                timelineDragStep(right);
                return;
            }
            m_sharedTimer.cancel();
            scheduleTimelineAutoNavigation(at);
        });
}

// Starts turning pages when the tile waits at an edge where the axis has nothing left to scroll.
// Does nothing if settings forbid it or the shared timer is busy with scrolling.
void PagerInteraction::scheduleTimelineAutoNavigation(const QPointF &tile)
{
    if (!m_config.dragDropSettings.allowNavigation || !m_sharedTimer.isEmpty() || !m_itemDrag.draggedItem
        || !m_itemDrag.draggedItem->tile)
        return;
    const PageProbe probe = currentProbe();
    const bool rtl = probe.rightToLeft();
    const double tileWidth = m_itemDrag.draggedItem->tile->rect.width();
    const double rtlWidth = rtl ? tileWidth : 0;
    // If all slots fit, the extent is 0 and both this and the next test hold, so either edge can
    // turn the page.
    const bool atEnd = probe.scrollOffset == probe.maxScrollExtent;
    const bool atStart = probe.scrollOffset == 0;
    const std::shared_ptr<bool> alive = m_alive;
    if (tile.x() + tileWidth - rtlWidth >= probe.width() && (rtl ? atStart : atEnd)) {
        m_sharedTimer.start(1000, true, [this, alive] {
            if (*alive)
                autoNavigationTick(true);
        });
    } else if (std::trunc(tile.x() - rtlWidth) <= 0 && (rtl ? atEnd : atStart)) {
        m_sharedTimer.start(1000, true, [this, alive] {
            if (*alive)
                autoNavigationTick(false);
        });
    }
}

void PagerInteraction::autoNavigationTick(bool next)
{
    if (!m_pager || !m_itemDrag.draggedItem || !m_itemDrag.draggedItem->tile || !m_itemDrag.position.value())
        return m_sharedTimer.cancel();
    const PageProbe probe = currentProbe();
    const bool rtl = probe.rightToLeft();
    const QPointF at = *m_itemDrag.position.value();
    const double tileWidth = m_itemDrag.draggedItem->tile->rect.width();
    const double rtlWidth = rtl ? tileWidth : 0;
    const bool atEnd = probe.scrollOffset == probe.maxScrollExtent;
    const bool atStart = probe.scrollOffset == 0;
    if (next) {
        // Tested again at each tick, because the tile may have left the edge and the new page may
        // stand at another offset.
        if (!(at.x() + tileWidth - rtlWidth >= probe.width() && (rtl ? atStart : atEnd)))
            return m_sharedTimer.cancel();
        // Right to left, the right edge leads to earlier dates, so the two navigation calls change
        // places.
        if (rtl)
            m_pager->navigateLeft(true);
        else
            m_pager->navigateRight();
    } else {
        if (!(std::trunc(at.x() - rtlWidth) < 1 && (rtl ? atEnd : atStart)))
            return m_sharedTimer.cancel();
        if (rtl)
            m_pager->navigateRight();
        else
            m_pager->navigateLeft(true);
    }
    // Another page is now the current one, and it has not yet been given the cursor of the drag.
    if (PageInteraction *current = currentPageInteraction())
        current->setDragCursor(true);
    // The pointer has not moved but the dates have, so the time of the drag is read again on the
    // new page.
    handleItemDragUpdate(m_lastLocal, at);
}

// Drag-to-create.

void PagerInteraction::startDragCreate(const QPointF &position)
{
    CalendarPageWidget *page = currentPage();
    if (!page)
        return;
    const PageProbe probe = currentProbe();
    const double T = m_pager->timeLabelWidth();
    const double V = probe.headerHeight();
    const double x = position.x();
    const double y = position.y();
    const QDate first =
        m_pager->currentVisibleDates().isEmpty() ? QDate() : m_pager->currentVisibleDates().first().date();
    if (probe.view() == CalendarView::month) {
        // The header of a month has no cells, so a press there starts no range.
        if (y <= V)
            return;
        const std::optional<PositionDate> t = probe.dateTimeAt(x - T, y - V);
        if (!t)
            return;
        m_create.firstDate = first;
        m_create.allDay = true;
        m_create.start = m_create.end = t->value;
        m_create.previewPosition.set(position);
        return;
    }
    const double A = probe.allDayHeight();
    m_create.slotSize = probe.slotSize();
    m_create.scrollPage = page;
    m_create.firstDate = first;
    if (y > V + A) {
        // Measured from the top of the visible body; the scroll offset goes in with the position
        // geometry and is not added here.
        const std::optional<PositionDate> t = probe.dateTimeAt(x - T, y - V - A);
        if (!t)
            return;
        m_create.allDay = false;
        m_create.start = m_create.end = t->value;
    } else {
        // For an all-day range only the column matters, so the height is fixed at 0 and the time
        // of day is cut off.
        const std::optional<PositionDate> t = probe.dateTimeAt(x - T, 0);
        if (!t)
            return;
        m_create.allDay = true;
        m_create.start = m_create.end = QDateTime(t->value.date(), QTime(0, 0));
    }
    m_create.allDayHeight = A;
    // Set after the other fields, so the preview is drawn from a complete range.
    m_create.previewPosition.set(position);
}

void PagerInteraction::updateDragCreate(const QPointF &position)
{
    if (!m_create.start || !currentPage())
        return;
    const PageProbe probe = currentProbe();
    const double T = m_pager->timeLabelWidth();
    const double V = probe.headerHeight();
    std::optional<PositionDate> t;
    if (probe.view() == CalendarView::month) {
        if (position.y() <= V)
            return;
        t = probe.dateTimeAt(position.x() - T, position.y() - V);
    } else if (m_create.allDay.value_or(false)) {
        t = probe.dateTimeAt(position.x() - T, 0);
    } else {
        t = probe.dateTimeAt(position.x() - T, position.y() - V - probe.allDayHeight());
    }
    if (t && m_create.allDay.value_or(false))
        t->value = QDateTime(t->value.date(), QTime(0, 0));
    // Where the position has no time the end is emptied, not left at its last value.
    m_create.end = t ? std::optional<QDateTime>(t->value) : std::nullopt;
    m_create.previewPosition.set(position);
}

// Reads the end once more at the release and reports the range in rising order. Start and end stay
// set, so the preview remains visible until clearDragPreview is called.
void PagerInteraction::endDragCreate(const QPointF &position, const QPointF &globalPosition)
{
    if (!currentPage() || !m_create.start)
        return;
    const PageProbe probe = currentProbe();
    const double T = m_pager->timeLabelWidth();
    const double V = probe.headerHeight();
    const bool month = probe.view() == CalendarView::month;
    if (month) {
        // A month range let go over the header is not reported.
        if (position.y() <= V)
            return;
        const std::optional<PositionDate> t = probe.dateTimeAt(position.x() - T, position.y() - V);
        m_create.end = t ? std::optional<QDateTime>(t->value) : std::nullopt;
    } else if (m_create.allDay.value_or(false)) {
        const std::optional<PositionDate> t = probe.dateTimeAt(position.x() - T, 0);
        m_create.end = t ? std::optional<QDateTime>(QDateTime(t->value.date(), QTime(0, 0))) : std::nullopt;
    } else {
        const std::optional<PositionDate> t =
            probe.dateTimeAt(position.x() - T, position.y() - V - probe.allDayHeight());
        m_create.end = t ? std::optional<QDateTime>(t->value) : std::nullopt;
    }
    m_create.previewPosition.set(position);
    // Without a color, which setDragPreviewColor supplies, nothing is reported even if the range
    // is complete.
    if (!m_config.onRangeSelected || !m_create.color || !m_create.start || !m_create.end)
        return;
    // The box still belongs to the last drawn position, so it is brought up to date before it is
    // handed out below.
    if (m_layers)
        m_layers->refreshOutRects();
    // A range may be drawn backwards, in which case the end lies before the start until this
    // point.
    const QDateTime start = std::min(*m_create.start, *m_create.end);
    QDateTime end = std::max(*m_create.start, *m_create.end);
    const bool allDay = month || m_create.allDay.value_or(false);
    // The reported end of an all-day range is the day after the last one: pressing Monday alone
    // gives Monday to Tuesday.
    if (allDay)
        end = end.addDays(1);
    else if (addWallClock(start, 15min) > end)
        end = addWallClock(start, 15min);
    RangeSelectInfo info;
    info.start = start;
    info.end = end;
    info.isAllDay = allDay;
    info.position = globalPosition;
    // This one is in pager coordinates, while the position above is the global one.
    info.secondPosition = position;
    info.previewRect = m_create.outRect;
    m_config.onRangeSelected(info);
}

// Swipes and the wheel.

bool PagerInteraction::isSwiping() const { return m_trackpadSwipe || m_touchSwipe || (m_move && !m_move->wheel); }

void PagerInteraction::syncPageSelectedDates()
{
    const PagerContents contents = m_pager->stateContents();
    for (int slot = 0; slot < 3; ++slot) {
        CalendarPageWidget *page = m_pager->page(slot);
        // Compared to the minute, so pages that already show the selection are not repainted at
        // every step of a swipe.
        if (!isSameDateTimeToMinute(page->selectedDate(), contents.selectedDate)) {
            page->setSelectedDate(contents.selectedDate);
            page->flipSelectionRepaint();
        }
    }
}

void PagerInteraction::handleSwipeStart(double globalX)
{
    if (!m_config.swipeEnabled || !m_pager)
        return;
    if (m_config.hideHeaderPopup)
        m_config.hideHeaderPopup();
    // Later updates are measured from here, so this has to be called before the first
    // handleSwipeUpdate.
    m_swipeStartX = globalX;
}

void PagerInteraction::handleSwipeUpdate(double globalX)
{
    if (!m_config.swipeEnabled || !m_pager || m_move)
        return;
    if (m_config.hideHeaderPopup)
        m_config.hideHeaderPopup();
    const CalendarPagerConfig &config = m_pager->config();
    const double diff = (globalX - m_swipeStartX) / zoom();
    const QDate minDate = config.minDate.date();
    const QDate maxDate = config.maxDate.date();
    const QList<QDateTime> &dates = m_pager->currentVisibleDates();
    // At the first or last date allowed the page does not follow at all, and an offset reached
    // earlier is taken back.
    if ((diff < 0 && !canMoveToNextView(config.view, minDate, maxDate, dates, config.rightToLeft))
        || (diff > 0 && !canMoveToPreviousView(config.view, minDate, maxDate, dates, config.rightToLeft))) {
        m_pager->setDragOffset(0);
        return;
    }
    // The pages can be pulled by at most one page, which does not include the column of time
    // labels.
    const double span = m_pager->width() / zoom() - m_pager->timeLabelWidth();
    m_pager->setDragOffset(std::clamp(diff, -span, span));
    syncPageSelectedDates();
}

// Turns the offset and speed of a finished swipe into a page move. A month goes by a whole page or
// slides back; other views go by days.
void PagerInteraction::handleSwipeEnd(double velocity)
{
    if (!m_config.swipeEnabled || !m_pager || m_move)
        return;
    if (m_config.hideHeaderPopup)
        m_config.hideHeaderPopup();
    const double W = m_pager->width() / zoom();
    const double offset = m_pager->dragOffset();
    if (m_pager->config().view == CalendarView::month) {
        const bool toNext = offset < 0;
        double target = 0;
        // Width 700 and offset -400 pass the half, so the target is -700; with offset -300 and a
        // slow release it is 0.
        if (std::abs(velocity) > 960 || std::abs(offset) > W / 2)
            target = W * (toNext ? -1 : 1);
        runPageMove(target, 0, toNext, false);
        return;
    }
    const int days = std::max<int>(1, int(m_pager->currentVisibleDates().size()));
    const double dayWidth = (W - m_pager->timeLabelWidth()) / days;
    const double distance = dayWidth > 0 ? offset / dayWidth : 0;
    // Rounds away from zero, so any part of a day counts as a full one: an offset of -130 with
    // days of 100 gives -2.
    const int byDistance = distance >= 0 ? int(std::ceil(distance)) : int(std::floor(distance));
    int byVelocity = 0;
    // Each full 580 units per second are worth a day, up to one page: 1300 gives 2.
    if (velocity > 580)
        byVelocity = std::min<int>(days, int(velocity / 580));
    else if (velocity < -580)
        byVelocity = std::max<int>(-days, int(velocity / 580));
    // The larger of the two counts, and speed wins a tie. Negative steps pull the page to the
    // left.
    const int steps = std::abs(byVelocity) >= std::abs(byDistance) ? byVelocity : byDistance;
    runPageMove(steps * dayWidth, steps, false, false);
}

void PagerInteraction::navigateByWheel(double delta)
{
    if (!m_pager || m_pager->config().view == CalendarView::schedule)
        return;
    if (m_move) {
        // One step at a time: the next one starts once this one has shown its dates.
        m_wheelSteps.push_back(delta);
        return;
    }
    const double W = m_pager->width() / zoom();
    if (m_pager->config().view == CalendarView::month) {
        const bool toNext = delta > 0;
        runPageMove(W * (toNext ? -1 : 1), 0, toNext, true);
        return;
    }
    const int days = std::max<int>(1, int(m_pager->currentVisibleDates().size()));
    // One notch of 100 is one day: a delta of 250 gives 2 days, as -2 because the page moves left,
    // and 60 gives none.
    const int steps = std::min(days, int(std::floor(std::abs(delta) / 100))) * (delta >= 0 ? -1 : 1);
    const double dayWidth = (W - m_pager->timeLabelWidth()) / days;
    runPageMove(steps * dayWidth, steps, false, true);
}

void PagerInteraction::forwardZoomDelta(double delta)
{
    // A month has no hours to stretch, so it ignores zooming.
    if (!m_pager || m_pager->config().view == CalendarView::month)
        return;
    if (m_controller && m_controller->zoom)
        m_controller->zoom(delta);
}

// Stores what the move means and then starts the slide to the target. The dates are changed by
// finishPageMove, which reads the stored move.
void PagerInteraction::runPageMove(double target, int steps, bool toNext, bool wheel)
{
    PageMove move;
    move.target = target;
    move.steps = steps;
    move.toNext = toNext;
    move.month = m_pager->config().view == CalendarView::month;
    move.wheel = wheel;
    // Only swipes outside the month hold the place on the time axis; a move by the wheel does not
    // pin it.
    if (!move.month && !wheel)
        if (const LinkedScrollController *scroll = m_pager->currentPage()->scrollController())
            move.keptScroll = scroll->offset();
    // Set before the animation starts, since its listener ignores values while there is no move.
    m_move = move;
    m_pageMove->stop();
    // Starts from where the finger left the page, so the slide goes on without a jump.
    m_pageMove->setStartValue(m_pager->dragOffset());
    m_pageMove->setEndValue(target);
    m_pageMove->start();
}

void PagerInteraction::finishPageMove()
{
    if (!m_move || !m_pager)
        return;
    // Copied and cleared first, so that the pager's rebuild and a queued wheel step see no move
    // under way.
    const PageMove move = *m_move;
    m_move.reset();
    // Back at rest first, so that the calendar state's rebuild of the new dates is not held
    // back by a page that still looks in motion.
    m_pager->setDragOffset(0);
    if (move.month) {
        // A target of 0 is a month swipe that was not strong enough; the same dates are shown
        // again.
        if (move.target != 0)
            m_pager->showNeighbourDates(move.toNext);
        else
            m_pager->showNeighbourDates(false, 0);
    } else {
        m_pager->showNeighbourDates(false, move.steps);
    }
    m_pager->updatePageDates();
    m_pager->refresh();
    // The current page is asked for anew, and its offset restored last, after the refresh may have
    // changed it.
    if (move.keptScroll)
        if (LinkedScrollController *scroll = m_pager->currentPage()->scrollController())
            scroll->jumpTo(*move.keptScroll);
    // One waiting step for each finished move; it can start only because m_move was cleared above,
    // or it would go back into the queue.
    if (!m_wheelSteps.empty()) {
        const double next = m_wheelSteps.front();
        m_wheelSteps.pop_front();
        navigateByWheel(next);
    }
}

// The controller's callbacks.

void PagerInteraction::bindController(CalendarViewController &controller)
{
    m_controller = &controller;
    QPointer<PagerInteraction> self(this);
    CalendarViewController &c = controller;
    c.getVisibleDates = [self]() -> QList<QDateTime> {
        return self && self->m_pager ? self->m_pager->currentVisibleDates() : QList<QDateTime>();
    };
    c.getFirstVisibleDateTime = [self]() -> std::optional<QDateTime> {
        return self ? self->firstVisibleDateTime() : std::nullopt;
    };
    // The value belongs with scrollToFraction: reading it before a change of slot size and passing
    // it back afterwards keeps the same time in the middle.
    c.getCenterScrollFraction = [self]() -> std::optional<double> {
        return self ? self->centerHour() : std::nullopt;
    };
    c.scrollToFraction = [self](double value) {
        if (self)
            self->scrollToHour(value);
    };
    c.clearDragPreview = [self] {
        if (self)
            self->clearDragPreview();
    };
    c.setDragPreviewFlag = [self](bool isTask) {
        if (self)
            self->setDragPreviewFlag(isTask);
    };
    c.setDragPreviewTitle = [self](const std::optional<QString> &title) {
        if (self)
            self->setDragPreviewTitle(title);
    };
    c.setDragPreviewColor = [self](const QColor &color) {
        if (self)
            self->setDragPreviewColor(color);
    };
    c.setDragPreviewTimes = [self](const QDateTime &start, const QDateTime &end, bool allDay) {
        if (self)
            self->setDragPreviewTimes(start, end, allDay);
    };
    c.setDragPreviewRange = [self](const QDateTime &start, const QDateTime &end, bool allDay, const QPointF &position,
                                   const CalendarViewController::RectCallback &done) {
        if (self)
            self->setDragPreviewRange(start, end, allDay, position, done);
    };
    c.updateExternalDrag = [self](const QPointF &position, std::chrono::minutes duration, const QColor &color,
                                  const CalendarViewController::RectCallback &done) {
        if (self)
            self->updateExternalDrag(position, duration, color, done);
    };
    c.clearDragPreviewPosition = [self] {
        if (self)
            self->clearDragPreviewPosition();
    };
    c.getDragHoverDate = [self]() -> std::optional<QDateTime> {
        return self ? self->dragHoverDate() : std::nullopt;
    };
    // An unknown state is reported as not all-day.
    c.isDragPreviewAllDay = [self] { return self && self->isDragPreviewAllDay().value_or(false); };
    c.setDefaultDragDuration = [self](int minutes) {
        if (self && self->m_pager)
            self->m_pager->defaultDragMinutes = minutes;
    };
    c.isDragPreviewActive = [self] { return self && self->isDragPreviewActive(); };
}

void PagerInteraction::updateOutRects()
{
    if (m_layers)
        m_layers->refreshOutRects();
}

// Moves the preview of something dragged in from outside. It has a state of its own, so a range
// being created at the same time is not touched. Returns without a report where the position has
// no time.
void PagerInteraction::updateExternalDrag(const QPointF &position, std::chrono::minutes duration, const QColor &color,
                                          std::function<void(const QRectF &)> onPreviewRect)
{
    CalendarPageWidget *page = currentPage();
    if (!page)
        return;
    const PageProbe probe = currentProbe();
    const double r = m_pager->timeLabelWidth();
    const double h = probe.headerHeight();
    const QDate first =
        m_pager->currentVisibleDates().isEmpty() ? QDate() : m_pager->currentVisibleDates().first().date();
    ExternalDragState &drag = m_external;
    if (probe.view() == CalendarView::month) {
        // Over the header of a month the preview stays where it was, and the callback still gets
        // its box.
        if (position.y() > h) {
            drag.firstDate = first;
            const std::optional<PositionDate> d = probe.dateTimeAt(position.x() - r, position.y() - h);
            if (!d)
                return;
            drag.allDay = true;
            drag.start = drag.end = d->value;
            drag.color = color;
            drag.previewPosition.set(position);
        }
    } else {
        const double a = probe.allDayHeight();
        drag.slotSize = probe.slotSize();
        drag.scrollPage = page;
        drag.firstDate = first;
        if (position.y() > h + a) {
            const std::optional<PositionDate> d = probe.dateTimeAt(position.x() - r, position.y() - h - a);
            if (!d)
                return;
            drag.allDay = false;
            drag.start = d->value;
            // The length comes from the caller: 14:00 with 90 minutes gives 15:30. In the all-day
            // area and in a month it is not used.
            drag.end = addWallClock(d->value, duration);
            drag.allDayHeight = a;
        } else {
            const std::optional<PositionDate> d = probe.dateTimeAt(position.x() - r, 0);
            if (!d)
                return;
            drag.allDay = true;
            drag.start = drag.end = QDateTime(d->value.date(), QTime(0, 0));
        }
        drag.color = color;
        drag.previewPosition.set(position);
    }
    // Must be given the member and not a copy, since the box is read later.
    reportOutRect(m_external.outRect, std::move(onPreviewRect));
}

// Puts up a range chosen elsewhere as if it had been drawn here. The title is cleared for the new
// range, while color and task flag stay as they were.
void PagerInteraction::setDragPreviewRange(const QDateTime &start, const QDateTime &end, bool allDay,
                                           const QPointF &position, std::function<void(const QRectF &)> onPreviewRect)
{
    CalendarPageWidget *page = currentPage();
    if (!page)
        return;
    const PageProbe probe = currentProbe();
    m_create.start = start;
    m_create.end = end;
    m_create.allDay = allDay;
    m_create.title.reset();
    m_create.slotSize = probe.slotSize();
    m_create.scrollPage = page;
    m_create.firstDate =
        m_pager->currentVisibleDates().isEmpty() ? QDate() : m_pager->currentVisibleDates().first().date();
    m_create.allDayHeight = probe.allDayHeight();
    m_create.previewPosition.set(position);
    reportOutRect(m_create.outRect, std::move(onPreviewRect));
}

void PagerInteraction::reportOutRect(const std::optional<QRectF> &outRect,
                                     std::function<void(const QRectF &)> onPreviewRect)
{
    // The box is known once the frame has painted it; none painted yet is the empty box.
    QPointer<PagerInteraction> self(this);
    // The box is held by reference so that its later value is read; it must therefore be a member
    // of this object, and self is tested before it is touched.
    afterFrame([self, &outRect, onPreviewRect = std::move(onPreviewRect)] {
        if (!self || !onPreviewRect)
            return;
        self->updateOutRects();
        onPreviewRect(outRect.value_or(QRectF(0, 0, 0, 0)));
    });
}

// Gives the start of the outside drag only while it lies on the visible dates. For a Monday to
// Sunday page that is from Monday 00:00 up to, but not including, the next Monday 00:00.
std::optional<QDateTime> PagerInteraction::dragHoverDate() const
{
    if (!m_pager || !m_external.start || m_pager->currentVisibleDates().isEmpty())
        return std::nullopt;
    const QList<QDateTime> &dates = m_pager->currentVisibleDates();
    const QDateTime first(dates.first().date(), QTime(0, 0));
    const QDateTime afterLast(dates.last().date().addDays(1), QTime(0, 0));
    if (*m_external.start < first || !(*m_external.start < afterLast))
        return std::nullopt;
    return m_external.start;
}

bool PagerInteraction::isDragPreviewActive() const
{
    // Any one of the three is enough, so a title set alone makes the preview active. Color, task
    // flag and position do not count.
    return m_create.start.has_value() || m_create.end.has_value() || m_create.title.has_value();
}

// The range and title go at once, so isDragPreviewActive is false on return; the position follows
// later to have the emptied preview drawn. Color, task flag and all-day state remain.
void PagerInteraction::clearDragPreview()
{
    m_create.start.reset();
    m_create.end.reset();
    m_create.title.reset();
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            self->m_create.previewPosition.resetToRandomPoint();
    });
}

void PagerInteraction::clearDragPreviewPosition()
{
    // Emptying the start also makes dragHoverDate answer with none right away.
    m_external.start.reset();
    m_external.end.reset();
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            self->m_external.previewPosition.resetToRandomPoint();
    });
}

namespace {

void repaintAfterFrame(PositionNotifier &position)
{
    if (const std::optional<QPointF> at = position.value()) {
        // Away by one and back leaves the position as it was, but makes two changes of value, and
        // with them a redraw with the fields set before.
        position.set(QPointF(at->x(), at->y() - 1));
        position.set(*at);
        return;
    }
    // With no position there is nothing to nudge, so another value is set to get the same effect.
    position.resetToRandomPoint();
}

} // namespace

void PagerInteraction::setDragPreviewFlag(bool isTask)
{
    // The flag is stored at once and only the redraw waits for the queued step; the title, times
    // and color setters below work the same way.
    m_create.isTask = isTask;
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            repaintAfterFrame(self->m_create.previewPosition);
    });
}

void PagerInteraction::setDragPreviewTitle(const std::optional<QString> &title)
{
    m_create.title = title;
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            repaintAfterFrame(self->m_create.previewPosition);
    });
}

void PagerInteraction::setDragPreviewTimes(const QDateTime &start, const QDateTime &end, bool allDay)
{
    // Unlike setDragPreviewRange this keeps title, slot size and position, so it suits changing a
    // preview that is already shown.
    m_create.start = start;
    m_create.end = end;
    m_create.allDay = allDay;
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            repaintAfterFrame(self->m_create.previewPosition);
    });
}

void PagerInteraction::setDragPreviewColor(const QColor &color)
{
    m_create.color = color;
    QPointer<PagerInteraction> self(this);
    afterFrame([self] {
        if (self)
            repaintAfterFrame(self->m_create.previewPosition);
    });
}

// Despite the name, gives the middle of the visible part as a share of the scroll extent: offset
// 300, viewport 400 and extent 1000 give 0.5. At the very end the value can be above 1.
std::optional<double> PagerInteraction::centerHour() const
{
    CalendarPageWidget *page = currentPage();
    if (!page || !page->scrollController())
        return std::nullopt;
    const PageProbe probe = currentProbe();
    const double M = probe.maxScrollExtent;
    const double H = probe.viewportExtent;
    // All slots fit in the page: there is no place along the axis to keep.
    if (!(M > 0) || !(H > 0))
        return std::nullopt;
    return (probe.scrollOffset + H / 2) / M;
}

void PagerInteraction::scrollToHour(double value)
{
    CalendarPageWidget *page = currentPage();
    // An infinite or undefined value is refused here, because limiting it below would not turn it
    // into a usable offset.
    if (!page || !page->scrollController() || !std::isfinite(value))
        return;
    const PageProbe probe = currentProbe();
    const double M = probe.maxScrollExtent;
    const double H = probe.viewportExtent;
    if (!(M > 0) || !(H > 0))
        return;
    // The reverse of centerHour: 0.5 with extent 1000 and viewport 400 gives 300. Values near
    // either end are held within the axis.
    const double target = std::clamp(M * value - H / 2, 0.0, M);
    // The page and the ruler belong to one linked group: one jump moves them all.
    page->scrollController()->jumpTo(target);
}

std::optional<QDateTime> PagerInteraction::firstVisibleDateTime() const
{
    if (!currentPage())
        return std::nullopt;
    const PageProbe probe = currentProbe();
    // Reads the top corner of the body with exact minutes, so the answer is the time really at the
    // edge and not the start of its slot.
    const std::optional<PositionDate> at = probe.dateTimeAt(0, 0, m_pager->timeLabelWidth(), true);
    if (!at)
        return std::nullopt;
    return at->value;
}

} // namespace quorin::calendar_engine
