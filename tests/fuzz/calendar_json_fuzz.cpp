// Events and calendars as Google Calendar and Graph describe them, into the stored
// event (with its recurrence rule and reminder rows), and the stored records themselves.

#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_recurrence.h"
#include "app/features/calendar/data/event_reminder_rows.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/google_event.h"
#include "app/features/calendar/data/outlook_event_entity.h"

#include "app/core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>

using namespace quorin;

namespace {

template<typename Read>
void readSafely(Read read)
{
    try {
        read();
    } catch (const Error &) {
        // A record the reader refuses, with a clear error.
    }
}

void useEvent(const EventEntity &event)
{
    readSafely([&] { (void)recurrenceRuleLine(event); });
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    readSafely([&] {
        (void)eventReminderRows(event, QStringLiteral("user-1"), QStringLiteral("device-1"), QStringLiteral("passphrase"), now)
            .size();
    });
    readSafely([&] { (void)eventFromJson(eventToJson(event)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    QList<QJsonObject> objects;
    if (document.isObject())
        objects << document.object();
    for (const QJsonValue &value : document.array())
        objects << value.toObject();
    CalendarEntity calendar;
    calendar.id = QStringLiteral("primary");
    for (const QJsonObject &object : objects) {
        readSafely([&] { useEvent(listedGoogleEvent(object, calendar)); });
        readSafely([&] { useEvent(googleEventEntity(GoogleEvent::fromJson(object), calendar)); });
        readSafely([&] { useEvent(outlookEventEntity(outlookEventFromJson(object), calendar)); });
        readSafely([&] { useEvent(eventFromJson(object)); });
        readSafely([&] { (void)calendarFromJson(object); });
    }
    return 0;
}
