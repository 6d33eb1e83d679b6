#pragma once

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/item_order.h"
#include "app/features/calendar/engine/views/placed_item.h"

#include <QDateTime>
#include <QList>
#include <QMap>

namespace quorin::calendar_engine {

// Line heights (logical pixels, text scale applied) of the two styles of a tile's title.
struct TitleBandMetrics {
    double bodyMediumLine = 20;
    double labelSmallLine = 16;
};

// Whether `a` must not share an overlap column with the already placed `b`: their starts
// lie closer than b's title band, or they start in the same minute (timelineMonth: on the
// same day, or they end on the same day).
bool itemsCollide(const TimeSlotSettings &settings, CalendarView view, const TitleBandMetrics &band,
                  const CalendarItem &a, const CalendarItem &b);

// Keeps the items that take part (timed single-day items outside timelines, every item in
// timelines with all-day items widened to whole days; no cancelled task; no weekend item
// in the work-week views), orders them and appends one placement per item to
// `placements`, with its overlap column (row position) and the column count of its group
// (row total).
void layoutOverlappingItems(QList<PlacedItem> &placements, const TimeSlotSettings &settings, CalendarView view,
                            const QList<CalendarItem> &items, const TitleBandMetrics &band,
                            const ItemSortFactsOf &factsOf = {});

// 10 when the view is not the month and the column is wider than 100, else 0.
double dayColumnEndPadding(CalendarView view, double columnWidth);

// The actual times of the item reach into [first date, last date + 1 day); an end at
// midnight counts as the second before it when `endAtMidnightExclusive`.
bool itemOverlapsDates(const CalendarItem &item, const QList<QDateTime> &dates, bool endAtMidnightExclusive = true);

// The item layer of one page: its dates and size, and the extent of one slot (height in
// day views, width in timelines).
struct ItemLayerGeometry {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    double width = 0;
    double height = 0;
    double slotExtent = 40;
    int minutesPerSlot = 60;
    bool rightToLeft = false;
};

// Tiles of the day-like views (top from the time of day, columns by date, overlap columns
// side by side inside a day). Placements without a day on the page, spanning items and
// all-day items get no tile.
void layoutTimeSlotItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer);
// Bars of timelineDay, timelineWeek and timelineWorkWeek.
void layoutTimelineItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer);
// Bars of timelineMonth, one slot per date.
void layoutTimelineMonthItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer);

// The all-day panel of a day-like page.
struct AllDayPanelGeometry {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    // The dates of the pager's current page (the page itself when it is the current one).
    QList<QDateTime> currentPageDates;
    double width = 0;
    double currentHeight = 84;
    // Rows × 21.
    double fullHeight = 0;
    bool expanded = true;
    bool rightToLeft = false;
    // The pager's swipe offset, 0 at rest.
    double swipeOffset = 0;
};

struct AllDayPanelLayout {
    QList<PlacedItem> bars;
    // Day index to the indexes in `bars` covering that day.
    QMap<int, QList<int>> dayPlacements;
    // Day index to the number of hidden bars, only for days that have some.
    QMap<int, int> hiddenCounts;
};

// Bars 21 high from the rows the engine core gave the all-day placements.
AllDayPanelLayout layoutAllDayItems(const QList<ItemPlacement> &allDayPlacements, const AllDayPanelGeometry &panel);

struct MonthItemLayout {
    QList<PlacedItem> segments;
    // Day index (0..41) to the indexes in `segments` covering that day.
    QMap<int, QList<int>> dayPlacements;
    QMap<int, TileRect> moreRegions;
};

// Segments cut at week rows with their rows (from 1), without tiles.
MonthItemLayout placeMonthItems(const QList<CalendarItem> &items, const QList<QDateTime> &visibleDates,
                                const ItemSortFactsOf &factsOf = {});
// Segments, tiles and more-items regions of a month page of `width` × `height`; with a
// display mode other than appointment nothing is placed.
MonthItemLayout layoutMonthItems(const QList<CalendarItem> &items, const QList<QDateTime> &visibleDates, double width,
                                 double height, const MonthViewSettings &settings, bool rightToLeft,
                                 const ItemSortFactsOf &factsOf = {});

// Rows of one day of the schedule list, stacked from y = 5 with gaps of 6; `items` is put
// into the list's order in place.
QList<PlacedItem> layoutScheduleDayItems(QList<CalendarItem> &items, double listWidth, double labelWidth,
                                         bool hasScheduleSettings, bool isMobilePlatform);
bool isNarrowScheduleLayout(bool isMobilePlatform, double width);

double timelineRowHeight(CalendarView view);

} // namespace quorin::calendar_engine
