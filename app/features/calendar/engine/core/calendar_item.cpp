#include "app/features/calendar/engine/core/calendar_item.h"

#include "app/core/time/calendar_dates.h"

namespace quorin::calendar_engine {

namespace {

std::optional<QDateTime> present(const QDateTime &t)
{
    if (t.isNull())
        return std::nullopt;
    return t;
}

bool sameMinute(const QDateTime &a, const QDateTime &b) { return isSameDateTimeToMinute(present(a), present(b)); }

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

QDateTime addWallClockDuration(const QDateTime &t, std::chrono::milliseconds d)
{
    const QDateTime r = t.addMSecs(d.count());
    const int shift = t.offsetFromUtc() - r.offsetFromUtc();
    return shift == 0 ? r : r.addSecs(shift);
}

bool isMultiDay(const QDateTime &start, const QDateTime &end)
{
    return start.date() != end.date() && wholeDays(dstAwareDifference(start, end)) >= 1;
}

} // namespace quorin::calendar_engine
