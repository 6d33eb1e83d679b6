/*
 * Turns calendar items into tile rectangles for the day-like, timeline, month and schedule views
 * and for the all-day area. For the time-slot views the work has two steps: layoutOverlappingItems
 * sorts the items and gives each a column and a column total, then one of the three tile layouts
 * reads those numbers and sets the pixels, so the order of the calls matters. All-day bars arrive
 * with their rows already given, while month segments get theirs in placeMonthItems before
 * layoutMonthItems sizes them. Nothing is kept between calls; all results go into the caller's
 * placements or the returned layout.
 */
#include "app/features/calendar/engine/views/item_layout.h"

#include "app/core/time/calendar_dates.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace quorin::calendar_engine {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;

// The division drops the rest, so 90 seconds count as 1 minute.
qint64 wholeMinutesBetween(const QDateTime &a, const QDateTime &b)
{
    return (wallClockMs(b) - wallClockMs(a)) / kMinuteMs;
}

// Qt counts the days from 1 for Monday to 7 for Sunday, so 6 and 7 are the weekend.
bool isWeekendDay(const QDateTime &t) { return t.date().dayOfWeek() >= 6; }

// The title band of `b` in minutes.
qint64 titleBandMinutes(const TimeSlotSettings &settings, const TitleBandMetrics &band, const CalendarItem &b)
{
    const double slotHeight = settings.timeIntervalHeight;
    // Guards the division below. With a band of 0, only a shared start minute (or day, in
    // timelineMonth) makes items collide.
    if (!(slotHeight > 0))
        return 0;
    const double twoLine = band.bodyMediumLine + band.labelSmallLine + 2;
    const double oneLine = band.bodyMediumLine + 2;
    const double tileHeight = slotHeight / 60.0 * double(wholeMinutesBetween(b.actualStartTime, b.actualEndTime));
    const double titleBand = tileHeight > twoLine ? twoLine : oneLine;
    return qint64(std::floor(titleBand / slotHeight * 60.0));
}

// The numbers the collision test reads, computed once per item.
struct SlotFacts {
    qint64 start = 0;
    qint64 wallMinute = 0;
    qint64 bandMinutes = 0;
    qint64 startDay = 0;
    qint64 endDay = 0;
    // The index of the first equal item, or the entry's own index when there is none, so equal
    // values mean the same item.
    int duplicateOf = -1;
};

// Takes the entry to place as `a` and one already placed as `b`: the band of `b` counts in both
// directions, so swapping the arguments can change the answer.
bool factsCollide(const SlotFacts &a, const SlotFacts &b, bool timelineMonth)
{
    // Copies of one item do not push each other aside and may share a column.
    if (a.duplicateOf == b.duplicateOf)
        return false;
    const qint64 band = b.bandMinutes * kMinuteMs;
    // Both ends are exclusive. With a band of 45 minutes from 9:00, a start at 9:44 collides and
    // one at 9:45 does not. Equal starts fail both tests and are caught by the day or minute
    // comparison below.
    if ((b.start < a.start && a.start < b.start + band) || (a.start < b.start && b.start < a.start + band))
        return true;
    if (timelineMonth)
        return a.startDay == b.startDay || a.endDay == b.endDay;
    return a.wallMinute == b.wallMinute;
}

// The column an entry got and its overlap group, an index into the group totals; both are -1 until
// placeInGroup has run.
struct Assignment {
    int row = -1;
    int group = -1;
};

// Puts an entry into `column`, or, when no column below the bound is free (-1), into the
// next column of its overlap group; a new group starts when the entry collides with
// nothing placed. Keeps the group's column count and the search bound.
void placeInGroup(Assignment &placed, int column, int group, QList<int> &groupTotals, int &bound)
{
    if (column < 0) {
        if (group < 0) {
            group = int(groupTotals.size());
            groupTotals.append(0);
        }
        // Opens a column at the end of the group: a group of 2 columns puts the entry into column
        // 2 and then counts 3.
        const int g = groupTotals[group];
        placed.row = g;
        groupTotals[group] = g + 1;
        bound = std::max(bound, g + 1);
    } else {
        placed.row = column;
        if (group < 0) {
            group = int(groupTotals.size());
            // No collision means that all columns below the bound were free, so the column found
            // is 0 and a total of 1 covers it.
            groupTotals.append(1);
        } else if (groupTotals[group] <= column) {
            groupTotals[group] = column + 1;
        }
        // One past the group's total, so that the next search also sees an untouched column. The
        // bound never shrinks.
        bound = std::max(bound, groupTotals[group] + 1);
    }
    placed.group = group;
}

// Column assignment as the overlap groups grow, entry by entry, for any order of items.
QList<Assignment> assignColumnsInOrder(const QList<SlotFacts> &facts, QList<int> &groupTotals, bool timelineMonth)
{
    QList<Assignment> result(facts.size());
    QList<QList<int>> columns;
    int bound = 1;
    for (int i = 0; i < facts.size(); ++i) {
        int knownGroup = -1;
        int column = -1;
        // The loop goes on after a free column is found, because a collision in a later column
        // still decides which group the entry joins.
        for (int c = 0; c < bound; ++c) {
            bool occupied = false;
            if (c < columns.size()) {
                for (const int entry : std::as_const(columns[c])) {
                    if (factsCollide(facts[i], facts[entry], timelineMonth)) {
                        occupied = true;
                        // The first collision in the lowest column names the group. Later
                        // collisions with other groups do not merge them.
                        if (knownGroup < 0)
                            knownGroup = result[entry].group;
                        break;
                    }
                }
            }
            if (!occupied && column < 0)
                column = c;
        }
        Assignment &placed = result[i];
        placeInGroup(placed, column, knownGroup, groupTotals, bound);
        // The chosen column may not exist yet, so the list grows before the entry is added.
        if (columns.size() <= placed.row)
            columns.resize(placed.row + 1);
        columns[placed.row].append(i);
    }
    return result;
}

