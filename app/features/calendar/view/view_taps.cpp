/*
 * Turns taps, double clicks and range selections into selection changes, create popups, item
 * popups and day cards. Taps on cells, headers and the all-day panel share one last-tap time,
 * which decides between selecting a day and creating an item. A double click first asks the
 * controller for a preview range and opens the popup from the callback, once the preview's
 * rectangle is known. Popups are put to the right of the tile or range when they fit in the window
 * and to its left otherwise, with tile distances multiplied by k(). The calendar screen and the
 * pane have separate entry points but share the button check and the day card.
 */
#include "app/features/calendar/view/view_taps.h"

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/pane_drag_preview.h"

#include <cmath>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

// Widths before scaling: the tests against a tile's rectangle multiply them by k(), while
// PopupPlace receives them as they are.
constexpr double kEventPopupWidth = 276;
constexpr double kNewPopupWidth = 300;
constexpr double kPreviewWidth = 200;

// Rounds to the nearest pixel, where a bare int conversion would cut towards zero: 10.6 becomes
// 11, not 10.
QPoint rounded(double x, double y) { return QPoint(int(std::lround(x)), int(std::lround(y))); }

// Keeps the time of day and changes only the date: the 17th at 09:00 becomes the 1st at 09:00.
QDateTime firstOfMonth(const QDateTime &d)
{
    QDateTime first = d;
    first.setDate(QDate(d.date().year(), d.date().month(), 1));
    return first;
}

// Joins the date of one value with the hour and minute of the other and drops the seconds: a
// Tuesday and 09:30:45 give Tuesday 09:30:00.
QDateTime dayAt(const QDateTime &day, const QDateTime &timeOf)
{
    QDateTime t = day;
    t.setTime(QTime(timeOf.time().hour(), timeOf.time().minute()));
    return t;
}

} // namespace

// The limits are inclusive: gaps of 0 and 299 ms count, 300 does not. A negative gap, as after the
// system clock was set back, is a single tap.
bool isDoubleClick(const QDateTime &lastTap, const QDateTime &now)
{
    const qint64 gap = lastTap.msecsTo(now);
    return gap >= 0 && gap <= 299;
}

ViewTaps::ViewTaps(TapHost host) : m_host(std::move(host)) {}

// The host's functions are optional. Without them the system time, a factor of 1 and a window of
// 1280 by 720 are used, here and in the two methods below.
QDateTime ViewTaps::now() const { return m_host.clock ? m_host.clock() : QDateTime::currentDateTime(); }

double ViewTaps::k() const { return m_host.pixelRatioFactor ? m_host.pixelRatioFactor() : 1.0; }

QSize ViewTaps::window() const { return m_host.windowSize ? m_host.windowSize() : QSize(1280, 720); }

// The calendar tab has no ruler in the month view or the side month, so the offset is 0 there.
// Otherwise it is 52 in a narrow host and 60 in a wider one.
double ViewTaps::rulerWidth(bool side) const
{
    if (m_host.tab == TabType::calendar && (side || (m_host.showsMonth && m_host.showsMonth())))
        return 0;
    return m_host.narrow && m_host.narrow() ? 52 : 60;
}

// Null without a container. Callers have to test both this pointer and the single hook they want
// to call.
std::shared_ptr<CalendarEditingHooks> ViewTaps::hooks() const
{
    if (!m_host.container)
        return nullptr;
    return m_host.container->read(calendarEditingHooksProvider);
}

void ViewTaps::onCalendarTap(const CalendarTapInfo &info, bool side)
{
    const QDateTime D = info.date;
    const bool month = m_host.showsMonth && m_host.showsMonth();
    switch (info.element) {
    case CalendarElement::calendarCell: {
        if (!D.isValid())
            return;
        const QDateTime tapped = now();
        // The side month only ever selects, however quick the taps are.
        if (!isDoubleClick(m_lastTapTime, tapped) || side) {
            if (m_host.controller) {
                CalendarViewController::Change change;
                change.selectedDate = D;
                change.agendaDate = D;
                // A tap in the side month also moves the main view: to the tapped day, or in month
                // view to the first of that month, so a tap on the 17th displays from the 1st.
                if (side)
                    change.displayDate = month ? firstOfMonth(D) : D;
                m_host.controller->update(change);
            }
            // Both controllers get the same selection, which keeps the highlighted day equal in
            // the main view and the side month.
            if (m_host.sideController)
                m_host.sideController->update({.selectedDate = D, .agendaDate = D});
        } else {
            // A month cell stands for a whole day and has no time, so month doubles as the all-day
            // flag.
            startDoubleClickCreate(info.position, D, month, info.secondPosition);
        }
        // The time is taken again after the handling, so the time spent on it is not counted in
        // the gap to the next tap.
        m_lastTapTime = now();
        return;
    }
    case CalendarElement::viewHeader:
    case CalendarElement::allDayPanel: {
        // A month view's header names weekdays and not one date, so nothing can be created from
        // it.
        if (!D.isValid() || (info.element == CalendarElement::viewHeader && month))
            return;
        if (isDoubleClick(m_lastTapTime, now()) && !side)
            startDoubleClickCreate(info.position, D, true, info.secondPosition);
        m_lastTapTime = now();
        return;
    }
    case CalendarElement::appointment: {
        // tileButtonTook also answers true for an empty item list, so items.first() below has an
        // element. Keep this check ahead of it.
        if (!m_host.eventOf || tileButtonTook(info))
            return;
        const std::optional<EventEntity> event = m_host.eventOf(info.items.first());
        if (event)
            openEventPopupAt(info.position, D, info.secondPosition, *event, info.bounds, rulerWidth(side));
        return;
    }
    case CalendarElement::moreAppointmentRegion:
        openDayPreview(info);
        return;
    default:
        return;
    }
}

