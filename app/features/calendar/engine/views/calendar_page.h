#pragma once

#include "app/features/calendar/engine/views/calendar_page_content.h"
#include "app/features/calendar/engine/views/pager_scroll_group.h"
#include "app/features/calendar/engine/views/position_mapping.h"
#include "app/features/calendar/engine/views/slot_hosts.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace quorin::calendar_engine {

// The height of the all-day area until it is expanded.
inline constexpr double kAllDayCollapsedLimit = 84;

// The width of the pager's time-ruler column: 0 in month, timelineMonth and schedule,
// else the setting, or for -1 50 in the day-like views and 30 in the timelines.
double timeLabelWidthOf(CalendarView view, double rulerSizeSetting);
// Time slots per day: 1 in timelineMonth, else a day divided by the slot's minutes.
int slotsPerDayOf(CalendarView view, const TimeSlotSettings &settings);

// What every page of a pager shares.
struct CalendarPageConfig {
    CalendarView view = CalendarView::week;
    TimeSlotSettings timeSlots;
    double viewHeaderHeightSetting = -1;
    bool showViewHeader = true;
    bool rightToLeft = false;
    QString locale;
    // Resolved: every value set.
    CalendarThemeData theme;
    QString monthDayFormat = QStringLiteral("E");
    QColor cellBorderColor;
    QColor todayHighlightColor;
    MonthCellPainter monthCellPainter;
    // The screens' tiles and month regions of hidden items; none draws the engine's own.
    ItemTilePainter itemTilePainter;
    MoreItemsPainter moreItemsPainter;
    MonthViewSettings monthSettings;
    std::optional<QDateTime> minDate;
    std::optional<QDateTime> maxDate;
    bool isMobilePlatform = false;
    // The order of items that start together (the app's facts about its objects).
    ItemSortFactsOf sortFacts;
    const EngineDataSource *dataSource = nullptr;
    // Makes what the page draws; none gives the engine's own view of the page.
    CalendarPageContentFactory contentFactory;
    // The time the current-time line shows; none reads the system clock.
    std::function<QDateTime()> clock;
};

// One page of the pager: one painting widget that shows the view header, the all-day
// area and the time slots (or the month cells, or the timeline) of its dates, scrolled
// along the time axis with the other pages and the ruler. What it draws comes from its
// CalendarPageContent.
class CalendarPageWidget : public QWidget {
public:
    CalendarPageWidget(const CalendarPageConfig &config, std::shared_ptr<LinkedScrollGroup> scrollGroup,
                       bool allDayExpanded, QWidget *parent = nullptr);
    ~CalendarPageWidget() override;

    // A new configuration for the same page: its dates, items and scroll position stay.
    // Returns whether the page should be scrolled to the display time (a change of view
    // into or out of the time axis).
    bool setConfig(const CalendarPageConfig &config);
    const CalendarPageConfig &config() const { return m_config; }

    void setDates(const QList<QDateTime> &dates);
    const QList<QDateTime> &dates() const { return m_dates; }
    // None: the page shows bare slots.
    void setItems(const std::optional<QList<CalendarItem>> &items);
    const std::optional<QList<CalendarItem>> &items() const { return m_items; }
    void setCurrent(bool current) { m_current = current; }
    bool isCurrent() const { return m_current; }
    // The all-day content height of the shown range (before the 84-pixel limit).
    void setAllDayContentHeight(double height);
    // The all-day rows of the shown range, as the calendar state gave them.
    void setAllDayPlacements(const QList<ItemPlacement> &placements);
    // The dates of the pager's current page (this page's own when it is the current one).
    void setCurrentPageDates(const QList<QDateTime> &dates);
    // The pager's offset while its pages move, 0 at rest.
    void setSwipeOffset(double offset);
    double swipeOffset() const { return m_swipeOffset; }
    // What the pointer is over: a tile's hover key, or a point of the header or the
    // all-day area (in those bands' coordinates).
    void setHover(const std::optional<QString> &tileKey, const std::optional<QPointF> &header,
                  const std::optional<QPointF> &allDay);
    // The extent of one time slot (height in day-like views, width in timelines), fitted
    // to the page where the settings ask for it.
    double slotExtent() const;