// Minimum and maximum over the columns' "busy until" times, to find the first free and
// the first busy column in logarithmic time.
class ColumnTree {
public:
    // A binary tree in an array: node 1 is the root, node i has the children 2i and 2i + 1, and
    // the leaves start at m_size, which must therefore be a power of two. For 5 columns there are
    // 8 leaves, and column 3 is node 11.
    explicit ColumnTree(int columns)
    {
        m_size = 1;
        while (m_size < columns)
            m_size *= 2;
        m_min.assign(2 * m_size, kEmpty);
        m_max.assign(2 * m_size, kEmpty);
    }
    void raise(int column, qint64 until)
    {
        int node = column + m_size;
        // A column stays busy until its latest end, so an earlier one changes nothing and the
        // parents need no update.
        if (until <= m_max[node])
            return;
        m_min[node] = m_max[node] = until;
        for (node /= 2; node >= 1; node /= 2) {
            m_min[node] = std::min(m_min[2 * node], m_min[2 * node + 1]);
            m_max[node] = std::max(m_max[2 * node], m_max[2 * node + 1]);
        }
    }
    // The first column below `limit` whose busy time is above t (busy), or at most t (free).
    int firstBusy(qint64 t, int limit) const { return descend(1, 0, m_size, t, limit, true); }
    int firstFree(qint64 t, int limit) const { return descend(1, 0, m_size, t, limit, false); }

private:
    // Lower than any real time, so a column that was never raised counts as free.
    static constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();
    // Searches the left half before the right, which makes the leaf it returns the lowest matching
    // column; -1 means there is none below the limit.
    int descend(int node, int lo, int hi, qint64 t, int limit, bool busy) const
    {
        if (lo >= limit)
            return -1;
        // A part of the tree holds a busy column only if its maximum is above t, and a free one
        // only if its minimum is not, so hopeless parts are skipped whole.
        if (busy ? m_max[node] <= t : m_min[node] > t)
            return -1;
        if (hi - lo == 1)
            return lo;
        const int mid = (lo + hi) / 2;
        const int left = descend(2 * node, lo, mid, t, limit, busy);
        return left >= 0 ? left : descend(2 * node + 1, mid, hi, t, limit, busy);
    }
    int m_size = 1;
    std::vector<qint64> m_min, m_max;
};

// The same assignment when the starts never decrease in item order (the usual case): every
// earlier entry starts no later, so an entry collides exactly while the new start lies
// before its band's end (or in its start minute). A column is busy while the latest such
// end in it lies ahead, and the first colliding entry of a column is the oldest one whose
// end still lies ahead.
QList<Assignment> assignColumnsByStart(const QList<SlotFacts> &facts, QList<int> &groupTotals)
{
    const int n = int(facts.size());
    QList<Assignment> result(n);
    // Each entry adds at most one column to the largest group, so the bound never passes n + 1 and
    // every column below it has a leaf and a queue.
    ColumnTree tree(n + 2);
    std::vector<std::deque<int>> columns(n + 2);
    std::vector<qint64> busyUntil(n);
    int bound = 1;
    for (int i = 0; i < n; ++i) {
        const qint64 start = facts[i].start;
        int knownGroup = -1;
        const int busy = tree.firstBusy(start, bound);
        if (busy >= 0) {
            std::deque<int> &column = columns[busy];
            // Starts never decrease, so an entry that has ended by this start cannot collide with
            // any later one either and is dropped for good.
            while (!column.empty() && busyUntil[column.front()] <= start)
                column.pop_front();
            // The queue cannot be empty here: the tree found the column busy, so at least one
            // entry in it ends after this start.
            knownGroup = result[column.front()].group;
        }
        const int column = tree.firstFree(start, bound);
        Assignment &placed = result[i];
        placeInGroup(placed, column, knownGroup, groupTotals, bound);
        // The double remainder rounds down for negative times too: -1 ms belongs to the minute
        // that starts at -60000.
        const qint64 minuteStart = start - ((start % kMinuteMs) + kMinuteMs) % kMinuteMs;
        // Stands in for the same-minute test of factsCollide: even with a band of 0, an entry
        // starting at 9:00:20 keeps its column busy until 9:01:00.
        busyUntil[i] = std::max(start + facts[i].bandMinutes * kMinuteMs, minuteStart + kMinuteMs);
        columns[placed.row].push_back(i);
        tree.raise(placed.row, busyUntil[i]);
    }
    return result;
}

// Stretches an all-day item over its whole days, from midnight of the first to the end of the
// last, so that a timeline can place it like a timed one. The caller's item stays as it was.
CalendarItem slotItemFor(const CalendarItem &item, bool timeline)
{
    CalendarItem copy = item;
    if (timeline && copy.isAllDay) {
        copy.actualStartTime = QDateTime(copy.actualStartTime.date(), QTime(0, 0));
        copy.actualEndTime = endOfDay(copy.actualEndTime);
    }
    return copy;
}

// Relies on ascending dates, and the date itself need not be among them: for a Saturday in a list
// of working days it finds the following Monday. Returns -1 when all dates are earlier.
int firstIndexOnOrAfterDate(const QList<QDateTime> &dates, QDate date)
{
    for (int i = 0; i < dates.size(); ++i) {
        if (dates[i].date() >= date)
            return i;
    }
    return -1;
}

