#pragma once

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager_layout.h"
#include "app/features/calendar/engine/views/pager_scroll_group.h"
#include "app/features/calendar/engine/views/time_ruler_column.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace quorin::calendar_engine {

// What the pager and the calendar state exchange: the state's dates and items.
struct PagerContents {
    std::optional<QDateTime> currentDate;
    QList<QDateTime> visibleDates;
    std::optional<QDateTime> selectedDate;
    QList<CalendarItem> visibleItems;
    QList<CalendarItem> allItems;
    double allDayPanelHeight = 0;
    QList<ItemPlacement> allDayPlacements;
    QList<ItemPlacement> timedPlacements;
};

// The first date of the page after (before) the one that starts at `date`: `days` on (a
// whole week for work weeks, the next month for month grids, one day in schedule).
QDate nextViewStartDate(CalendarView view, QDate date, int days);
QDate previousViewStartDate(CalendarView view, QDate date, int days);
// Whether the following (preceding) dates lie within the limits; right to left, each
// answers with the other's rule.
bool canMoveToNextView(CalendarView view, QDate minDate, QDate maxDate, const QList<QDateTime> &visibleDates,
                       bool rightToLeft);
bool canMoveToPreviousView(CalendarView view, QDate minDate, QDate maxDate, const QList<QDateTime> &visibleDates,
                           bool rightToLeft);

struct CalendarPagerConfig {
    CalendarView view = CalendarView::week;
    int firstDayOfWeek = 7;
    QDateTime minDate{QDate(1, 1, 1), QTime(0, 0)};
    QDateTime maxDate{QDate(9999, 12, 31), QTime(0, 0)};
    TimeSlotSettings timeSlots;
    double viewHeaderHeight = -1;
    bool showViewHeader = true;
    // The first scroll to the display time stops half an hour before its hour (day-like
    // views only).
    bool openAnHourEarlier = false;
    bool allowDragAndDrop = true;
    bool rightToLeft = false;
    QString locale = QStringLiteral("en_US");
    // Resolved: every value set.
    CalendarThemeData theme;
    QString monthDayFormat = QStringLiteral("E");
    QColor cellBorderColor;
    QColor todayHighlightColor;
    bool isMobilePlatform = false;
    std::optional<QString> timeZone;
    std::optional<QString> secondaryTimeZone;
    MonthCellPainter monthCellPainter;
    ItemTilePainter itemTilePainter;
    MoreItemsPainter moreItemsPainter;
    MonthViewSettings monthSettings;
    ItemSortFactsOf sortFacts;
    const EngineDataSource *dataSource = nullptr;
    CalendarPageContentFactory contentFactory;
    TimeRulerPainter rulerPainter;
    // The time the pages' current-time line shows; none reads the system clock.
    std::function<QDateTime()> clock;
};

// Subscribes `onChange` to the loading flags of the calendars, events and tasks the pages
// show; the subscription lasts as long as the handle it returns.
using LoadingFlagsWatch = std::function<std::shared_ptr<void>(std::function<void()> onChange)>;

// What the pager needs of the calendar state and the toolkit.
struct CalendarPagerHooks {
    std::function<void(PagerContents &)> readCalendarState;
    std::function<void(const PagerContents &)> writeCalendarState;
    // Runs a step once the current frame has been drawn.
    std::function<void(std::function<void()>)> afterFrame;
    // Closes the calendar's date popup (on page scrolls).
    std::function<void()> closePicker;
    // Stores whether the all-day area is expanded.
    std::function<void(bool)> storeAllDayExpanded;
    // Each page builds again whenever one of the flags changes.
    LoadingFlagsWatch watchLoadingFlags;
};

// The drag preview that the screens drive through the controller, and the record of an
// item dragged in from another pane.
struct DragPreviewRecord {
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    bool isAllDay = false;
    QColor color;
    std::optional<QString> title;
    bool isTask = false;
    QPointF position;
};

// The calendar body: three pages of previous, current and next dates side by side, with
// the time-ruler column at the left edge and one overlay for previews above them. The
// pages never change order: the shown one is named by the current index, and a move
// advances the index and gives the slot that fell behind the dates beyond the new page.
class CalendarPager : public QWidget {
public:
    CalendarPager(CalendarPagerConfig config, CalendarPagerHooks hooks, CalendarViewController &controller,
                  bool allDayExpanded, QWidget *parent = nullptr);
    ~CalendarPager() override;

