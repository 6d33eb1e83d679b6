#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDateTime>
#include <QList>
#include <QRectF>

#include <functional>

namespace quorin::calendar_engine {

// Height of one row of the all-day panel.
inline constexpr double kAllDayRowHeight = 21;

// One item's place in the all-day panel or in a time-slot day. Columns index the dates of
// one page (0 = its first date, the end exclusive); an item on the page before or after
// gets columns of that page.
struct ItemPlacement {
    bool reusable = false;
    int startColumn = -1;
    int endColumn = -1;
    CalendarItem item;
    int row = -1;
    // The rows of the first day column the item was placed in.
    int rowCount = -1;
    // Set by the views when they draw; kept when a placement is reused.
    QRectF rect;
    int resourceIndex = -1;
};

// Negative, zero or positive, as a day column orders its items.
using ItemOrder = std::function<int(const CalendarItem &, const CalendarItem &)>;
// Longer items first, by whole wall-clock days from start to end.
int compareByDaysSpanned(const CalendarItem &a, const CalendarItem &b);

// A placement per item in item order: a previous one that holds an item with the same id
// and actual times is taken again (its rectangle kept, its layout cleared).
QList<ItemPlacement> reusePlacements(const QList<CalendarItem> &items, const QList<ItemPlacement> &previous);

// The dates of the page before (-1) or after (1) the page showing `dates`.
QList<QDateTime> neighbouringPage(const QList<QDateTime> &dates, int direction);

// The item's actual times reach into [first date, last date + 1 day).
bool itemIntersectsDates(const CalendarItem &item, const QList<QDateTime> &dates);

// Start and end columns of every placement against the visible dates.
void computePlacementColumns(QList<ItemPlacement> &placements, const QList<QDateTime> &visibleDates);

// The day columns of the previous, current and next page (3 × N, each in date order),
// holding indexes into `placements` in placement order.
QList<QList<qsizetype>> collectPageColumns(const QList<ItemPlacement> &placements,
                                           const QList<QDateTime> &visibleDates, bool monthView);

// Another placement of the column in the same row as placements[index], or -1.
qsizetype findRowConflict(const QList<ItemPlacement> &placements, const QList<qsizetype> &column, qsizetype index);

// Rows and row counts, column by column.
void assignPlacementRows(QList<ItemPlacement> &placements, QList<QList<qsizetype>> &columns,
                         const QList<QDateTime> &visibleDates, const ItemOrder &order);

// The row count of the highest placement on the current page times the row height.
double allDayPanelHeight(const QList<ItemPlacement> &placements, const QList<QDateTime> &visibleDates);

struct AllDayLayout {
    QList<ItemPlacement> placements;
    double panelHeight = 0;
};

// The all-day and spanning items of `visibleItems` laid out in rows over three pages.
AllDayLayout layoutAllDayItems(const QList<CalendarItem> &visibleItems, const QList<QDateTime> &visibleDates,
                               bool monthView, const QList<ItemPlacement> &previous,
                               const ItemOrder &order = compareByDaysSpanned);

// The placements of the timed single-day items, for the time-slot overlap layout; none in
// the month view.
QList<ItemPlacement> timedItemPlacements(const QList<CalendarItem> &visibleItems, bool monthView,
                                         const QList<ItemPlacement> &previous);

// Where a current-page bar is drawn in a band of `dayCount` equal day columns, one row
// per kAllDayRowHeight; mirrored right to left.
QRectF allDayBarRect(const ItemPlacement &placement, const QRectF &band, int dayCount, bool rightToLeft);

} // namespace quorin::calendar_engine