// The counterpart from the end: a Saturday finds the Friday before it, and -1 means that all dates
// are later.
int lastIndexOnOrBeforeDate(const QList<QDateTime> &dates, QDate date)
{
    for (int i = int(dates.size()) - 1; i >= 0; --i) {
        if (dates[i].date() <= date)
            return i;
    }
    return -1;
}

} // namespace

// The collision rule of factsCollide for two whole items, with the band again taken from `b`; a
// change to one rule has to be made in the other as well.
bool itemsCollide(const TimeSlotSettings &settings, CalendarView view, const TitleBandMetrics &band,
                  const CalendarItem &a, const CalendarItem &b)
{
    if (a == b)
        return false;
    const QDateTime &sA = a.actualStartTime;
    const QDateTime &sB = b.actualStartTime;
    const qint64 m = titleBandMinutes(settings, band, b);
    if ((sB < sA && sA < sB.addSecs(m * 60)) || (sA < sB && sB < sA.addSecs(m * 60)))
        return true;
    if (view == CalendarView::timelineMonth)
        return sA.date() == sB.date() || a.actualEndTime.date() == b.actualEndTime.date();
    return isSameDateTimeToMinute(sA, sB);
}

// Filters and sorts the items, reduces each to the numbers the collision test needs, assigns
// columns and only then writes the placements. Entries without an item are filled first and new
// ones are appended after that.
void layoutOverlappingItems(QList<PlacedItem> &placements, const TimeSlotSettings &settings, CalendarView view,
                            const QList<CalendarItem> &items, const TitleBandMetrics &band,
                            const ItemSortFactsOf &factsOf)
{
    const bool timeline = isTimelineView(view);
    // The items taking part, by index into `items` (all-day items of timelines widened in a
    // copy of their own); each is copied once, into its placement.
    QList<CalendarItem> widened;
    // Holds an index and not a pointer, because `widened` may move its items while it still grows.
    struct Entry {
        ItemOrderKey key;
        qsizetype index;
        bool widenedCopy;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    const bool workWeek = view == CalendarView::workWeek || view == CalendarView::timelineWorkWeek;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CalendarItem &item = items[i];
        // In the day-like views, all-day and multi-day items take no column among the timed ones.
        if (!timeline && (item.isAllDay || isMultiDayItem(item)))
            continue;
        if (!isNotCancelledTask(item, factsOf))
            continue;
        if (timeline && item.isAllDay) {
            widened.append(slotItemFor(item, timeline));
            entries.push_back({itemOrderKey(widened.last(), factsOf), widened.size() - 1, true});
        } else {
            entries.push_back({itemOrderKey(item, factsOf), i, false});
        }
    }
    const auto itemOf = [&](const Entry &e) -> const CalendarItem & {
        return e.widenedCopy ? widened[e.index] : items[e.index];
    };
    // The order decides the columns, since earlier entries take the lower ones. The key comes
    // first, then in timelines spanned before all-day items, then the start; full ties keep the
    // order of `items`.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.key < b.key)
            return true;
        if (b.key < a.key)
            return false;
        const CalendarItem &x = itemOf(a);
        const CalendarItem &y = itemOf(b);
        if (timeline) {
            if (x.isSpanned != y.isSpanned)
                return x.isSpanned;
            if (x.isAllDay != y.isAllDay)
                return x.isAllDay;
        }
        return x.actualStartTime < y.actualStartTime;
    });
    if (workWeek) {
        // Drops only items with both ends on a weekend; one from Saturday to Monday stays.
        std::erase_if(entries, [&](const Entry &e) {
            const CalendarItem &item = itemOf(e);
            return isWeekendDay(item.actualStartTime) && isWeekendDay(item.actualEndTime);
        });
    }
    // Pointers are possible from here on, as neither `items` nor `widened` changes any more.
    std::vector<const CalendarItem *> kept;
    kept.reserve(entries.size());
    for (const Entry &e : entries)
        kept.push_back(&itemOf(e));

    QList<SlotFacts> facts;
    facts.reserve(kept.size());
    // Items that may be the same item twice share an id and a start minute; only then is
    // the full comparison needed.
    QHash<std::pair<QString, qint64>, int> firstWithStart;
    firstWithStart.reserve(kept.size());
    bool hasDuplicates = false;
    bool startsAscend = true;
    for (int i = 0; i < int(kept.size()); ++i) {
        const CalendarItem &item = *kept[i];
        SlotFacts f;
        f.start = wallClockMs(item.actualStartTime);
        f.wallMinute = f.start / kMinuteMs;
        f.bandMinutes = titleBandMinutes(settings, band, item);
        f.startDay = item.actualStartTime.date().toJulianDay();
        f.endDay = item.actualEndTime.date().toJulianDay();
        f.duplicateOf = i;
        // Items without an id share one key per minute. That only triggers the full comparison
        // below, which decides whether they are equal.
        const std::pair<QString, qint64> look{item.id.value_or(QString()), f.wallMinute};
        if (firstWithStart.contains(look))
            hasDuplicates = true;
        else
            firstWithStart.insert(look, i);
        // A single step back in time rules out the fast assignment, which relies on ascending
        // starts.
        if (i > 0 && f.start < facts.last().start)
            startsAscend = false;
        facts.append(f);
    }
    if (hasDuplicates) {
        // Compares every pair, which grows with the square of the count, and therefore runs only
        // when a shared id and minute was seen.
        for (int i = 0; i < int(kept.size()); ++i) {
            for (int j = 0; j < i; ++j) {
                if (facts[j].wallMinute == facts[i].wallMinute && *kept[j] == *kept[i]) {
                    // Takes over the earlier entry's mark, so that three equal items all carry the
                    // index of the first.
                    facts[i].duplicateOf = facts[j].duplicateOf;
                    break;
                }
            }
        }
    }

    QList<int> groupTotals;
    const bool timelineMonth = view == CalendarView::timelineMonth;
    // The fast way knows just one end time per entry, so it can express neither duplicates, which
    // do not collide with each other, nor timelineMonth, where a shared end day collides too.
    const QList<Assignment> assigned = (startsAscend && !hasDuplicates && !timelineMonth)
                                           ? assignColumnsByStart(facts, groupTotals)
                                           : assignColumnsInOrder(facts, groupTotals, timelineMonth);

    qsizetype free = 0;
    placements.reserve(placements.size() + qsizetype(kept.size()));
    for (int i = 0; i < int(kept.size()); ++i) {
        // `free` only moves forward, because the placements behind it already hold items.
        while (free < placements.size() && placements[free].item)
            ++free;
        if (free == placements.size())
            placements.append(PlacedItem{});
        PlacedItem &placement = placements[free];
        placement.item = *kept[i];
        placement.reusable = false;
        placement.rowPosition = assigned[i].row;
        // Read only after the whole assignment, because a group can still grow after an entry is
        // placed: the first of three overlapping items also gets a total of 3.
        placement.rowTotal = groupTotals[assigned[i].group];
    }
}

