#pragma once

#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/core/calendar_view_state.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/interaction/interaction_config.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/view/widget/agenda_list_widget.h"
#include "app/features/calendar/engine/view/widget/frame_steps.h"
#include "app/features/calendar/engine/views/calendar_header.h"
#include "app/features/calendar/engine/views/item_order.h"
#include "app/features/calendar/engine/views/pager.h"

#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::calendar_engine {

class PagerInteraction;

// The view component's configuration, with the values a screen may leave out.
struct CalendarViewWidgetConfig {
    CalendarView view = CalendarView::week;
    int firstDayOfWeek = 7;
    QDateTime initialDisplayDate;
    std::optional<QDateTime> initialSelectedDate;
    QString key;
    bool showViewHeader = true;
    bool allowDragAndDrop = true;
    bool allowAppointmentResize = false;
    std::optional<QString> timeZone;
    MonthCellPainter monthCellBuilder;
    std::function<void(const CalendarTapInfo &)> onTap;
    std::function<void(const ViewChangedInfo &)> onViewChanged;
    std::function<void(QDate)> onAgendaDateChanged;
    MonthViewSettings monthViewSettings;
    ScheduleViewSettings scheduleViewSettings;
    ViewHeaderSettings viewHeaderSettings;
    QColor todayHighlightColor = QColor(0, 0, 0, 0);
    std::optional<PartialTextStyle> todayTextStyle;
    // In the month view, an agenda list of (height - 264) under the grid.
    std::optional<QSizeF> layoutSize;
    TimeSlotSettings timeSlotSettings;
    DragDropSettings dragDropSettings;
    double viewHeaderHeight = -1;
    int defaultDragDuration = 60;
    std::optional<QColor> cellBorderColor;
    std::optional<QString> secondaryTimeZone;
    std::function<void(const AppointmentDragStartInfo &)> onDragStart;
    std::function<void(const AppointmentDropInfo &)> onDrop;
    std::function<void(const ResizeStartInfo &)> onResizeStart;
    std::function<void(const ResizeEndInfo &)> onResizeEnd;
    std::function<void(const RangeSelectInfo &)> onRangeSelected;

    QString locale = QStringLiteral("en_US");
    // The stored all-day preference (absent counts as expanded) and how a toggle is kept.
    bool allDayPanelExpanded = true;
    std::function<void(bool)> storeAllDayPanelExpanded;
    // When the view is made, the day-like views stop their time axis half an hour before
    // the display time's hour instead of at the display time, so the hour before it (and
    // the current time when the display time is the next quarter hour) shows with its
    // label whole.
    bool openAnHourEarlier = false;
    // What the pages, the ruler and the agenda rows draw; none draws the engine's own.
    CalendarPageContentFactory pageContent;
    TimeRulerPainter rulerPainter;
    AgendaRowPainter agendaRowPainter;
    // The screens' tiles and month regions of hidden items, drawn in the pages in place of
    // the engine's own.
    ItemTilePainter itemTilePainter;
    MoreItemsPainter moreItemsPainter;
    // What the order of items in a day column reads of their source objects (none: the
    // order by start and length alone).
    ItemSortFactsOf sortFacts;
    // The time of the current-time line and of today's marks; none reads the system clock.
    std::function<QDateTime()> clock;
    // The loading flags of the calendar and task data; the pages build again on each
    // change. Subscribed once by each pager the component makes.
    LoadingFlagsWatch watchLoadingFlags;
};

// The calendar view the screens embed: the state of the shown view bound to the
// controller and the data source, composed into the (zero-tall) header, the pager of
// pages and, in the schedule view or under a month grid, the agenda list.
class CalendarViewWidget : public QWidget {
public:
    CalendarViewWidget(CalendarViewWidgetConfig config, EngineDataSource &dataSource,
                       CalendarViewController &controller, QWidget *parent = nullptr);
    ~CalendarViewWidget() override;

    // The screen built the component again with a new configuration.
    void setConfig(CalendarViewWidgetConfig config);
    // The screen built it again with another controller (bound from now on) or another
    // data source (the items are built from it).
    void setController(CalendarViewController &controller);
    void setDataSource(EngineDataSource &dataSource);
    const CalendarViewWidgetConfig &config() const { return m_config; }

    const CalendarViewState &state() const { return *m_state; }
    // The pager; none in the schedule view.
    CalendarPager *pager() const { return m_pager; }
    // The pointer handling of the pager's pages; none in the schedule view.
    PagerInteraction *interaction() const { return m_interaction; }
    // The agenda list; only in the schedule view and under a month grid with a layout size.
    AgendaListWidget *agendaList() const { return m_agenda; }
    CalendarHeaderWidget *header() const { return m_header; }
    // The resolved look the pages paint with.
    const CalendarThemeData &theme() const { return m_theme; }

    // Steps of the next frame run now (tests and callers that need the result at once).
    void runFrame() { m_frame->runFrame(); }
    bool headerToggle() const { return m_headerToggle; }
    void resetHeaderToggle() { m_headerToggle = false; }
    void onHeaderTap();
    // Width of the date column of the month view's agenda rows.
    double agendaDateColumnWidth() const;
    double viewAreaHeight() const;
    double agendaHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void requestRebuild();
    void rebuild();
    void compose();
    void resolveTheme();
    void bindController();
    CalendarPagerConfig pagerConfig() const;
    CalendarInteractionConfig interactionConfig();
    AgendaListInputs agendaInputs() const;
    bool agendaShown() const;

    void createPager();
    void onControllerChanged(const QString &reason);

    CalendarViewWidgetConfig m_config;
    EngineDataSource *m_dataSource;
    CalendarViewController *m_controller;
    FrameSteps *m_frame = nullptr;
    std::unique_ptr<CalendarViewState> m_state;
    CalendarThemeData m_theme;
    CalendarHeaderWidget *m_header = nullptr;
    CalendarPager *m_pager = nullptr;
    PagerInteraction *m_interaction = nullptr;
    AgendaListWidget *m_agenda = nullptr;
    bool m_headerToggle = false;
    bool m_allDayExpanded = true;
    ListenerList<const QString &>::Handle m_controllerListener;
    std::optional<CalendarView> m_viewSeen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_engine