// True means the tap needs no popup: either a button in the tile handled it or there is no item to
// open.
bool ViewTaps::tileButtonTook(const CalendarTapInfo &info) const
{
    if (info.items.isEmpty())
        return true;
    return info.bounds && m_host.onTileButtonTap
        && m_host.onTileButtonTap(info.items.first(), *info.bounds, info.secondPosition);
}

// G is the tap in window terms and P the same tap in the view, so R minus P is the distance from
// the tap to the tile's edges. With a window 1280 wide, k() of 1, G.x 1000, P.x 50 and R from 0 to
// 150, the card ends at 1276 with its margin and goes at x 1110. With G.x 1010 it would reach
// 1286, so it goes left, to 750.
void ViewTaps::openDayPreview(const CalendarTapInfo &info)
{
    if (!m_host.openDayPreview || !info.bounds)
        return;
    const QRectF R = *info.bounds;
    const QPointF G = info.position;
    const QPointF P = info.secondPosition;
    const double W = window().width();
    double x = G.x() + (R.right() - P.x() + 10) * k();
    if (G.x() + (R.right() - P.x() + kPreviewWidth + 10 + 16) * k() > W)
        x = G.x() + (R.left() - P.x() - kPreviewWidth - 10) * k();
    const double y = G.y() + (R.top() - P.y() - 2) * k();
    m_lastPopup = rounded(x, y);
    m_host.openDayPreview(*m_lastPopup, info.items, info.date);
}

// Without a rectangle the popup sits 8 px from the tap and is pulled back inside the window: at
// G.x 1100 in a 1280 window, 1108 plus 276 is too wide, so x becomes 988.
void ViewTaps::openEventPopupAt(const QPointF &G, const QDateTime &date, const QPointF &P, const EventEntity &event,
                                const std::optional<QRectF> &rect, double ruler)
{
    const QSize size = window();
    double x = G.x() + 8;
    if (x + kEventPopupWidth > size.width())
        x = size.width() - 16 - kEventPopupWidth;
    double y = G.y() + 8;
    if (y > size.height())
        y = size.height() - 16;
    if (rect) {
        const QRectF R = *rect;
        // The ruler is added because P and R leave it out here. For G.x 300, P.x 40, R.right 160
        // and a ruler of 60 the popup starts at 300 + 120 + 60 + 10 = 490.
        if (G.x() + (R.right() - P.x() + ruler + kEventPopupWidth + 10 + 16) * k() > size.width())
            x = G.x() + (R.left() - P.x() + ruler - kEventPopupWidth - 10) * k();
        else
            x = G.x() + (R.right() - P.x() + ruler + 10) * k();
        // An event that can be edited lifts the popup by 38 instead of 2, and an all-day event
        // adds 2 more, so an editable all-day event is lifted by 40.
        const double a = m_host.canEditEvent && m_host.canEditEvent(event) ? 38 : 2;
        const double b = eventIsAllDay(event) ? 2 : 0;
        y = G.y() + (R.top() - P.y() - a - b) * k();
    }
    // The place is stored before the hook is looked up, so it is recorded even when no popup
    // opens.
    m_lastPopup = rounded(x, y);
    const auto editing = hooks();
    if (!editing || !editing->openEventPopup)
        return;
    PopupPlace place;
    place.topLeft = *m_lastPopup;
    place.width = int(kEventPopupWidth);
    // Passes the tapped date with the event's start time, so an occurrence of a repeating event
    // opens on the day that was tapped.
    editing->openEventPopup(place, event, dayAt(date, eventStartAt(event)), m_host.tab,
                            CalendarTaskEditSourceType::editOriginal);
}