// Keeps 10 pixels at the end of a column free of tiles, but only when it is wider than 100; at
// exactly 100 there is no padding.
double dayColumnEndPadding(CalendarView view, double columnWidth)
{
    return view != CalendarView::month && columnWidth > 100 ? 10 : 0;
}

// Tests against the span from midnight of the first date to midnight after the last, so a weekend
// between two working weeks counts as covered. An item overlaps when it starts inside, ends inside
// or encloses the whole span.
bool itemOverlapsDates(const CalendarItem &item, const QList<QDateTime> &dates, bool endAtMidnightExclusive)
{
    if (dates.isEmpty())
        return false;
    // Wall-clock readings: no date-time is made or converted per item.
    const qint64 first = dates.first().date().toJulianDay() * 86400000;
    const qint64 next = (dates.last().date().toJulianDay() + 1) * 86400000;
    const qint64 start = wallClockMs(item.actualStartTime);
    qint64 end = wallClockMs(item.actualEndTime);
    // An end at midnight moves one second back into the day before, so an item from 22:00 to 0:00
    // does not count for the new day. The last condition keeps a zero-length item at midnight in
    // place.
    if (endAtMidnightExclusive && end % 86400000 == 0 && end > start)
        end -= 1000;
    const auto inside = [&](qint64 t) { return t >= first && t < next; };
    return inside(start) || inside(end) || (start < first && end >= next);
}

// Sets a tile from the start time, the length and the assigned column, and leaves none where an
// item has no place among the slots. With no dates it returns before the reset, so earlier tiles
// stay.
void layoutTimeSlotItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer)
{
    const int n = int(layer.visibleDates.size());
    if (n == 0)
        return;
    const double columnWidth = layer.width / n;
    const double padding = dayColumnEndPadding(layer.view, columnWidth);
    // A slot of 40 pixels for 60 minutes gives 2/3 pixel per minute, which puts 9:30, minute 570,
    // at 380. The lower limit of 1 prevents a division by zero.
    const double perMinute = layer.slotExtent / std::max(1, layer.minutesPerSlot);
    for (PlacedItem &placement : placements) {
        // Cleared before the checks, so that a skipped placement cannot keep the tile of an
        // earlier layout.
        placement.tile.reset();
        if (placement.reusable || !placement.item)
            continue;
        const CalendarItem &item = *placement.item;
        int day = indexOfDateInView(layer.visibleDates, item.actualStartTime);
        if (day < 0)
            continue;
        if (layer.rightToLeft)
            day = n - day - 1;
        // Spanned and all-day items and those of 24 hours or more get no tile among the slots. The
        // length comes from startTime and endTime, not from the actual times used for the
        // position.
        if (item.isSpanned || item.isAllDay || wallClockMs(item.endTime) - wallClockMs(item.startTime) >= 86400000)
            continue;
        if (placement.rowTotal <= 0 || placement.rowPosition < 0)
            continue;
        double top = (item.actualStartTime.time().hour() * 60 + item.actualStartTime.time().minute()) * perMinute;
        const double length = double(wholeMinutesBetween(item.actualStartTime, item.actualEndTime)) * perMinute;
        const double bottom = top + length;
        if (bottom <= 0 || top > layer.height)
            continue;
        double visible;
        if (top < 0 && bottom > layer.height) {
            visible = layer.height;
            top = 0;
        } else if (bottom > layer.height) {
            // Cut off at the end of the layer: in a layer of 960, a tile of length 80 at 920 keeps
            // 40.
            visible = layer.height - top;
        } else if (top >= 0) {
            visible = length;
        } else {
            visible = bottom;
            top = 0;
        }
        // A column of 210 has 10 of padding, so two overlapping items get 100 each, and the second
        // starts 100 from the column's edge.
        const double share = (columnWidth - padding) / placement.rowTotal;
        double left = day * columnWidth + placement.rowPosition * share;
        // Right to left, the free strip lies on the left of the column.
        if (layer.rightToLeft)
            left += padding;
        const double radius = std::min(0.1 * visible, 2.0);
        // One pixel wider than its share, so that neighbours meet, and one lower than its length,
        // which leaves a line to the tile below. Shares and lengths of 1 or less become 0.
        const double tileWidth = share > 1 ? share + 1 : 0;
        const double tileHeight = visible > 1 ? visible - 1 : 0;
        placement.tile = TileRect{QRectF(left, top, tileWidth, tileHeight), radius};
    }
}