    // Selection as the page keeps it; the repaint flag flips on every reset.
    void setSelectedDate(const std::optional<QDateTime> &date);
    const std::optional<QDateTime> &selectedDate() const { return m_selectedDate; }
    void setSelectedItem(const std::optional<CalendarItem> &item) { m_selectedItem = item; }
    const std::optional<CalendarItem> &selectedItem() const { return m_selectedItem; }
    void flipSelectionRepaint();
    bool selectionRepaintFlag() const { return m_selectionRepaint; }

    // The all-day area: collapsed to 84 pixels or expanded to its content, moving over
    // 100 ms when animated.
    bool isAllDayExpanded() const { return m_allDayExpanded; }
    void setAllDayExpanded(bool expanded, bool animate);
    double allDayExpansion() const { return m_expansion; }
    double shownAllDayHeight() const;
    double collapsedAllDayHeight() const;
    double allDayOverflow() const;
    // Called whenever the expansion value moves.
    std::function<void()> onAllDayExpansionChanged;
    // A +N marker of the all-day area was tapped.
    std::function<void()> onToggleAllDay;

    // The time axis (absent in month).
    LinkedScrollController *scrollController() const { return m_scroll.get(); }
    double timeAxisOffset() const { return m_scroll ? m_scroll->offset() : 0; }
    double maxScrollExtent() const;
    // The offset at which `d` lies on the time axis, or -1 when d is not on the page.
    double displayTimeOffset(const QDateTime &d) const;
    // Jumps to `d`'s time (no further than the axis goes); nothing outside the page. While
    // the axis cannot reach it yet (the page not at its size, all-day rows still to come),
    // the page goes on towards it as its range grows, until the axis is moved otherwise.
    void scrollToTime(const QDateTime &d);
    // The time shown at the top of the time axis now.
    std::optional<QDateTime> topTime() const;
    // The offset of a time on the axis, held within what the page can scroll.
    double timeScrollOffset(const QDateTime &d) const;

    CalendarPageGeometry pageGeometry() const;
    QDateTime now() const;
    // Lays out and paints again as it stands: what its content reads outside the page
    // changed.
    void rebuild() { relayout(); }
    CalendarPageContent &content() { return *m_content; }
    const MonthCellsHost &monthCells() const { return m_monthCells; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void scheduleMinuteTick();
    // A new minute: the current-time marker moves, the page lays out again only on a new day.
    void moveClock();
    void ensureScrollController();
    void updateScrollDimensions();
    // `d`'s place on the time axis, not held within it; -1 off the page.
    double unboundedTimeOffset(const QDateTime &d) const;
    // A move of the time axis by the page itself, which keeps what it was asked to reach.
    void moveTimeAxis(double offset);
    void relayout();

    CalendarPageConfig m_config;
    std::shared_ptr<LinkedScrollGroup> m_group;
    std::unique_ptr<LinkedScrollController> m_scroll;
    // The time asked for by scrollToTime that the axis could not reach yet.
    std::optional<QDateTime> m_wantedTime;
    bool m_movingAxis = false;
    std::unique_ptr<CalendarPageContent> m_content;
    MonthCellsHost m_monthCells;
    QList<QDateTime> m_dates;
    std::optional<QList<CalendarItem>> m_items;
    bool m_current = false;
    double m_allDayContentHeight = 0;
    QList<ItemPlacement> m_allDayPlacements;
    QList<QDateTime> m_currentPageDates;
    double m_swipeOffset = 0;
    std::optional<QString> m_hoverKey;
    std::optional<QPointF> m_headerHover;
    std::optional<QPointF> m_allDayHover;
    quint64 m_configVersion = 0;
    QTimer *m_minuteTick = nullptr;
    std::optional<QDateTime> m_selectedDate;
    std::optional<CalendarItem> m_selectedItem;
    bool m_selectionRepaint = false;
    bool m_allDayExpanded = true;
    double m_expansion = 1;
    QVariantAnimation *m_expandAnimation = nullptr;
};

} // namespace quorin::calendar_engine
