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

QString serviceTimeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace quorin