// Lays an item from its start to its end along the time axis and uses the assigned column as a
// row. A start or end on a date that is not shown moves to the nearest shown date within the
// item's direction.
void layoutTimelineItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer)
{
    const QList<QDateTime> &dates = layer.visibleDates;
    const int n = int(dates.size());
    if (n == 0)
        return;
    const double dayWidth = layer.width / n;
    const double rowHeight0 = timelineRowHeight(layer.view);
    const double padding = dayColumnEndPadding(layer.view, layer.slotExtent);
    const double perMinute = layer.slotExtent / std::max(1, layer.minutesPerSlot);
    for (PlacedItem &placement : placements) {
        placement.tile.reset();
        if (placement.reusable || !placement.item || placement.rowPosition < 0 || placement.rowTotal <= 0)
            continue;
        const CalendarItem &item = *placement.item;
        QTime startTime = item.actualStartTime.time();
        int i = indexOfDateInView(dates, item.actualStartTime);
        if (i < 0) {
            // The start day is not shown, so the tile begins at midnight of the next shown date:
            // an item from Saturday begins on Monday in a work week. Without such a date there is
            // no tile.
            i = firstIndexOnOrAfterDate(dates, item.actualStartTime.date().addDays(1));
            if (i < 0 || dates[i] <= item.actualStartTime)
                continue;
            startTime = QTime(0, 0);
        }
        QTime endTime = item.actualEndTime.time();
        int j = indexOfDateInView(dates, item.actualEndTime);
        if (j < 0) {
            const int after = firstIndexOnOrAfterDate(dates, item.actualEndTime.date().addDays(1));
            // The end day is missing between shown dates, so the tile ends at 23:59 of the last
            // one before it. An `after` of 0 means the item ended before the page; j then stays -1
            // and the item is skipped.
            if (after > 0) {
                j = after - 1;
                endTime = QTime(23, 59);
            } else if (after < 0 && item.actualEndTime.date() > dates.last().date()) {
                j = n - 1;
                endTime = QTime(23, 59);
            }
        }
        if (j < 0)
            continue;
        const auto offsetOf = [&](QTime t) {
            return std::clamp((t.hour() * 60 + t.minute()) * perMinute, 0.0, dayWidth);
        };
        const double available = layer.height - padding;
        // Rows shrink to share the height when they do not fit: 5 rows of 60 in 240 pixels become
        // 48 each.
        const double rowHeight = placement.rowTotal * rowHeight0 > available ? available / placement.rowTotal : rowHeight0;
        double left = i * dayWidth + offsetOf(startTime);
        const double width = j * dayWidth + offsetOf(endTime) - left;
        const double radius = std::min(0.1 * rowHeight, 2.0);
        // An item that lies wholly in a gap between the dates starts after its end here; its
        // negative width becomes 0.
        const double tileWidth = width > 1 ? width - 1 : 0;
        const double tileHeight = rowHeight > 1 ? rowHeight - 1 : 0;
        // Mirrors the finished tile within the whole layer, so its width must be known first.
        if (layer.rightToLeft)
            left = layer.width - left - tileWidth;
        placement.tile =
            TileRect{QRectF(left, placement.rowPosition * rowHeight, tileWidth, tileHeight), radius};
    }
}

// Places bars by whole days and ignores the time of day, except for an end at exactly midnight.
// The bar is not cut at the end of the page.
void layoutTimelineMonthItems(QList<PlacedItem> &placements, const ItemLayerGeometry &layer)
{
    const QList<QDateTime> &dates = layer.visibleDates;
    const int n = int(dates.size());
    if (n == 0)
        return;
    const double slot = layer.slotExtent;
    const double padding = dayColumnEndPadding(layer.view, slot);
    const double rowHeight0 = timelineRowHeight(layer.view);
    for (PlacedItem &placement : placements) {
        placement.tile.reset();
        // A placement that took no part in the row assignment has no row to stand in.
        if (placement.reusable || !placement.item || placement.rowPosition < 0 || placement.rowTotal <= 0)
            continue;
        const CalendarItem &item = *placement.item;
        QDate startDate = item.actualStartTime.date();
        int i = indexOfDateInView(dates, item.actualStartTime);
        if (i < 0) {
            // Not among the dates although it does not start before them, so the item has no
            // column to begin in.
            if (item.actualStartTime >= dates.first())
                continue;
            // Starts before the page: the bar begins at the first date and counts from it.
            i = 0;
            startDate = dates.first().date();
        }
        QDate endDate = item.actualEndTime.date();
        // An end at midnight does not take up the new day: from 1 May to 3 May 0:00 the bar covers
        // two days. The last condition keeps the end from falling before the start date.
        if (item.actualEndTime.time() == QTime(0, 0) && item.actualEndTime > item.actualStartTime && endDate > startDate)
            endDate = endDate.addDays(-1);
        const qint64 days = std::max<qint64>(0, startDate.daysTo(endDate));
        const double rowHeight =
            placement.rowTotal * rowHeight0 > layer.height ? layer.height / placement.rowTotal : rowHeight0;
        const double width = std::max(0.0, (days + 1) * slot - padding);
        double left = layer.width / n * i;
        // The bar keeps its length and ends at the right edge of the mirrored start day.
        if (layer.rightToLeft)
            left = layer.width / n * (n - i) - width;
        const double radius = std::min(0.1 * rowHeight, 2.0);
        const double tileHeight = rowHeight > 1 ? rowHeight - 1 : 0;
        placement.tile = TileRect{QRectF(left, placement.rowPosition * rowHeight, width, tileHeight), radius};
    }
}

