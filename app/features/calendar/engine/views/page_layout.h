#pragma once

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/item_order.h"
#include "app/features/calendar/engine/views/placed_item.h"

#include <QDateTime>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QRectF>

#include <optional>

namespace quorin::calendar_engine {

// What one page shows: its view and dates, the engine core's visible items and all-day
// rows, the settings it is drawn with and the clock.
struct PageLayoutInputs {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    QList<CalendarItem> items;
    // The all-day rows the core assigned (day-like views).
    QList<ItemPlacement> allDayPlacements;
    TimeSlotSettings timeSlots;
    MonthViewSettings monthSettings;
    bool rightToLeft = false;
    // The current local time; the marker is drawn only on a page that shows today.
    QDateTime now;
    std::optional<QDateTime> minDate;
    std::optional<QDateTime> maxDate;
    QList<QDateTime> blackoutDates;
    ItemSortFactsOf sortFacts;
    // The pager's current page (empty: this page) and its swipe offset.
    QList<QDateTime> currentPageDates;
    double swipeOffset = 0;
    bool allDayExpanded = true;
    // The all-day area is opening or closing: its +N markers are not shown.
    bool allDayAnimating = false;
};

// The page's sizes in logical pixels; the page starts right of the time-ruler column.
struct PageMetrics {
    double width = 0;
    double height = 0;
    double viewHeaderHeight = 60;
    // The all-day panel's height now (day-like views).
    double allDayHeight = 0;
    // Height of a slot in day views, width of a slot in timelines.
    double slotExtent = 40;
    TitleBandMetrics titleBand;
    // Timelines: the band of hour labels between the header and the slots.
    double timeRulerHeight = 0;
};

// The current-time marker: a line with a dot at its leading end (day views) or top
// (timelines), in body coordinates.
struct CurrentTimeMarker {
    QLineF line;
    QPointF dot;
    double dotRadius = 4.5;
};

// The page model that painters and hit tests read. Rectangles of the three bands are in
// page coordinates; everything inside a band is in that band's own coordinates, the
// body's unscrolled.
struct PageLayout {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    bool rightToLeft = false;
    double slotExtent = 40;
    int minutesPerSlot = 60;
    QRectF headerRect;
    QRectF allDayRect;
    // Timelines: the hour labels over the body's scrollable width.
    QRectF rulerRect;
    QRectF bodyRect;
    QSizeF bodyContentSize;
    // Tiles of the item layer (day, month and timeline views), in paint order.
    QList<PlacedItem> items;
    // Month: day index to the region of the day's hidden items.
    QMap<int, TileRect> moreRegions;
    // All-day panel bars and the day index to the count of hidden bars.
    QList<PlacedItem> allDayBars;
    QMap<int, int> hiddenCounts;
    double allDayFullHeight = 0;
    bool allDayAnimating = false;
    QList<QLineF> gridLines;
    // Times before the minimum or after the maximum date-time.
    QList<QRectF> shadedRects;
    std::optional<CurrentTimeMarker> currentTime;
    QList<QDateTime> blackoutDates;
    std::optional<QDateTime> minDate;
    std::optional<QDateTime> maxDate;
};

// Pure: places the items, the grid, the shading and the current-time marker of one page.
PageLayout computePageLayout(const PageLayoutInputs &inputs, const PageMetrics &metrics);

// The topmost tile under `point` (band coordinates), or -1. Tiles without width or height,
// and leftovers, are never hit.
int hitTestTile(const QList<PlacedItem> &tiles, const QPointF &point);

// Where a tile's own content is still seen: its bottom is lowered to the top of the first
// later-starting tile of the same day whose overlap column shares its width.
double visibleTileHeight(const QList<PlacedItem> &tiles, int index, const QList<QDateTime> &visibleDates);
// visibleTileHeight of every tile at once (0 for entries without a tile), day by day.
QList<double> visibleTileHeights(const QList<PlacedItem> &tiles, const QList<QDateTime> &visibleDates);

// Current-time marker of day views and timelines; none when no visible date is today.
std::optional<CurrentTimeMarker> currentTimeMarker(CalendarView view, const QList<QDateTime> &visibleDates,
                                                   const QDateTime &now, double slotExtent, int minutesPerSlot,
                                                   double width, double height, double timeLabelWidth,
                                                   bool rightToLeft);
// The marker of a laid-out page at another time of the same day.
std::optional<CurrentTimeMarker> currentTimeMarkerOf(const PageLayout &layout, const QDateTime &now);

} // namespace quorin::calendar_engine
