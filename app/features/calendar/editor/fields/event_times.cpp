/*
 * Works out new start, end and all-day values without side effects: the functions take the times
 * by value and return the changed copy. timedStart and timedEnd tie them together: withNewStart()
 * and withNewEnd() refresh them only while the event is timed, and withAllDayToggled() takes the
 * times of day back from them.
 */
#include "app/features/calendar/editor/fields/event_times.h"

#include "app/features/calendar/editor/fields/time_list.h"

#include <algorithm>

namespace quorin::calendar_editor {

namespace {

QDateTime onDayAt(const QDateTime &day, QTime time)
{
    return wallClockLike(day, day.date(), time);
}

QDateTime midnightOf(const QDateTime &day)
{
    return onDayAt(day, QTime(0, 0));
}

} // namespace

EventTimes withNewStart(EventTimes times, const QDateTime &start)
{
    if (times.isAllDay) {
        times.start = start;
        times.end = start;
        return times;
    }
    // Measured before the start is replaced: 9:00 to 10:30 moved to 11:00 ends at 12:30.
    const qint64 length = times.start.msecsTo(times.end);
    times.start = start;
    times.end = start.addMSecs(length);
    times.timedStart = times.start;
    times.timedEnd = times.end;
    return times;
}

EventTimes withNewEnd(EventTimes times, const QDateTime &end, int defaultMinutes)
{
    times.end = end;
    if (times.isAllDay) {
        if (times.start > end)
            times.start = end;
        return times;
    }
    // With a start of 10:00, a new end of 8:00 and 30 minutes, the start becomes 7:30. An end
    // equal to the start is left as a length of zero.
    if (times.start > end)
        times.start = end.addSecs(-qint64(defaultMinutes) * 60);
    times.timedStart = times.start;
    times.timedEnd = times.end;
    return times;
}

EventTimes withAllDayToggled(EventTimes times, bool endAfterStart)
{
    times.isAllDay = !times.isAllDay;
    if (!times.isAllDay) {
        times.start = onDayAt(times.start, times.timedStart.time());
        times.end = onDayAt(times.end, times.timedEnd.time());
        // Remembered times of 23:00 and 00:30 put back on one day would end before they start, so
        // the end goes to the next day.
        if (endAfterStart && times.end < times.start)
            times.end = times.end.addDays(1);
        times.timedStart = times.start;
        times.timedEnd = times.end;
        return times;
    }
    times.start = midnightOf(times.start);
    // Compared with the start already at midnight, so an end before the start's day is raised to
    // that day.
    times.end = midnightOf(std::max(times.end, times.start));
    return times;
}

EventTimes withDuration(EventTimes times, int minutes)
{
    times.end = times.start.addSecs(qint64(minutes) * 60);
    times.timedEnd = times.end;
    return times;
}

qint64 eventLengthMinutes(const EventTimes &times)
{
    // The division drops a part of a minute, so 90 seconds count as 1.
    return times.start.secsTo(times.end) / 60;
}

QString durationPresetLabel(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

bool guestsVisible(bool hasEvent, bool isOutlook, std::optional<bool> guestsCanSeeOtherGuests)
{
    return !hasEvent || isOutlook || guestsCanSeeOtherGuests.value_or(true);
}

} // namespace quorin::calendar_editor