// Draws each all-day item as a bar in the row it was given, adjusts both ends while the pager
// moves, and counts per day what does not fit. Bars are stored once, and the days refer to them by
// index.
AllDayPanelLayout layoutAllDayItems(const QList<ItemPlacement> &allDayPlacements, const AllDayPanelGeometry &panel)
{
    AllDayPanelLayout out;
    const QList<QDateTime> &dates = panel.visibleDates;
    const int n = int(dates.size());
    if (n == 0)
        return out;
    // No current dates means that this page is itself the current one.
    const bool isCurrent = panel.currentPageDates.isEmpty() || panel.currentPageDates == dates;
    const double w = panel.width / n;
    const double p = dayColumnEndPadding(panel.view, w);
    const double s = panel.rightToLeft ? 0 : panel.swipeOffset;
    const int rowsThatFit = int(panel.currentHeight / kAllDayRowHeight);
    const QDate first = dates.first().date();
    const QDate last = dates.last().date();
    const bool following = !isCurrent && !panel.currentPageDates.isEmpty() && first >= panel.currentPageDates.first().date();

    for (const ItemPlacement &source : allDayPlacements) {
        if (source.reusable)
            continue;
        const CalendarItem &item = source.item;
        if (!itemOverlapsDates(item, dates, false))
            continue;
        // The current page already holds a bar for such an item, so its neighbour leaves it out.
        if (!isCurrent && itemOverlapsDates(item, panel.currentPageDates, false))
            continue;
        const int a = std::max(0, firstIndexOnOrAfterDate(dates, item.actualStartTime.date()));
        const int lastCovered = lastIndexOnOrBeforeDate(dates, item.actualEndTime.date());
        // `b` is one past the last covered column and always at least a + 1. From Tuesday to
        // Thursday in a week that starts on Monday, a is 1 and b is 4.
        const int b = std::clamp(lastCovered + 1, a + 1, n);

        // J is taken off the left edge of the bar and C off its right edge, so negative values
        // move an edge to the right. On the current page at rest both are 0.
        double J = 0;
        double C = s;
        if (!panel.rightToLeft && s != 0 && isCurrent) {
            if (b - a > 1 || item.actualStartTime.date() < first) {
                if (-s > a * w) {
                    // Holds the left edge at -s, the point the moving page brings to the pager's
                    // edge: with w = 100, a = 1 and s = -150, J is -50 and the bar starts at 150.
                    J = a * w + s;
                    if (-s > (b - 1) * w)
                        J = item.actualEndTime.date() > last ? a * w + s : (a - b + 1) * w;
                } else if (a != 0 || s <= 0) {
                    J = 0;
                } else {
                    // The item began before the page, so the bar reaches out to the left by the
                    // offset, but no further than the days it has there.
                    const double D = std::min(0.0, double(first.daysTo(item.actualStartTime.date())) * w);
                    J = std::abs(D) >= s ? s : -D;
                }
            }
            if (b - a <= 1 && item.actualEndTime.date() < last) {
                C = 0;
            } else if (s >= 0) {
                if (n - b - s / w < 0)
                    C = n - a - s / w > 1 ? s - (n - b) * w : (b - a - 1) * w;
                else
                    C = 0;
            } else if (!(item.actualEndTime > QDateTime(last.addDays(1), QTime(0, 0)))) {
                C = 0;
            } else {
                const double E = double(last.daysTo(item.actualEndTime.date())) * w;
                // The item goes on after the page, so the bar reaches out to the right by the
                // offset, or by its remaining days if those are fewer.
                if (std::abs(E) < std::abs(s))
                    C = -std::abs(E);
            }
        } else if (!panel.rightToLeft && !isCurrent) {
            if (following) {
                J = 0;
                if (item.actualStartTime.date() >= first)
                    C = std::max(0.0, std::abs(s) >= w ? (b - a) * w + s : (b - a - 1) * w);
            } else {
                C = 0;
                if (b - a > 1) {
                    // On a preceding page the bar starts as its last column and grows to the left
                    // as the page comes in: with n = 7, w = 100, a = 4, b = 7 and s = 250, J is
                    // -50 and the left edge is 450.
                    if (s <= (n - b + 1) * w)
                        J = (a - b + 1) * w;
                    else
                        J = (a - n) * w + s <= 0 ? (a - n) * w + s : 0;
                }
            }
        } else {
            J = 0;
            C = 0;
        }

        PlacedItem bar;
        bar.item = item;
        bar.firstDayIndex = a;
        bar.lastDayIndex = b;
        bar.rowPosition = source.row;
        bar.rowTotal = source.rowCount;
        bar.isSpanned = item.isSpanned;
        const int r = source.row;
        // Collapsed, rows 0 to 2 show; row 3 shows only when the item's row total is exactly 4.
        const bool hidden = r < 0 || r * kAllDayRowHeight >= panel.fullHeight ||
                            (!panel.expanded && r >= (source.rowCount == 4 ? 4 : 3));
        if (hidden) {
            // A hidden bar keeps an empty tile and stays in the list, because the counts below
            // still need its row.
            bar.tile = TileRect{QRectF(), 0};
        } else {
            double left, right;
            if (!panel.rightToLeft) {
                left = a * w - J;
                right = b * w - p - C + 1;
            } else {
                left = (n - b) * w + p - J;
                right = (n - a) * w - C;
            }
            const double top = r * kAllDayRowHeight;
            bar.tile = TileRect{QRectF(QPointF(left, top), QPointF(right, top + 20)), 2};
        }
        const int index = int(out.bars.size());
        out.bars.append(bar);
        for (int day = a; day < b; ++day)
            out.dayPlacements[day].append(index);
    }

    // Up to four rows of content need no count. Beyond that, each day is judged by its own highest
    // row total.
    if (panel.fullHeight > 4 * kAllDayRowHeight) {
        int highest = 0;
        for (const PlacedItem &bar : std::as_const(out.bars))
            highest = std::max(highest, bar.rowTotal);
        if (rowsThatFit < highest) {
            for (auto day = out.dayPlacements.cbegin(); day != out.dayPlacements.cend(); ++day) {
                int dayHighest = 0;
                for (const int index : day.value())
                    dayHighest = std::max(dayHighest, out.bars[index].rowTotal);
                if (rowsThatFit >= dayHighest)
                    continue;
                int count = 0;
                for (const int index : day.value()) {
                    const PlacedItem &bar = out.bars[index];
                    // The last fitting row counts as hidden too when its bar's total is too large:
                    // with room for 3 rows, five bars with a total of 5 give rows 2, 3 and 4, so
                    // 3.
                    if (bar.rowPosition >= rowsThatFit ||
                        (bar.rowPosition == rowsThatFit - 1 && bar.rowTotal > rowsThatFit))
                        ++count;
                }
                if (count > 0)
                    out.hiddenCounts[day.key()] = count;
            }
        }
    }
    return out;
}

