#pragma once

#include "app/features/calendar/engine/core/agenda_list.h"
#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/visible_dates.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

struct CalendarViewConfig {
    CalendarView view = CalendarView::week;
    int firstDayOfWeek = 7;
    QDateTime initialDisplayDate;
    std::optional<QDateTime> initialSelectedDate;
    std::optional<QString> timeZone;
    // The visible dates changed.
    std::function<void()> onViewChanged;
    // The agenda list was scrolled to another day.
    std::function<void(QDate)> onAgendaDateChanged;
    // How one day column of the all-day panel and one agenda day order their items.
    ItemOrder itemOrder = compareByDaysSpanned;
};

// What the state needs of the toolkit that shows it.
struct CalendarViewHost {
    // Runs a step once the current frame has been drawn, in the order given.
    std::function<void(std::function<void()>)> afterFrame;
    // Builds the view again.
    std::function<void()> requestRebuild;
};

// The contents exchanged with the pager on a change of page.
struct CalendarViewContents {
    std::optional<QDateTime> currentDate;
    QList<QDateTime> visibleDates;
    std::optional<QDateTime> selectedDate;
};

// Everything a calendar view shows that changes while it is shown, without the screen:
// the view, the display and selected dates, the visible dates, the items built from the
// data source and the layout of the all-day panel. It follows the controller and the data
// source through listeners it removes again when it goes.
class CalendarViewState {
public:
    CalendarViewState(CalendarViewConfig config, EngineDataSource &dataSource, CalendarViewController &controller,
                      CalendarViewHost host);
    ~CalendarViewState();
    CalendarViewState(const CalendarViewState &) = delete;
    CalendarViewState &operator=(const CalendarViewState &) = delete;

    static QDateTime minDate();
    static QDateTime maxDate();

    // The zone rules are ready: items are built and the visible range computed. Until then
    // there are no items and data-source changes are ignored.
    void timeZoneDatabaseLoaded();
    // The screen shows another view: the display date is chosen for it, held within the
    // limits, and handed to the controller with the view.
    void setView(CalendarView view);
    // Items are converted again into the new zone; the item list is not rebuilt. A zone
    // the database does not know shows local times.
    void setTimeZone(const std::optional<QString> &timeZone);
    const std::optional<QString> &viewZone() const { return m_viewZone; }
    // The screen hands the view another controller: the state follows it from now on and
    // takes its selected date, display date and view (the current date stays).
    void setController(CalendarViewController &controller);
    // The screen hands the view another data source: the items are built from it.
    void setDataSource(EngineDataSource &dataSource);
    CalendarViewController &controller() const { return *m_controller; }
    EngineDataSource &dataSource() const { return *m_dataSource; }
    // The pager moved to another page.
    void onVisibleDatesChanged(CalendarViewContents contents);
    // The agenda list was scrolled to `offset` (month and schedule views).
    void onAgendaScrolled(double offset);
    // The agenda list's weeks; laying the list out again builds from them, so it keeps
    // its place until the view or its display week changes.
    AgendaList &agendaList() { return m_agenda; }

    bool isTimeZoneLoaded() const { return m_timeZoneLoaded; }
    CalendarView currentView() const { return m_view; }
    const QDateTime &currentDate() const { return m_currentDate; }
    const std::optional<QDateTime> &selectedDate() const { return m_selectedDate; }
    const QList<QDateTime> &visibleDates() const { return m_visibleDates; }
    const QList<CalendarItem> &allItems() const { return m_allItems; }
    const QList<CalendarItem> &visibleItems() const { return m_visibleItems; }
    const QList<ItemPlacement> &allDayPlacements() const { return m_allDayPlacements; }
    const QList<ItemPlacement> &timedPlacements() const { return m_timedPlacements; }
    double allDayPanelHeight() const { return m_allDayPanelHeight; }

private:
    void onDataSourceChanged(CalendarDataSourceAction action, const QList<QVariant> &objects);
    void onControllerPropertyChanged(const QString &reason);
    void moveToDisplayDate(const QDateTime &d);
    void updateVisibleDates();
    void updateVisibleRange();
    void rebuildCalendarItems();
    void layoutItems();
    void notifyViewChanged();
    void resetAgendaState();
    bool monthOrTimeline() const;

    CalendarViewConfig m_config;
    // The configured zone when conversions can use it; an unknown one shows local times.
    std::optional<QString> m_viewZone;
    EngineDataSource *m_dataSource;
    CalendarViewController *m_controller;
    CalendarViewHost m_host;
    bool m_timeZoneLoaded = false;
    CalendarView m_view;
    QDateTime m_currentDate;
    std::optional<QDateTime> m_selectedDate;
    std::optional<QDateTime> m_agendaDate;
    QDateTime m_displayDateSeen;
    QList<QDateTime> m_visibleDates;
    QList<CalendarItem> m_allItems;
    QList<CalendarItem> m_visibleItems;
    QList<ItemPlacement> m_allDayPlacements;
    QList<ItemPlacement> m_timedPlacements;
    double m_allDayPanelHeight = 0;
    AgendaList m_agenda;
    ListenerList<CalendarDataSourceAction, const QList<QVariant> &>::Handle m_dataSourceListener;
    ListenerList<const QString &>::Handle m_controllerListener;
    // Steps run after the frame may outlive the state.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_engine
