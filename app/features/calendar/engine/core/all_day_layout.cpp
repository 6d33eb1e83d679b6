/*
 * Arranges all-day and spanning items as bars in day columns and stacked rows, and works out the
 * height of the panel that holds them. layoutAllDayItems() drives the steps in a fixed order:
 * carry over earlier placements, find columns, sort, collect the items of each column, assign
 * rows, measure. The work covers the visible page and the pages before and after it. Each step
 * fills fields of the shared placements that the next one reads, with -1 marking a value not yet
 * set.
 */
#include "app/features/calendar/engine/core/all_day_layout.h"

#include "app/core/time/calendar_dates.h"

#include <algorithm>

namespace quorin::calendar_engine {

namespace {

// The page on which an item's start or end was found; none when it lies on none of the three.
enum class Page { previous, current, next, none };

// [first, end) reached by an item starting or ending in it, or running across it.
bool reaches(const CalendarItem &item, const QDateTime &first, const QDateTime &end)
{
    const QDateTime &a = item.actualStartTime;
    const QDateTime &b = item.actualEndTime;
    // The end of the span is exclusive but its start is not, so an item that ends exactly at
    // `first` still reaches it.
    return (a >= first && a < end) || (b >= first && b < end) || (a < first && b >= end);
}

// Pages step by calendar days, so their dates stay at midnight across a change of offset.
QDateTime dayAfter(const QDateTime &d) { return QDateTime(d.date().addDays(1), d.time()); }

} // namespace

int compareByDaysSpanned(const CalendarItem &a, const CalendarItem &b)
{
    const qint64 da = wholeDays(dstAwareDifference(a.actualStartTime, a.actualEndTime));
    const qint64 db = wholeDays(dstAwareDifference(b.actualStartTime, b.actualEndTime));
    // The longer item comes first: three whole days against one gives -1. Items with the same
    // number of whole days compare equal, and a stable sort keeps their order.
    return da == db ? 0 : (da > db ? -1 : 1);
}

QList<ItemPlacement> reusePlacements(const QList<CalendarItem> &items, const QList<ItemPlacement> &previous)
{
    // Each earlier placement is handed out once, so two items with the same id and times do not
    // end up sharing one.
    QList<bool> taken(previous.size(), false);
    QList<ItemPlacement> result;
    result.reserve(items.size());
    for (const CalendarItem &item : items) {
        ItemPlacement placement;
        for (qsizetype i = 0; i < previous.size(); ++i) {
            const CalendarItem &old = previous[i].item;
            if (!taken[i] && old.id == item.id && old.actualStartTime == item.actualStartTime &&
                old.actualEndTime == item.actualEndTime) {
                taken[i] = true;
                placement = previous[i];
                placement.reusable = false;
                // The layout fields must go back to -1: assignPlacementRows() only gives a
                // starting row or a row count to a placement that still has -1 there.
                placement.startColumn = placement.endColumn = placement.row = placement.rowCount = -1;
                break;
            }
        }
        // The current item replaces the stored one, so changes to anything but its id and times
        // take effect while the rest of the placement carries over.
        placement.item = item;
        result.append(std::move(placement));
    }
    return result;
}

QList<QDateTime> neighbouringPage(const QList<QDateTime> &dates, int direction)
{
    QList<QDateTime> page;
    page.reserve(dates.size());
    // A page moves by its own length: the dates 10 to 12 with direction -1 become 7 to 9.
    const qint64 shift = qint64(direction) * dates.size();
    for (const QDateTime &d : dates)
        page.append(QDateTime(d.date().addDays(shift), d.time()));
    return page;
}

bool itemIntersectsDates(const CalendarItem &item, const QList<QDateTime> &dates)
{
    // Only the outer dates are read, so the list must be in ascending order.
    return !dates.isEmpty() && reaches(item, dates.first(), dayAfter(dates.last()));
}

void computePlacementColumns(QList<ItemPlacement> &placements, const QList<QDateTime> &visibleDates)
{
    if (visibleDates.isEmpty())
        return;
    const int N = int(visibleDates.size());
    const QList<QDateTime> before = neighbouringPage(visibleDates, -1);
    const QList<QDateTime> after = neighbouringPage(visibleDates, 1);
    const QDateTime &first = visibleDates.first();
    const QDateTime pageEnd = dayAfter(visibleDates.last());
    for (ItemPlacement &placement : placements) {
        const CalendarItem &item = placement.item;
        Page startPage = Page::current;
        // The start is looked up on the visible page, then the one before, then the one after. An
        // index found on a neighbouring page counts from that page's own first column.
        int s = indexOfDateOnOrAfter(visibleDates, item.actualStartTime);
        if (s == -1) {
            startPage = Page::previous;
            s = indexOfDateOnOrAfter(before, item.actualStartTime);
        }
        if (s == -1) {
            startPage = Page::next;
            s = indexOfDateOnOrAfter(after, item.actualStartTime);
            if (s == -1) {
                startPage = Page::none;
                s = 0;
            }
        }
        Page endPage = Page::current;
        int e = indexOfDateOnOrAfter(visibleDates, item.actualEndTime);
        if (e == -1) {
            endPage = Page::previous;
            e = indexOfDateOnOrAfter(before, item.actualEndTime);
        }
        if (e == -1) {
            endPage = Page::next;
            e = indexOfDateOnOrAfter(after, item.actualEndTime);
        }
        if (e == -1) {
            endPage = Page::none;
            e = N;
        } else {
            // The end column is exclusive, so an end found in column 2 becomes 3.
            e += 1;
        }
        const bool startsBefore = item.startTime < first;
        const bool endsAfter = item.endTime > pageEnd;
        // An item that overruns the visible page on both sides fills it, whichever pages its ends
        // were found on.
        if (startsBefore && endsAfter) {
            s = 0;
            e = N;
        }
        if ((startPage == Page::current || startPage == Page::none) && endsAfter)
            e = N;
        // With seven dates, a start in column 5 of the page before and an end in column 2 of this
        // one arrive as s = 5 and e = 3. Setting s to 0 makes the bar cover columns 0 to 2 instead
        // of running backwards.
        if (startsBefore && (endPage == Page::current || endPage == Page::none))
            s = 0;
        placement.startColumn = s;
        placement.endColumn = e;
    }
}

// Returns three pages of columns, each listing indexes into `placements`, so the placements must
// not be reordered while the result is in use.
QList<QList<qsizetype>> collectPageColumns(const QList<ItemPlacement> &placements,
                                           const QList<QDateTime> &visibleDates, bool monthView)
{
    const qsizetype N = visibleDates.size();
    QList<QDateTime> days = neighbouringPage(visibleDates, -1);
    days += visibleDates;
    days += neighbouringPage(visibleDates, 1);
    QList<QList<qsizetype>> columns(days.size());
    for (qsizetype c = 0; c < days.size(); ++c) {
        // Empty dates leave `days` empty too, so the loop never divides by zero.
        const qsizetype j = c % N;
        for (qsizetype i = 0; i < placements.size(); ++i) {
            const ItemPlacement &p = placements[i];
            // The month view compares column numbers only, so an item appears in the same column
            // of all three pages; the other views compare real times with the day of each column.
            const bool inColumn = monthView ? p.startColumn <= j && p.endColumn >= j + 1
                                            : reaches(p.item, days[c], dayAfter(days[c]));
            if (inColumn)
                columns[c].append(i);
        }
    }
    return columns;
}

qsizetype findRowConflict(const QList<ItemPlacement> &placements, const QList<qsizetype> &column, qsizetype index)
{
    for (const qsizetype other : column) {
        if (other != index && placements[other].row == placements[index].row)
            return other;
    }
    return -1;
}

void assignPlacementRows(QList<ItemPlacement> &placements, QList<QList<qsizetype>> &columns,
                         const QList<QDateTime> &visibleDates, const ItemOrder &order)
{
    QList<QDateTime> allDates = neighbouringPage(visibleDates, -1);
    allDates += visibleDates;
    allDates += neighbouringPage(visibleDates, 1);
    // itemIntersectsDates() takes the first and last date as the bounds, which needs ascending
    // order.
    std::sort(allDates.begin(), allDates.end());
    for (QList<qsizetype> &column : columns) {
        std::stable_sort(column.begin(), column.end(), [&](qsizetype a, qsizetype b) {
            return order(placements[a].item, placements[b].item) < 0;
        });
        for (qsizetype l = 0; l < column.size(); ++l) {
            ItemPlacement &p = placements[column[l]];
            // A bar that got its row in a column further left keeps it as the starting point here,
            // since all its columns share one row.
            if (p.row == -1)
                p.row = 0;
            // Moves the item down until no other in the column has its row, at most l times. The
            // second item of a column starts at row 0, meets the first one there and moves to row
            // 1.
            for (qsizetype tries = 0; tries < l && findRowConflict(placements, column, column[l]) != -1; ++tries)
                ++p.row;
        }
        if (column.isEmpty())
            continue;
        int rows = 0;
        for (const qsizetype i : column) {
            if (itemIntersectsDates(placements[i].item, allDates))
                rows = std::max(rows, placements[i].row + 1);
        }
        for (const qsizetype i : column) {
            // The first column that holds an item settles its row count; later columns leave it
            // alone.
            if (placements[i].rowCount == -1)
                placements[i].rowCount = rows;
        }
    }
}

double allDayPanelHeight(const QList<ItemPlacement> &placements, const QList<QDateTime> &visibleDates)
{
    const ItemPlacement *highest = nullptr;
    for (const ItemPlacement &p : placements) {
        // Among visible items in the same highest row the last one wins, and its row count decides
        // the panel height. With no visible item the height is 0.
        if (itemIntersectsDates(p.item, visibleDates) && (!highest || p.row >= highest->row))
            highest = &p;
    }
    return highest ? highest->rowCount * kAllDayRowHeight : 0;
}

AllDayLayout layoutAllDayItems(const QList<CalendarItem> &visibleItems, const QList<QDateTime> &visibleDates,
                               bool monthView, const QList<ItemPlacement> &previous, const ItemOrder &order)
{
    QList<CalendarItem> items;
    for (const CalendarItem &item : visibleItems) {
        if (item.isAllDay || item.isSpanned)
            items.append(item);
    }
    AllDayLayout layout;
    layout.placements = reusePlacements(items, previous);
    // Without dates there are no columns to fill, so the placements go back with their items but
    // no position.
    if (visibleDates.isEmpty())
        return layout;
    computePlacementColumns(layout.placements, visibleDates);
    // Must run between these two steps: it needs the start columns, and collectPageColumns()
    // stores indexes that a later sort would break. Longer items come first within a column.
    std::stable_sort(layout.placements.begin(), layout.placements.end(),
                     [](const ItemPlacement &a, const ItemPlacement &b) {
                         if (a.startColumn != b.startColumn)
                             return a.startColumn < b.startColumn;
                         return dstAwareDifference(a.item.startTime, a.item.endTime) >
                                dstAwareDifference(b.item.startTime, b.item.endTime);
                     });
    QList<QList<qsizetype>> columns = collectPageColumns(layout.placements, visibleDates, monthView);
    assignPlacementRows(layout.placements, columns, visibleDates, order);
    layout.panelHeight = allDayPanelHeight(layout.placements, visibleDates);
    return layout;
}

QList<ItemPlacement> timedItemPlacements(const QList<CalendarItem> &visibleItems, bool monthView,
                                         const QList<ItemPlacement> &previous)
{
    // The month view gets no timed placements from here.
    if (monthView)
        return {};
    QList<CalendarItem> items;
    for (const CalendarItem &item : visibleItems) {
        if (!item.isAllDay && !item.isSpanned)
            items.append(item);
    }
    return reusePlacements(items, previous);
}

QRectF allDayBarRect(const ItemPlacement &placement, const QRectF &band, int dayCount, bool rightToLeft)
{
    // An item without a column or row yet gives an empty rectangle, as does a page without days.
    if (dayCount <= 0 || placement.startColumn < 0 || placement.row < 0)
        return {};
    const double width = band.width() / dayCount;
    // Columns past the last day are cut off, and a bar that starts beyond it gets width 0 rather
    // than a negative one.
    const int columns = std::max(0, std::min(placement.endColumn, dayCount) - placement.startColumn);
    // In a band from 0 to 700 with 7 days, columns 1 up to 3 give a width of 200 and a left edge
    // of 100, or 700 - 3 * 100 = 400 when mirrored.
    const double left = rightToLeft ? band.right() - (placement.startColumn + columns) * width
                                    : band.left() + placement.startColumn * width;
    return {left, band.top() + placement.row * kAllDayRowHeight, columns * width, kAllDayRowHeight};
}

} // namespace quorin::calendar_engine