namespace {

// Month placements by the day of their start, then by end, all-day first, then start;
// the item order breaks every tie so that the sort is well defined.
bool monthPlacementLess(const PlacedItem &x, const PlacedItem &y, const ItemSortFactsOf &factsOf)
{
    const CalendarItem &a = *x.item;
    const CalendarItem &b = *y.item;
    const auto startOf = [](const CalendarItem &i) {
        // All-day items compare by whole days, whatever time of day they carry.
        return i.isAllDay ? QDateTime(i.exactStartTime.date(), QTime(0, 0)) : i.exactStartTime;
    };
    const auto endOf = [](const CalendarItem &i) { return i.isAllDay ? endOfDay(i.exactEndTime) : i.exactEndTime; };
    const QDateTime sA = startOf(a), sB = startOf(b);
    if (sA.date() != sB.date())
        return sA < sB;
    const QDateTime eA = endOf(a), eB = endOf(b);
    if (eA.date() != eB.date()) {
        const int order = compareCalendarItems(a, b, factsOf);
        if (order != 0)
            return order < 0;
    } else {
        if (a.isAllDay != b.isAllDay)
            return a.isAllDay;
        if (!a.isAllDay && sA != sB)
            return sA < sB;
    }
    // Segments of one item are equal up to here, so the part in the earlier week comes first.
    if (x.firstDayIndex != y.firstDayIndex)
        return x.firstDayIndex < y.firstDayIndex;
    return compareCalendarItems(a, b, factsOf) < 0;
}

} // namespace

// Cuts items into segments of at most one week, sorts them and gives each the lowest row that is
// free on all its days. Rows count from 1 here.
MonthItemLayout placeMonthItems(const QList<CalendarItem> &items, const QList<QDateTime> &visibleDates,
                                const ItemSortFactsOf &factsOf)
{
    MonthItemLayout out;
    const int n = int(visibleDates.size());
    if (n == 0)
        return out;
    const int lastIndex = n - 1;
    for (const CalendarItem &item : items) {
        if (!itemOverlapsDates(item, visibleDates, false))
            continue;
        int first = indexOfDateInView(visibleDates, item.actualStartTime);
        // The item overlaps the page but its start is not among the dates, so it begins in the
        // first cell; a missing end likewise becomes the last cell.
        if (first < 0)
            first = 0;
        int last = indexOfDateInView(visibleDates, item.actualEndTime);
        if (last < 0 || last > lastIndex)
            last = lastIndex;
        const bool singleDay = !item.isSpanned && item.actualStartTime.date() == item.actualEndTime.date();
        if (singleDay) {
            PlacedItem segment;
            segment.item = item;
            segment.firstDayIndex = first;
            segment.lastDayIndex = last;
            out.segments.append(segment);
            continue;
        }
        while (true) {
            PlacedItem segment;
            segment.item = item;
            segment.firstDayIndex = first;
            segment.isSpanned = true;
            // The last cell of the week that holds `first`: 9 gives 13. An item over cells 12 to
            // 16 becomes the segments 12 to 13 and 14 to 16.
            const int rowEnd = first / 7 * 7 + 6;
            if (last <= rowEnd) {
                segment.lastDayIndex = last;
                out.segments.append(segment);
                break;
            }
            segment.lastDayIndex = rowEnd;
            out.segments.append(segment);
            first = rowEnd + 1;
        }
    }
    if (out.segments.isEmpty())
        return out;

    std::stable_sort(out.segments.begin(), out.segments.end(),
                     [&](const PlacedItem &x, const PlacedItem &y) { return monthPlacementLess(x, y, factsOf); });
    // Per day: row to the first segment (in list order) that holds it.
    QList<QHash<int, int>> rowsOfDay(n);
    for (int k = 0; k < out.segments.size(); ++k) {
        PlacedItem &segment = out.segments[k];
        segment.rowPosition = 1;
        segment.rowTotal = 1;
        // Moves down one row at a time until no day of the segment holds another one there; it
        // ends because the rows below the taken ones are empty.
        while (true) {
            int conflict = -1;
            for (int day = segment.firstDayIndex; day <= segment.lastDayIndex; ++day) {
                const auto found = rowsOfDay[day].constFind(segment.rowPosition);
                if (found != rowsOfDay[day].cend() && (conflict < 0 || found.value() < conflict))
                    conflict = found.value();
            }
            if (conflict < 0)
                break;
            const int next = segment.rowPosition + 1;
            segment.rowPosition = next;
            segment.rowTotal = next;
            // Tells the segment in the way that another lies below it. Three segments on one day
            // end with rows 1, 2 and 3 and totals 2, 3 and 3.
            out.segments[conflict].rowTotal = next;
        }
        for (int day = segment.firstDayIndex; day <= segment.lastDayIndex; ++day) {
            rowsOfDay[day].insert(segment.rowPosition, rowsOfDay[day].value(segment.rowPosition, k));
            out.dayPlacements[day].append(k);
        }
    }
    return out;
}