    // A new configuration: a new view starts afresh at index 1; new time-slot sizes keep
    // the time at the top; new limits, week start or direction recompute the dates. The
    // pages take it at once, or at the next refresh() when `refreshPages` is false.
    void setConfig(const CalendarPagerConfig &config, bool refreshPages = true);
    const CalendarPagerConfig &config() const { return m_config; }
    // The calendar state changed: follows the controller's display and selected dates and
    // gives the pages their dates and items.
    void refresh();

    // Shows the right-hand or left-hand neighbour; refused past the limits.
    void navigateRight();
    void navigateLeft(bool scrollToEnd = false);
    // The following and preceding dates, whatever the direction.
    void forward();
    void backward();
    void showNeighbourDates(bool next, std::optional<int> days = std::nullopt);
    void updatePageDates();
    void toggleAllDayExpansion(bool currentExpanded);
    void syncPageScrollOffsets();
    // `opening`: the pager's first scroll, which may stop before the display time.
    void scheduleScrollToDisplayTime(bool opening = false);

    int currentIndex() const { return m_currentIndex; }
    const QList<QDateTime> &slotDates(int slot) const { return m_slotDates.at(slot); }
    const QList<QDateTime> &currentVisibleDates() const { return m_currentVisibleDates; }
    double dragOffset() const { return m_dragOffset; }
    // Slides the pages by `offset` (a swipe or a wheel step in progress); 0 at rest.
    void setDragOffset(double offset);
    // The calendar state's contents, and the selected date written back to it.
    PagerContents stateContents() const { return readContents(); }
    void publishSelectedDate(const std::optional<QDateTime> &date);
    // A page move runs (its animation, or an offset not yet back at 0).
    bool isMoving() const;
    CalendarPageWidget *page(int slot) const { return m_pages.at(slot); }
    CalendarPageWidget *currentPage() const { return m_pages.at(m_currentIndex); }
    // Absent in month.
    TimeRulerColumn *rulerColumn() const { return m_ruler; }
    QWidget *overlay() const { return m_overlay; }
    LinkedScrollController &rulerScroll() { return *m_rulerScroll; }
    const PagerLayoutBox &layoutBox() const { return m_box; }
    double timeLabelWidth() const;
    double viewHeaderHeight() const;

    // Queries and records of the controller's slots.
    std::optional<QDateTime> firstVisibleDateTime() const;
    std::optional<double> centerScrollFraction() const;
    void scrollToFraction(double fraction);
    DragPreviewRecord &dragPreview() { return m_dragPreview; }
    DragPreviewRecord &externalDrag() { return m_externalDrag; }
    std::optional<int> defaultDragMinutes;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CalendarPageConfig pageConfig() const;
    PagerContents readContents() const;
    void writeContents();
    void startMove(bool right, bool scrollToEnd);
    void finishMove(bool right);
    void updatePageSelection();
    void updatePageItems();
    void refreshNeighbourDates(bool right);
    void positionTimelineNeighbours(bool scrollPrecedingToEnd);
    void collapseLeavingPage();
    void refreshPages();
    void placePages();
    void updateRuler();
    bool rightHoldsFollowing() const { return !m_config.rightToLeft; }

    CalendarPagerConfig m_config;
    CalendarPagerHooks m_hooks;
    CalendarViewController &m_controller;
    std::shared_ptr<LinkedScrollGroup> m_scrollGroup = std::make_shared<LinkedScrollGroup>();
    std::unique_ptr<LinkedScrollController> m_rulerScroll;
    std::array<CalendarPageWidget *, 3> m_pages{};
    // Released before the pages go, so that no change reaches a page that has left.
    std::array<std::shared_ptr<void>, 3> m_loadingWatches;
    std::array<QList<QDateTime>, 3> m_slotDates;
    QList<QDateTime> m_currentVisibleDates;
    PagerContents m_contents;
    int m_currentIndex = 1;
    double m_dragOffset = 0;
    PagerLayoutBox m_box;
    QVariantAnimation *m_pageAnimation = nullptr;
    bool m_movingRight = true;
    TimeRulerColumn *m_ruler = nullptr;
    QWidget *m_overlay = nullptr;
    DragPreviewRecord m_dragPreview;
    DragPreviewRecord m_externalDrag;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_engine
