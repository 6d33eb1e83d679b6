/*
 * Compares calendar items and does date arithmetic on wall-clock readings, meaning the date and
 * time a clock shows regardless of UTC offset. Adding, subtracting and ordering work on plain
 * numbers where the offset cannot matter and fall back to real instants elsewhere.
 */
#include "app/features/calendar/engine/core/calendar_item.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <cstdlib>

namespace quorin::calendar_engine {

namespace {

std::optional<QDateTime> present(const QDateTime &t)
{
    if (t.isNull())
        return std::nullopt;
    return t;
}

bool sameMinute(const QDateTime &a, const QDateTime &b) { return isSameDateTimeToMinute(present(a), present(b)); }

// Two absent lists are equal, but an absent list and an empty one are not. The order of the dates
// counts.
bool sameDays(const std::optional<QList<QDateTime>> &a, const std::optional<QList<QDateTime>> &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (!isSameDay(a->at(i), b->at(i)))
            return false;
    }
    return true;
}

} // namespace

// exactStartTime and exactEndTime take no part in the comparison.
bool CalendarItem::operator==(const CalendarItem &other) const
{
    if (this == &other)
        return true;
    return sameMinute(startTime, other.startTime) && sameMinute(endTime, other.endTime) &&
           sameMinute(actualStartTime, other.actualStartTime) && sameMinute(actualEndTime, other.actualEndTime) &&
           isSpanned == other.isSpanned && isAllDay == other.isAllDay && recurrenceId == other.recurrenceId &&
           id == other.id && data == other.data && subject == other.subject && color == other.color &&
           recurrenceRule == other.recurrenceRule &&
           sameDays(recurrenceExceptionDates, other.recurrenceExceptionDates);
}

CalendarItem copyCalendarItem(const CalendarItem &item) { return item; }

namespace {

constexpr qint64 kMSecsPerDay = 86'400'000;
// No two offsets of a zone lie further apart than this.
constexpr qint64 kWidestOffsetChange = 26 * 3'600'000;

bool isPlainLocal(const QDateTime &t) { return t.timeSpec() == Qt::LocalTime && t.isValid(); }

qint64 readingOf(const QDateTime &t)
{
    return t.date().toJulianDay() * kMSecsPerDay + t.time().msecsSinceStartOfDay();
}

} // namespace

QDateTime addWallClockDuration(const QDateTime &t, std::chrono::milliseconds d)
{
    // Where the result's day is away from a change of offset, its reading is t's reading
    // plus d, whatever offset t has: no instant is needed.
    if (isPlainLocal(t) && t.time().msec() == 0 && d.count() % 1000 == 0) {
        const qint64 reading = readingOf(t) + d.count();
        // Rounds down for negative readings too, so the time of day stays within 0 to 86399999: a
        // reading of -1 gives day -1 and 86399999 ms.
        const qint64 day = reading >= 0 ? reading / kMSecsPerDay : -((-reading + kMSecsPerDay - 1) / kMSecsPerDay);
        const QDate date = QDate::fromJulianDay(day);
        if (localOffsetSteadyAround(date))
            return localWallClock(date, QTime::fromMSecsSinceStartOfDay(int(reading - day * kMSecsPerDay)));
    }
    const QDateTime r = t.addMSecs(d.count());
    // Noon at offset +1 h plus 24 hours is 13:00 where the offset has become +2 h; the shift of
    // -3600 s brings it back to noon.
    const int shift = t.offsetFromUtc() - r.offsetFromUtc();
    return shift == 0 ? r : r.addSecs(shift);
}

std::chrono::milliseconds wallClockDifference(const QDateTime &a, const QDateTime &b)
{
    // elapsed + (offset of b - offset of a) is the difference of the readings.
    if (isPlainLocal(a) && isPlainLocal(b))
        return std::chrono::milliseconds(readingOf(b) - readingOf(a));
    return dstAwareDifference(a, b);
}

bool wallClockBefore(const QDateTime &a, const QDateTime &b)
{
    if (isPlainLocal(a) && isPlainLocal(b)) {
        // Readings order like instants unless an offset change lies between them.
        const qint64 difference = readingOf(b) - readingOf(a);
        // When clocks go back, 02:30 before the change is earlier than 02:10 after it, though its
        // reading is larger. Readings decide only if they lie at least 26 hours apart or both days
        // are clear of a change.
        if (std::llabs(difference) >= kWidestOffsetChange ||
            (localOffsetSteadyAround(a.date()) && localOffsetSteadyAround(b.date())))
            return difference > 0;
    }
    return a < b;
}

bool isMultiDay(const QDateTime &start, const QDateTime &end)
{
    // 22:00 to 06:00 crosses midnight but lasts 8 hours, so it is not multi-day.
    return start.date() != end.date() && wholeDays(wallClockDifference(start, end)) >= 1;
}

} // namespace quorin::calendar_engine