MonthItemLayout layoutMonthItems(const QList<CalendarItem> &items, const QList<QDateTime> &visibleDates, double width,
                                 double height, const MonthViewSettings &settings, bool rightToLeft,
                                 const ItemSortFactsOf &factsOf)
{
    // Other display modes get an empty result, without segments or day lists.
    if (settings.appointmentDisplayMode != MonthAppointmentDisplayMode::appointment)
        return {};
    MonthItemLayout out = placeMonthItems(items, visibleDates, factsOf);
    const double a = width / 7;
    const double d = height / 6;
    const int v = settings.appointmentDisplayCount;
    // Cells lower than the date label, or no rows to show: no bars and no regions.
    if (v <= 0 || d - 33 <= 0)
        return out;
    // The top 33 pixels of a cell are kept free and the rest is shared by the rows: a cell of 93
    // with 3 rows gives 20 each.
    const double e = (d - 33) / v;
    for (PlacedItem &segment : out.segments) {
        const int r = segment.rowPosition;
        // The last row shows a bar only when nothing lies below it; otherwise the region of hidden
        // items takes its place. With 2 rows and three segments on a day, the one in row 2 gets no
        // tile.
        if (r > v || (r == v && segment.rowTotal != v))
            continue;
        const int c = segment.firstDayIndex % 7;
        const double barWidth = (segment.lastDayIndex - segment.firstDayIndex + 1) * a + 1;
        // Right to left, the bar runs leftwards from its first day: with cells of 100, two days
        // from column 1 are 201 wide and start at 399, so they end at 600.
        const double left = rightToLeft ? (6 - c) * a - (barWidth - a) : c * a;
        const double top = (segment.firstDayIndex / 7) * d + 33 + (r - 1) * e;
        const double barHeight = e > 1 ? e - 1 : 0;
        segment.tile = TileRect{QRectF(left, top, barWidth, barHeight), std::min(0.1 * e, 2.0)};
    }
    for (auto day = out.dayPlacements.cbegin(); day != out.dayPlacements.cend(); ++day) {
        int highest = 0;
        for (const int index : day.value())
            highest = std::max(highest, out.segments[index].rowTotal);
        if (highest <= v)
            continue;
        const int column = day.key() % 7;
        const double left = rightToLeft ? (6 - column) * a : column * a;
        // The same place as the last row of bars, since 33 + (v - 1) * e equals d - e.
        const double top = (day.key() / 7) * d + d - e;
        out.moreRegions.insert(day.key(), TileRect{QRectF(left, top, a, e > 1 ? e - 1 : 0), 0});
    }
    return out;
}

// A width of exactly 767 still counts as narrow.
bool isNarrowScheduleLayout(bool isMobilePlatform, double width) { return isMobilePlatform || width <= 767; }

double timelineRowHeight(CalendarView view) { return view == CalendarView::timelineMonth ? 25 : 60; }

// Stacks the items of one day from top to bottom. It sorts the caller's list in place, so that row
// i belongs to items[i] afterwards.
QList<PlacedItem> layoutScheduleDayItems(QList<CalendarItem> &items, double listWidth, double labelWidth,
                                         bool hasScheduleSettings, bool isMobilePlatform)
{
    QList<PlacedItem> rows;
    if (items.isEmpty())
        return rows;
    // The width limit applies to the whole view, so the label column is added back to the list.
    const bool wide = hasScheduleSettings && !isNarrowScheduleLayout(isMobilePlatform, listWidth + labelWidth);
    std::stable_sort(items.begin(), items.end(), [](const CalendarItem &x, const CalendarItem &y) {
        if (x.isSpanned != y.isSpanned)
            return x.isSpanned;
        if (x.isAllDay != y.isAllDay)
            return x.isAllDay;
        return x.actualStartTime < y.actualStartTime;
    });
    const double tall = hasScheduleSettings ? 46 : 50;
    // The two heights differ only without schedule settings: 50 for a timed item within a day, 25
    // for the others.
    const double shortHeight = hasScheduleSettings ? 46 : 25;
    double y = 5;
    for (const CalendarItem &item : std::as_const(items)) {
        const bool crossesDays = item.actualEndTime.date().day() != item.actualStartTime.date().day() || item.isSpanned;
        const double h = (!item.isAllDay && !crossesDays) || wide ? tall : shortHeight;
        PlacedItem row;
        row.item = item;
        row.tile = TileRect{QRectF(0, y, listWidth - 8, h), std::min(0.1 * h, 5.0)};
        rows.append(row);
        // Leaves 6 pixels between rows: after a first row of 50 at 5, the second starts at 61.
        y += h + 6;
    }
    return rows;
}

} // namespace quorin::calendar_engine