void ViewTaps::onRangeSelected(const RangeSelectInfo &info)
{
    if (!info.start.isValid())
        return;
    openNewEventPopup(info.position, info.start, info.end, info.isAllDay, info.secondPosition, info.previewRect,
                      CalendarTaskEditSourceType::drag);
}

void ViewTaps::openNewEventPopup(const QPointF &G, const QDateTime &start, const QDateTime &end, bool isAllDay,
                                 const std::optional<QPointF> &local, const std::optional<QRectF> &rect,
                                 CalendarTaskEditSourceType source)
{
    double x = G.x() + 8;
    double y = G.y() + 8;
    // This rectangle is measured from G itself, so unlike the tile popups no local tap point is
    // subtracted. With G.x 500 and R.right 120 the popup starts at 630.
    if (rect) {
        const QRectF R = *rect;
        if ((R.right() + kNewPopupWidth + 10 + 16) * k() + G.x() > window().width())
            x = G.x() + (R.left() - kNewPopupWidth - 10) * k();
        else
            x = G.x() + (R.right() + 10) * k();
        y = G.y() + (R.top() - 2) * k();
    }
    m_lastPopup = rounded(x, y);
    const auto editing = hooks();
    if (!editing || !editing->openNewEventPopup)
        return;
    CalendarViewController *controller = m_host.controller;
    // The new event's preview follows the popup's draft (its times only when placed by the pointer).
    NewItemPreviewCallbacks preview = previewFollowingDraft(controller, local.has_value());
    preview.onTypeChanged = {};
    // Copied into the callbacks so that they do not use this object, which may be gone when the
    // popup closes. The controller is a raw pointer and has to outlive the popup.
    const auto applyDefault = m_host.applyDefaultPreviewColor;
    preview.onClosed = [controller, applyDefault] {
        if (controller && controller->clearDragPreview)
            controller->clearDragPreview();
        if (applyDefault)
            applyDefault();
    };
    preview.onSaved = [applyDefault] {
        if (applyDefault)
            applyDefault();
    };
    PopupPlace place;
    place.topLeft = *m_lastPopup;
    place.width = int(kNewPopupWidth);
    editing->openNewEventPopup(place, start, end, isAllDay, m_host.tab, source, preview);
}

// Creation takes two steps: the controller shows a preview range, then its callback hands over the
// rectangle that the popup is placed against. Without a local point or a controller that can show
// a range, nothing opens.
void ViewTaps::startDoubleClickCreate(const QPointF &G, const QDateTime &D, bool isAllDay,
                                      const std::optional<QPointF> &P)
{
    const std::chrono::minutes length = m_host.defaultDuration ? m_host.defaultDuration(false) : 60min;
    // An all-day item ends on the day it starts; a timed one at 10:00 with a length of 60 minutes
    // ends at 11:00.
    auto endOf = [D, isAllDay, length] { return isAllDay ? D : D.addSecs(qint64(length.count()) * 60); };
    if (!P || !m_host.controller || !m_host.controller->setDragPreviewRange)
        return;
    const QDateTime end = endOf();
    // The callback holds a raw this, and the weak pointer expires with the object, so a call that
    // comes too late does nothing.
    std::weak_ptr<bool> alive = m_alive;
    m_host.controller->setDragPreviewRange(D, end, isAllDay, *P, [this, alive, G, D, isAllDay, P, endOf](const QRectF &R) {
        if (alive.lock())
            openNewEventPopup(G, D, endOf(), isAllDay, P, R, CalendarTaskEditSourceType::doubleClick);
    });
}

// ---------------------------------------------------------------------------------
// The pane

