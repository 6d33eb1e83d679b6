/*
 * Holds what a calendar view shows and keeps it in step with its data source and controller. The
 * source's objects become m_allItems, the view and its dates cut these down to m_visibleItems, and
 * layoutItems turns those into all-day and timed placements. Until timeZoneDatabaseLoaded runs,
 * dates and view are tracked but no items are built. setView and onVisibleDatesChanged store their
 * changes before updating the controller, because its notification comes back here and should find
 * nothing left to change. The data source and the controller must outlive this object.
 */
#include "app/features/calendar/engine/core/calendar_view_state.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"
#include "app/features/calendar/engine/core/visible_items.h"

namespace quorin::calendar_engine {

namespace {

bool sameMinute(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    return isSameDateTimeToMinute(a, b);
}

} // namespace

// moveToDisplayDate compares only the dates of these limits, so any time on the last day is still
// inside.
QDateTime CalendarViewState::minDate() { return QDateTime(QDate(1, 1, 1), QTime(0, 0)); }
QDateTime CalendarViewState::maxDate() { return QDateTime(QDate(9999, 12, 31), QTime(0, 0)); }

CalendarViewState::CalendarViewState(CalendarViewConfig config, EngineDataSource &dataSource,
                                     CalendarViewController &controller, CalendarViewHost host)
    : m_config(std::move(config))
    , m_dataSource(&dataSource)
    , m_controller(&controller)
    , m_host(std::move(host))
    , m_view(m_config.view)
{
    m_viewZone = isKnownViewZone(m_config.timeZone) ? m_config.timeZone : std::nullopt;
    // A date the controller already holds wins over the configured one; the selected date and the
    // view follow the same rule below.
    m_currentDate = clampDate(minDate(), maxDate(), controller.displayDate().value_or(m_config.initialDisplayDate));
    CalendarViewController::Change change;
    change.selectedDate = controller.selectedDate() ? controller.selectedDate() : m_config.initialSelectedDate;
    change.displayDate = m_currentDate;
    change.view = controller.view().value_or(m_config.view);
    // The controller is filled in before this object listens to it, so its own update does not
    // come back during construction.
    controller.update(change);
    m_selectedDate = controller.selectedDate();
    m_displayDateSeen = controller.displayDate().value_or(m_currentDate);
    m_view = controller.view().value_or(m_config.view);
    m_agendaDate = controller.agendaDate();
    updateVisibleDates();
    m_dataSourceListener = m_dataSource->listeners.add(
        [this](CalendarDataSourceAction action, const QList<QVariant> &objects) { onDataSourceChanged(action, objects); });
    m_controllerListener =
        m_controller->propertyListeners.add([this](const QString &reason) { onControllerPropertyChanged(reason); });
    // The callback runs inside the constructor here, so it must not rely on its owner already
    // holding the finished object.
    if (m_view == CalendarView::month)
        notifyViewChanged();
    resetAgendaState();
}

CalendarViewState::~CalendarViewState()
{
    *m_alive = false;
    m_dataSource->listeners.remove(m_dataSourceListener);
    m_controller->propertyListeners.remove(m_controllerListener);
}

void CalendarViewState::timeZoneDatabaseLoaded()
{
    // Set before the rebuild, because updateVisibleRange does nothing while it is false.
    m_timeZoneLoaded = true;
    rebuildCalendarItems();
    if (m_host.requestRebuild)
        m_host.requestRebuild();
}

void CalendarViewState::setView(CalendarView view)
{
    if (view == m_view)
        return;
    const CalendarView previous = m_view;
    m_config.view = view;
    // Stored before the controller is updated at the end, so that onControllerPropertyChanged sees
    // an unchanged view and does not carry out the switch a second time.
    m_view = view;
    ViewSwitchDates dates;
    dates.controllerDisplayDate = m_controller->displayDate();
    // These are still the old view's date and visible dates; displayDateForViewSwitch needs them
    // to choose where the new view opens.
    dates.currentDate = m_currentDate;
    dates.selectedDate = m_selectedDate;
    dates.visibleDates = m_visibleDates;
    dates.today = QDate::currentDate();
    m_currentDate = clampDate(minDate(), maxDate(), displayDateForViewSwitch(previous, dates));
    // The pager builds its pages for the new view from these.
    updateVisibleDates();
    // Two views can show the same dates, in which case updateVisibleDates returns early, yet the
    // item range and the layout also depend on the view.
    updateVisibleRange();
    if (view == CalendarView::month) {
        notifyViewChanged();
        resetAgendaState();
    }
    m_controller->update({.selectedDate = m_selectedDate, .displayDate = m_currentDate, .view = view});
}

void CalendarViewState::setController(CalendarViewController &controller)
{
    if (&controller == m_controller)
        return;
    m_controller->propertyListeners.remove(m_controllerListener);
    m_controller = &controller;
    m_selectedDate = controller.selectedDate();
    m_displayDateSeen = controller.displayDate().value_or(m_currentDate);
    const CalendarView view = controller.view().value_or(m_view);
    if (view != m_view) {
        m_view = view;
        m_config.view = view;
        updateVisibleDates();
        updateVisibleRange();
    }
    // Fills in a date or view the new controller lacks. The listener is added only afterwards, so
    // this update is not handled as an outside change.
    controller.update({.selectedDate = m_selectedDate, .displayDate = m_displayDateSeen, .view = m_view});
    m_controllerListener =
        controller.propertyListeners.add([this](const QString &reason) { onControllerPropertyChanged(reason); });
}

void CalendarViewState::setDataSource(EngineDataSource &dataSource)
{
    if (&dataSource == m_dataSource)
        return;
    m_dataSource->listeners.remove(m_dataSourceListener);
    m_dataSource = &dataSource;
    m_dataSourceListener = dataSource.listeners.add(
        [this](CalendarDataSourceAction action, const QList<QVariant> &objects) { onDataSourceChanged(action, objects); });
    // Before the zone rules are ready there are no items to build.
    if (m_timeZoneLoaded)
        rebuildCalendarItems();
}

void CalendarViewState::setTimeZone(const std::optional<QString> &timeZone)
{
    if (timeZone == m_config.timeZone)
        return;
    // The name is kept as given even if it is unknown and m_viewZone stays empty, so giving it
    // again returns at the test above.
    m_config.timeZone = timeZone;
    m_viewZone = isKnownViewZone(timeZone) ? timeZone : std::nullopt;
    updateVisibleRange();
}

bool CalendarViewState::monthOrTimeline() const { return m_view == CalendarView::month || isTimelineView(m_view); }

void CalendarViewState::notifyViewChanged()
{
    if (m_config.onViewChanged)
        m_config.onViewChanged();
}

// Restarts the agenda around the agenda date if there is one, else around the last display date
// seen, held within the limits.
void CalendarViewState::resetAgendaState()
{
    AgendaList::Inputs inputs;
    inputs.anchor = m_agendaDate ? m_agendaDate->date() : clampDate(minDate(), maxDate(), m_displayDateSeen).date();
    inputs.displayDate = m_displayDateSeen.date();
    inputs.today = QDate::currentDate();
    inputs.firstDayOfWeek = m_config.firstDayOfWeek;
    inputs.minDate = minDate().date();
    inputs.maxDate = maxDate().date();
    inputs.order = m_config.itemOrder;
    // The agenda asks for items when it needs them, so it sees the items of that moment. Each
    // query gets its own copy of the list, which keeps m_allItems out of reach of changes made
    // during the query. The two queries differ only in their last argument.
    inputs.itemsOf = [this](QDate first, QDate last) {
        QList<CalendarItem> items = m_allItems;
        return visibleItemsInRange(first, last, items, m_viewZone, false, false);
    };
    inputs.splitItemsOf = [this](QDate first, QDate last) {
        QList<CalendarItem> items = m_allItems;
        return visibleItemsInRange(first, last, items, m_viewZone, false, true);
    };
    m_agenda.reset(std::move(inputs));
}

void CalendarViewState::onAgendaScrolled(double offset)
{
    if (m_view != CalendarView::month && m_view != CalendarView::schedule)
        return;
    const std::optional<AgendaList::Place> place = m_agenda.placeAt(offset);
    if (!place)
        return;
    // Only the date follows the scrolling; the time of day is kept. The controller is not told,
    // and when it later reports this same date, moveToDisplayDate leaves the agenda where it is.
    m_currentDate = QDateTime(place->currentDate, m_currentDate.time());
    if (place->agendaDate && m_config.onAgendaDateChanged)
        m_config.onAgendaDateChanged(*place->agendaDate);
}

void CalendarViewState::updateVisibleDates()
{
    const QList<QDateTime> dates = visibleDatesOf(m_view, m_currentDate.date(), m_config.firstDayOfWeek);
    // Equal dates end here without a new layout, so a caller that changed something else must call
    // updateVisibleRange itself.
    if (dates == m_visibleDates)
        return;
    m_visibleDates = dates;
    // Whatever moved the dates (a page move, a date picked elsewhere), the items follow them.
    updateVisibleRange();
}

void CalendarViewState::rebuildCalendarItems()
{
    m_allItems = buildCalendarItems(*m_dataSource, m_viewZone);
    updateVisibleRange();
}

void CalendarViewState::updateVisibleRange()
{
    // The schedule view takes its items from the agenda's queries and keeps no visible range.
    if (!m_timeZoneLoaded || m_view == CalendarView::schedule || m_visibleDates.isEmpty())
        return;
    const DateRange range = paddedRange(m_view, m_visibleDates);
    m_visibleItems = visibleItemsInRange(range.first, range.last, m_allItems, m_viewZone, monthOrTimeline());
    layoutItems();
}

void CalendarViewState::layoutItems()
{
    // The previous placements go in so that items which are still present keep the rectangles the
    // views drew them with.
    const AllDayLayout allDay =
        layoutAllDayItems(m_visibleItems, m_visibleDates, m_view == CalendarView::month, m_allDayPlacements,
                          m_config.itemOrder ? m_config.itemOrder : ItemOrder(compareByDaysSpanned));
    m_allDayPlacements = allDay.placements;
    m_allDayPanelHeight = allDay.panelHeight;
    m_timedPlacements = timedItemPlacements(m_visibleItems, m_view == CalendarView::month, m_timedPlacements);
}

void CalendarViewState::onDataSourceChanged(CalendarDataSourceAction action, const QList<QVariant> &objects)
{
    // Nothing is lost by ignoring this: timeZoneDatabaseLoaded builds all items from the source
    // anyway.
    if (!m_timeZoneLoaded)
        return;
    // Changed alongside m_allItems so that most views need no new search of all items; the month
    // view discards it and recomputes after the frame.
    QList<CalendarItem> visible = m_visibleItems;
    switch (action) {
    case CalendarDataSourceAction::add: {
        QList<CalendarItem> added = buildCalendarItems(*m_dataSource, m_viewZone, objects);
        // Only the added items are checked against the visible dates; those already visible stay
        // as they are.
        if (m_view != CalendarView::schedule && !m_visibleDates.isEmpty())
            visible += visibleItemsInRange(m_visibleDates.first().date(), m_visibleDates.last().date(), added,
                                           m_viewZone, monthOrTimeline());
        m_allItems += added;
        break;
    }
    case CalendarDataSourceAction::remove: {
        // Items are matched by their source object, not by id, so each item that carries a removed
        // object goes.
        auto fromObjects = [&objects](const CalendarItem &item) { return objects.contains(item.data); };
        m_allItems.removeIf(fromObjects);
        visible.removeIf(fromObjects);
        break;
    }
    case CalendarDataSourceAction::reset:
        rebuildCalendarItems();
        if (m_host.requestRebuild)
            m_host.requestRebuild();
        // The rebuild has already laid everything out, so nothing is left for after the frame.
        return;
    }
    // Captured by value, so the flag can still be read once this object is gone.
    const std::shared_ptr<bool> alive = m_alive;
    // The month view puts off the layout as well and keeps its old items until then. The other
    // views lay out at once and only the rebuild request waits. afterFrame is called untested, so
    // the host has to supply it, while requestRebuild may be empty.
    if (m_view == CalendarView::month) {
        m_host.afterFrame([this, alive] {
            if (!*alive)
                return;
            updateVisibleRange();
            if (m_host.requestRebuild)
                m_host.requestRebuild();
            notifyViewChanged();
        });
        return;
    }
    m_visibleItems = visible;
    layoutItems();
    m_host.afterFrame([this, alive] {
        if (*alive && m_host.requestRebuild)
            m_host.requestRebuild();
    });
}

void CalendarViewState::onControllerPropertyChanged(const QString &reason)
{
    // Differences below a minute are ignored, so an echo of a stored date changes nothing.
    if (!sameMinute(m_controller->selectedDate(), m_selectedDate))
        m_selectedDate = m_controller->selectedDate();
    if (!sameMinute(m_controller->agendaDate(), m_agendaDate))
        m_agendaDate = m_controller->agendaDate();
    const CalendarView view = m_controller->view().value_or(m_view);
    if (view == m_view) {
        if (m_controller->displayDate())
            moveToDisplayDate(*m_controller->displayDate());
    } else {
        m_view = view;
        // Set before onVisibleDatesChanged is called below. Both dates in the contents then equal
        // the stored ones, its controller update carries no values, and no further notification
        // follows.
        m_currentDate = m_controller->displayDate().value_or(m_currentDate);
        if (m_view == CalendarView::schedule) {
            // The agenda gets the selected date as its display date when there is one, though an
            // agenda date still takes precedence as its anchor.
            m_displayDateSeen = m_controller->selectedDate().value_or(m_displayDateSeen);
            notifyViewChanged();
            resetAgendaState();
        }
        CalendarViewContents contents;
        contents.currentDate = m_currentDate;
        contents.visibleDates = buildVisibleDates(m_currentDate.date(), nonWorkingDaysOf(m_view),
                                                  m_config.firstDayOfWeek, daysInView(m_view));
        contents.selectedDate = m_selectedDate;
        onVisibleDatesChanged(contents);
    }
    // A move recomputes the items after the frame even if the visible dates stayed the same. Other
    // reasons only ask for a rebuild.
    if (reason == QLatin1String("move")) {
        const std::shared_ptr<bool> alive = m_alive;
        m_host.afterFrame([this, alive] {
            if (!*alive)
                return;
            updateVisibleRange();
            if (m_host.requestRebuild)
                m_host.requestRebuild();
            if (m_view == CalendarView::month)
                notifyViewChanged();
        });
    } else if (m_host.requestRebuild) {
        m_host.requestRebuild();
    }
}

void CalendarViewState::moveToDisplayDate(const QDateTime &d)
{
    // Outside the limits the controller is answered with the limit, which comes back here.
    if (d.date() < minDate().date()) {
        m_controller->update({.displayDate = minDate()});
        return;
    }
    if (d.date() > maxDate().date()) {
        m_controller->update({.displayDate = maxDate()});
        return;
    }
    if (m_view == CalendarView::schedule) {
        // Only a new date restarts the agenda; the same date at another time keeps its scroll
        // position.
        if (d.date() != m_currentDate.date()) {
            m_displayDateSeen = d;
            m_currentDate = d;
            updateVisibleDates();
            resetAgendaState();
        } else {
            m_currentDate = d;
        }
        return;
    }
    if (m_view == CalendarView::month && !m_visibleDates.isEmpty()) {
        // The middle date tells which month the grid stands for, since its edges belong to the
        // neighbours. With 42 dates from 29 June, index 21 is 20 July, so 30 June is visible but
        // does not count as shown and moves the grid to June.
        const QDate middle = m_visibleDates.at(m_visibleDates.size() / 2).date();
        const bool shown = d.date() >= m_visibleDates.first().date() && d.date() <= m_visibleDates.last().date() &&
                           d.date().month() == middle.month() && d.date().year() == middle.year();
        if (d.date() == m_currentDate.date() || shown) {
            m_currentDate = d;
            return;
        }
    }
    m_currentDate = d;
    updateVisibleDates();
}

void CalendarViewState::onVisibleDatesChanged(CalendarViewContents contents)
{
    std::optional<QDateTime> newDisplayDate;
    // newDisplayDate stays empty unless the date changes, and likewise newSelectedDate below, so
    // the controller is told only of real differences.
    if (contents.currentDate && contents.currentDate->date() != m_currentDate.date()) {
        m_currentDate = clampDate(minDate(), maxDate(), *contents.currentDate);
        contents.currentDate = m_currentDate;
        newDisplayDate = m_currentDate;
    }
    if (contents.visibleDates != m_visibleDates) {
        m_visibleDates = contents.visibleDates;
        // Runs before the callback so that a handler reading this state finds the items of the new
        // dates.
        updateVisibleRange();
        notifyViewChanged();
    }
    std::optional<QDateTime> newSelectedDate;
    if (!sameMinute(contents.selectedDate, m_selectedDate)) {
        m_selectedDate = contents.selectedDate;
        newSelectedDate = contents.selectedDate;
    }
    m_controller->update({.selectedDate = newSelectedDate, .displayDate = newDisplayDate});
}

} // namespace quorin::calendar_engine
