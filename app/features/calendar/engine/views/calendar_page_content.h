#pragma once

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/item_order.h"
#include "app/features/calendar/engine/views/page_delegates.h"
#include "app/features/calendar/engine/views/semantics_entry.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace quorin::calendar_engine {

class EngineDataSource;

// Where everything of one page lies, in the page's own coordinates (logical pixels; the
// page's left edge is right of the pager's time-ruler column). Rebuilt by the page
// whenever its size, dates, items, scroll offset or all-day area change.
struct CalendarPageGeometry {
    CalendarView view = CalendarView::week;
    QList<QDateTime> dates;
    QSizeF size;
    // The band of day names and dates at the top; 0 when the page shows none.
    double viewHeaderHeight = 0;
    // The all-day area below the header as it is shown now (day-like views only).
    double allDayHeight = 0;
    // Timelines: the band of hour labels below the header.
    double timeRulerHeight = 0;
    // One time slot: its height in the day-like views, its width in the timelines.
    double slotExtent = 40;
    int slotsPerDay = 24;
    int minutesPerSlot = 60;
    // How far the time axis is scrolled (vertical in day-like views, horizontal in
    // timelines; 0 in month).
    double timeAxisOffset = 0;
    bool rightToLeft = false;
    QDate today;
    std::optional<QDateTime> selectedDate;
    // The items this page shows; the neighbours of the current page show none.
    QList<CalendarItem> items;
    // One entry per date of a month page, with the items of that day.
    QList<MonthCellInfo> monthCells;
    // The screen's painting of a month cell; none paints the page's own.
    MonthCellPainter monthCellPainter;
    CalendarThemeData theme;
    TimeSlotSettings timeSlots;
    QString monthDayFormat = QStringLiteral("E");
    QString locale;
    QColor cellBorderColor;
    QColor todayHighlightColor;
    // The all-day rows the calendar state gave the shown range (day-like views).
    QList<ItemPlacement> allDayPlacements;
    MonthViewSettings monthSettings;
    std::optional<QDateTime> minDate;
    std::optional<QDateTime> maxDate;
    QList<QDateTime> blackoutDates;
    // The dates of the pager's current page; empty when this page is the current one.
    QList<QDateTime> currentPageDates;
    // The pager's offset while its pages move, 0 at rest.
    double swipeOffset = 0;
    bool allDayExpanded = true;
    bool allDayAnimating = false;
    double textScale = 1;
    bool isMobilePlatform = false;
    // Now, to the minute.
    QDateTime now;
    ItemSortFactsOf sortFacts;
    const EngineDataSource *dataSource = nullptr;
    ItemTilePainter itemTilePainter;
    MoreItemsPainter moreItemsPainter;
    // Hover as the page's pointer handling sets it: the key of the tile under the pointer,
    // the pointer over the header or the all-day area (in those bands' coordinates).
    std::optional<QString> hoverKey;
    std::optional<QPointF> headerHover;
    std::optional<QPointF> allDayHover;
    // Changes whenever the page's configuration (its look or its delegates) is set.
    quint64 configVersion = 0;

    // Day columns of the day-like and timeline pages, 7 in month.
    int columnCount() const;
    double slotsTop() const { return viewHeaderHeight + allDayHeight; }
    // The whole length of the time axis: every slot of a day (of every date in timelines).
    double timeAxisLength() const;
    QRectF viewHeaderRect() const;
    QRectF allDayRect() const;
    // The part of the page in which the time slots scroll.
    QRectF slotsViewport() const;
    // The x extent of day column `index` (mirrored right to left) between top and bottom.
    QRectF columnRect(int index, double top, double bottom) const;
    // Cell `index` (0..41) of the six-week month grid.
    QRectF monthCellRect(int index) const;
};

// What lies under a point of the page.
struct CalendarPageHit {
    CalendarElement element = CalendarElement::calendarCell;
    QDateTime date;
    QList<CalendarItem> items;
    std::optional<QRectF> bounds;
};

// What a page draws. The page owns one, tells it the geometry whenever it changes and asks
// it to paint and to say what lies under a point; it draws nothing else itself.
class CalendarPageContent {
public:
    virtual ~CalendarPageContent() = default;
    // The geometry changed (size, dates, items, scroll offset, hover or all-day area).
    virtual void layout(const CalendarPageGeometry &geometry) = 0;
    // Paints at the geometry of the last layout; only `exposed` needs to be drawn.
    virtual void paint(QPainter &painter, const QRect &exposed) = 0;
    // The clock reached a new minute (`geometry` carries it): the page area to paint again,
    // or none when all of it must be.
    virtual std::optional<QRectF> moveClock(const CalendarPageGeometry &geometry)
    {
        layout(geometry);
        return std::nullopt;
    }
    // What lies at `position` (page coordinates); none outside the page's dates.
    virtual std::optional<CalendarPageHit> hitTest(const QPointF &position) const = 0;
    // What the page reads out, in page coordinates.
    virtual QList<SemanticsEntry> semantics() const { return {}; }
};

using CalendarPageContentFactory = std::function<std::unique_ptr<CalendarPageContent>()>;

} // namespace quorin::calendar_engine
