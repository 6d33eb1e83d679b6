#include "app/features/calendar/view/calendar_navigation.h"

#include <QTimeZone>

namespace quorin::calendar_view {

namespace {

QDateTime atWallClock(const QDate &date, const QTime &time, const QDateTime &like)
{
    QDateTime result(date, time, like.timeSpec() == Qt::TimeZone ? Qt::LocalTime : like.timeSpec());
    if (like.timeSpec() == Qt::TimeZone)
        result = QDateTime(date, time, like.timeZone());
    return result;
}

} // namespace

QDateTime floorToQuarterHour(const QDateTime &t)
{
    const QTime time = t.time();
    return atWallClock(t.date(), QTime(time.hour(), time.minute() / 15 * 15), t);
}

QDateTime nextQuarterHour(const QDateTime &t)
{
    const QDateTime floored = floorToQuarterHour(t);
    const QTime time = floored.time();
    const int minutes = time.hour() * 60 + time.minute() + 15;
    if (minutes >= 24 * 60)
        return atWallClock(floored.date().addDays(1), QTime(0, 0), t);
    return atWallClock(floored.date(), QTime(minutes / 60, minutes % 60), t);
}

QDateTime weekStartAlignment(const QDateTime &date, int startWeekday)
{
    const int weekday = date.date().dayOfWeek();
    const int back = weekday == 7 ? 7 - startWeekday : weekday - (startWeekday % 7);
    return date.addDays(-back);
}

QDateTime monthStartShifted(const QDateTime &date, int months)
{
    const QDate first = QDate(date.date().year(), date.date().month(), 1).addMonths(months);
    return atWallClock(first, QTime(0, 0), date);
}

std::optional<QDateTime> periodTarget(CalendarType type, bool next, const std::optional<QDateTime> &displayDate,
                                      const QDateTime &focusedDate)
{
    if (type == CalendarType::month)
        return monthStartShifted(focusedDate, next ? 1 : -1);
    if (!displayDate)
        return std::nullopt;
    const int days = calendarTypeStepDays(type);
    return displayDate->addDays(next ? days : -days);
}

std::optional<QDateTime> dayKeepingTimeTarget(bool next, const std::optional<QDateTime> &displayDate,
                                              const std::optional<QDateTime> &firstVisible)
{
    if (!displayDate || !firstVisible)
        return std::nullopt;
    const QTime time(firstVisible->time().hour(), firstVisible->time().minute());
    return atWallClock(displayDate->date().addDays(next ? 1 : -1), time, *displayDate);
}

} // namespace quorin::calendar_view
