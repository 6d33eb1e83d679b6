#pragma once

#include "app/features/calendar/data/event_entity.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorin::calendar_engine::test {

// A Google event of the calendar `calendarId` in `colour`, read from its JSON, with the
// sample-date shift kept out.
inline EventEntity googleEventOf(const char *json, const char *calendarId = "maria.keller@example.com",
                                 const char *colour = "#039be5")
{
    EventEntity event;
    event.calendarType = CalendarEntityType::google;
    event.calendar.id = QString::fromLatin1(calendarId);
    event.calendar.name = QString::fromLatin1(calendarId);
    event.calendar.backgroundColor = QString::fromLatin1(colour);
    event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    event.isLocallyChanged = true;
    return event;
}

} // namespace quorin::calendar_engine::test
