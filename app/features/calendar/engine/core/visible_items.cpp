/*
 * Turns stored items into the pieces a page draws. visibleItemsInRange first moves each item into
 * the view's zone, then expands a series into occurrences, drops what misses the range, and last
 * splits or trims what crosses dates. The exact times keep the full extent while the actual times
 * are cut, so both must be set before any cutting.
 */
#include "app/features/calendar/engine/core/visible_items.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/recurrence_expansion.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

namespace quorin::calendar_engine {

namespace {

// Reads the actual times, so the answer for a trimmed part is about the part and not the whole
// item.
bool multiDay(const CalendarItem &item) { return isMultiDay(item.actualStartTime, item.actualEndTime); }

bool isInside(const QDateTime &t, const QDateTime &R0, const QDateTime &R1)
{
    // The date tests also accept moments on the first or last day that equal an edge, which the
    // strict comparisons leave out.
    return (wallClockBefore(R0, t) && wallClockBefore(t, R1)) || t.date() == R0.date() || t.date() == R1.date();
}

} // namespace

bool itemOverlapsRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                       const QDateTime &rangeEnd)
{
    if (wallClockBefore(rangeStart, start))
        return wallClockBefore(start, rangeEnd);
    // Only dates are compared here, so an item that ends at 00:00 on the range's first day still
    // overlaps.
    return start.date() == rangeStart.date() || end.date() >= rangeStart.date();
}

bool isItemWithinRange(const CalendarItem &item, const QDateTime &rangeStart, const QDateTime &rangeEnd)
{
    return isDateWithinRange(rangeStart, rangeEnd, item.actualStartTime) &&
           isDateWithinRange(rangeStart, rangeEnd, item.actualEndTime);
}

QList<CalendarItem> visibleItemsInRange(QDate first, QDate last, QList<CalendarItem> &items,
                                        const std::optional<QString> &viewZone, bool monthOrTimeline,
                                        bool splitAtMidnight)
{
    // Held for the whole loop, since every item needs at least two conversions.
    const LocalZonePass pass;
    const QDateTime R0 = localWallClock(first, QTime(0, 0));
    const QDateTime R1 = localWallClock(last, QTime(23, 59, 59));
    QList<CalendarItem> visible;
    QList<CalendarItem> candidates;
    for (CalendarItem &item : items) {
        item.actualStartTime = convertTimeZone(item.startTime, std::nullopt, viewZone);
        item.actualEndTime = convertTimeZone(item.endTime, std::nullopt, viewZone);
        item.exactStartTime = item.actualStartTime;
        item.exactEndTime = item.actualEndTime;
        // The list is reused, so the occurrences of the item before must go first.
        candidates.clear();
        if (!item.recurrenceRule || item.recurrenceRule->isEmpty())
            candidates.append(item);
        else
            expandItemRecurrence(item, candidates, R0, R1, viewZone);

        for (CalendarItem &C : candidates) {
            const QDateTime &A = C.actualStartTime;
            const QDateTime &B = C.actualEndTime;
            const QDateTime &X = C.exactStartTime;
            const QDateTime &Y = C.exactEndTime;
            if (!itemOverlapsRange(A, B, R0, R1))
                continue;
            const bool crossesDates = X.date() != Y.date() && wallClockBefore(X, Y);
            // Only items shorter than a day are split, and not those ending at midnight, whose
            // second half would be empty. 22:00 to 02:00 becomes 22:00 to 23:59:59 and 00:00 to
            // 02:00, while 22:00 to 00:00 stays whole.
            if (splitAtMidnight && crossesDates && wholeDays(wallClockDifference(X, Y)) < 1 &&
                (Y.time().hour() != 0 || Y.time().minute() != 0) && !C.isAllDay && !monthOrTimeline) {
                CalendarItem before = C;
                before.actualEndTime = localWallClock(X.date(), QTime(23, 59, 59));
                CalendarItem after = C;
                after.actualStartTime = localWallClock(Y.date(), QTime(0, 0));
                // Each half is tested by itself, because at the edge of the range just one of them
                // may belong to it.
                if (itemOverlapsRange(before.actualStartTime, before.actualEndTime, R0, R1))
                    visible.append(std::move(before));
                if (itemOverlapsRange(after.actualStartTime, after.actualEndTime, R0, R1))
                    visible.append(std::move(after));
                continue;
            }
            // Day views keep longer items whole here; only date-crossing items of month or
            // timeline views go on to be trimmed.
            if (!crossesDates || !monthOrTimeline) {
                visible.append(C);
                continue;
            }
            CalendarItem part = C;
            if (isItemWithinRange(C, R0, R1)) {
                // Kept whole.
            } else if (isInside(A, R0, R1)) {
                // For a range from the 1st to the 7th, an item from the 5th to the 10th now ends
                // on the 7th at 23:59:59.
                part.actualEndTime = R1;
            } else if (!isInside(B, R0, R1)) {
                // Neither end is inside, so the item covers the whole range and both ends are
                // trimmed.
                part.actualStartTime = R0;
                part.actualEndTime = R1;
            } else {
                part.actualStartTime = R0;
            }
            // Must follow the trimming, as it depends on the new actual times.
            part.isSpanned = multiDay(part);
            visible.append(std::move(part));
        }
    }
    return visible;
}

} // namespace quorin::calendar_engine