void ViewTaps::onPaneTap(const CalendarTapInfo &info)
{
    const QDateTime D = info.date;
    const double ruler = m_host.narrow && m_host.narrow() ? 52 : 60;
    // Moves the tap left by the ruler's extra scaled width: with k() 1.25 and a ruler of 60 that
    // is 15 px, and with k() 1 nothing.
    const QPointF adjusted = info.position - QPointF((k() - 1) * ruler, 0);
    const bool month = m_host.showsMonth && m_host.showsMonth();
    switch (info.element) {
    case CalendarElement::calendarCell:
        if (!D.isValid())
            return;
        if (!isDoubleClick(m_lastTapTime, now())) {
            if (m_host.controller)
                m_host.controller->update({.selectedDate = D, .agendaDate = D});
        } else {
            startPaneDoubleClickCreate(adjusted, D, month, info.secondPosition);
        }
        m_lastTapTime = now();
        return;
    case CalendarElement::viewHeader:
    case CalendarElement::allDayPanel:
        if (!D.isValid() || (info.element == CalendarElement::viewHeader && month))
            return;
        if (isDoubleClick(m_lastTapTime, now()))
            startPaneDoubleClickCreate(adjusted, D, true, info.secondPosition);
        m_lastTapTime = now();
        return;
    case CalendarElement::appointment: {
        if (tileButtonTook(info))
            return;
        const auto editing = hooks();
        if (!editing)
            return;
        PopupPlace place;
        place.width = int(kNewPopupWidth);
        // The place used when the tap carries no tile bounds; with bounds it is replaced below.
        place.topLeft = rounded(adjusted.x() + 8, adjusted.y() + 8);
        if (info.bounds) {
            const QRectF R = *info.bounds;
            const QPointF P = info.secondPosition;
            const std::optional<EventEntity> event = m_host.eventOf ? m_host.eventOf(info.items.first()) : std::nullopt;
            // 38 holds for a plain task. A linked event has its own value: 2 for a timed read-only
            // one, 40 for an editable all-day one.
            double a = 38;
            if (event)
                a = (m_host.canEditEvent && m_host.canEditEvent(*event) ? 38 : 2) + (eventIsAllDay(*event) ? 2 : 0);
            double x = adjusted.x() + (R.right() - P.x() + 10 + ruler) * k();
            if (adjusted.x() + (R.right() - P.x() + kNewPopupWidth + 10 + 16) * k() > window().width())
                x = adjusted.x() + (R.left() - P.x() - kNewPopupWidth - 10 + ruler) * k();
            place.topLeft = rounded(x, adjusted.y() + (R.top() - P.y() - a) * k());
        }
        m_lastPopup = place.topLeft;
        const std::optional<EventEntity> event = m_host.eventOf ? m_host.eventOf(info.items.first()) : std::nullopt;
        // A linked event opens the event popup for the occurrence it carries, or for its own start
        // if there is none. An item without one opens the task detail popup.
        if (event) {
            if (editing->openEventPopup)
                editing->openEventPopup(place, *event, event->occurrenceStart.value_or(eventStartAt(*event)),
                                        TabType::home, CalendarTaskEditSourceType::editOriginal);
        } else if (editing->openTaskDetailPopup) {
            editing->openTaskDetailPopup(place, info.items.first(), D, m_host.tab,
                                         CalendarTaskEditSourceType::editOriginal);
        }
        return;
    }
    case CalendarElement::moreAppointmentRegion:
        openDayPreview(info);
        return;
    default:
        return;
    }
}

void ViewTaps::onPaneRangeSelected(const RangeSelectInfo &info)
{
    if (!info.start.isValid() || !m_host.showPaneCreatePopup)
        return;
    // With no newItemIsTask function the new item is an event. The popup takes the opposite flag,
    // hence the negation.
    const bool task = m_host.newItemIsTask && m_host.newItemIsTask(false);
    m_host.showPaneCreatePopup(info.position, info.start, info.end, info.isAllDay, !task, info.previewRect,
                               CalendarTaskEditSourceType::drag);
}

void ViewTaps::startPaneDoubleClickCreate(const QPointF &O, const QDateTime &D, bool isAllDay,
                                          const std::optional<QPointF> &P)
{
    const bool task = m_host.newItemIsTask && m_host.newItemIsTask(true);
    CalendarViewController *controller = m_host.controller;
    if (!controller)
        return;
    // Colour and kind are set before the range is requested, so the preview has them when it
    // appears. The fixed colour applies when the host supplies none.
    if (controller->setDragPreviewColor) {
        const std::optional<QColor> color = m_host.previewColor ? m_host.previewColor(task) : std::nullopt;
        controller->setDragPreviewColor(color.value_or(QColor(0xF4, 0x43, 0x36)));
    }
    if (controller->setDragPreviewFlag)
        controller->setDragPreviewFlag(task);
    const std::chrono::minutes length = m_host.defaultDuration ? m_host.defaultDuration(task) : 60min;
    const QDateTime end = isAllDay ? D : D.addSecs(qint64(length.count()) * 60);
    if (!P || !controller->setDragPreviewRange)
        return;
    std::weak_ptr<bool> alive = m_alive;
    // Kind and end are captured by value, so the popup creates what the preview showed even if the
    // settings change in between.
    controller->setDragPreviewRange(D, end, isAllDay, *P, [this, alive, O, D, end, isAllDay, task](const QRectF &R) {
        if (alive.lock() && m_host.showPaneCreatePopup)
            m_host.showPaneCreatePopup(O, D, end, isAllDay, !task, R, CalendarTaskEditSourceType::doubleClick);
    });
}

} // namespace quorin::calendar_view
