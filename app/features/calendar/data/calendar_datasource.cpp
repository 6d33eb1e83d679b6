/*
 * Holds the helpers around the calendar data sources: picking an account's calendars, wrapping a
 * provider's event in the common event type, and merging the listings of several accounts. The
 * merge joins the flat event lists first and groups them by calendar id at the end, so events of
 * one calendar id seen through two accounts land in the same group.
 */
#include "app/features/calendar/data/calendar_datasource.h"

#include <QTimeZone>

namespace quorin {

QList<CalendarEntity> calendarsOfAccount(const QList<CalendarEntity> &calendars, CalendarEntityType type,
                                         const QString &email)
{
    QList<CalendarEntity> mine;
    for (const CalendarEntity &calendar : calendars) {
        // A calendar without a type counts as google.
        if (calendar.type.value_or(CalendarEntityType::google) == type && calendar.email == email)
            mine << calendar;
    }
    return mine;
}

// The payload and calendarType must be set together, because the repository picks the data source
// of an event by calendarType.
EventEntity googleEventEntity(GoogleEvent event, CalendarEntity calendar)
{
    EventEntity entity;
    entity.googleEvent = std::move(event);
    entity.calendar = std::move(calendar);
    entity.calendarType = CalendarEntityType::google;
    return entity;
}

EventEntity outlookEventEntity(OutlookEventEntity event, CalendarEntity calendar)
{
    EventEntity entity;
    entity.msEvent = std::move(event);
    entity.calendar = std::move(calendar);
    entity.calendarType = CalendarEntityType::microsoft;
    return entity;
}

QHash<QString, QList<EventEntity>> groupByCalendar(const QList<EventEntity> &events)
{
    QHash<QString, QList<EventEntity>> grouped;
    for (const EventEntity &event : events)
        grouped[event.calendar.id] << event;
    return grouped;
}

void AccountEvents::dropEventsOfFailedCalendars()
{
    if (!failedCalendarIds.isEmpty())
        events.removeIf([this](const EventEntity &event) { return failedCalendarIds.contains(event.calendar.id); });
}

QCoro::Task<CalendarEventFetchResult> mergeAccountListings(std::vector<QCoro::Task<AccountEvents>> running)
{
    CalendarEventFetchResult result;
    QList<EventEntity> events;
    std::exception_ptr firstError;
    for (auto &task : running) {
        try {
            const AccountEvents fetched = co_await task;
            events << fetched.events;
            result.failedCalendarIds.unite(fetched.failedCalendarIds);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    // One listing that threw discards the events of all the others. Ids in failedCalendarIds are
    // milder: they are passed on and do not fail the merge.
    if (firstError)
        std::rethrow_exception(firstError);
    result.events = groupByCalendar(events);
    co_return result;
}

QString serviceTimeText(const QDateTime &time)
{
    // The conversion to UTC has to come first, since the "Z" is appended as fixed text: 02:00 at
    // an offset of +02:00 becomes "00:00:00.000Z".
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace quorin
