#pragma once

#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// One attendee in the Google Calendar form, only the fields it has.
QJsonObject googleAttendeeJson(const EventAttendeeEntity &attendee);

// The change set of EventEntity copies: every entry is optional and an absent one keeps
// the field, except the Google sequence (raised by one when not given) and the Outlook
// hasAttachments (kept only with a non-empty attachment list).
struct EventChanges {
    const EventEntity *editedEvent = nullptr; // supplies server-owned parts (conference, organizer)
    std::optional<CalendarEntity> calendar;
    std::optional<QDateTime> occurrenceStart;
    std::optional<QDateTime> occurrenceEnd;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> location;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<bool> isAllDay;
    std::optional<QString> timeZone;
    std::optional<QDateTime> originalStartTime;
    std::optional<RecurrenceRule> rule;
    bool removeRecurrence = false;
    std::optional<QList<EventAttendeeEntity>> attendees;
    std::optional<QList<EventAttachmentEntity>> attachments;
    std::optional<QList<EventReminderEntity>> reminders;
    std::optional<QString> conference; // "added" asks for a new meeting
    bool removeConference = false;
    std::optional<QString> status;
    std::optional<QString> id;
    bool clearId = false;
    std::optional<QString> iCalUID;
    bool clearICalUID = false;
    std::optional<QString> recurringEventId;
    bool clearRecurringEventId = false;
    std::optional<qint64> sequence;
    // Further Google fields by their resource names ("colorId", "transparency", ...).
    QJsonObject googleFields;
};

// A new record with the changes applied to its provider event; isLocallyChanged is set.
EventEntity copyWith(const EventEntity &event, const EventChanges &changes);

// The fields of the event editor.
struct NewEventFields {
    QList<EventAttachmentEntity> attachments;
    QList<EventAttendeeEntity> attendees;
    CalendarEntity calendar;
    CalendarEntityType calendarType = CalendarEntityType::google;
    QString conference; // "added" asks for a new meeting; otherwise a meeting link
    QString description;
    QDateTime end;
    std::optional<QString> id;
    bool isAllDay = false;
    QString location;
    QList<EventReminderEntity> reminders;
    std::optional<RecurrenceRule> rule;
    std::optional<qint64> sequence;
    QDateTime start;
    std::optional<QString> timeZone;
    QString title;
    bool isLocallyChanged = false;
    const EventEntity *editedEvent = nullptr;
};

EventEntity createEventEntity(const NewEventFields &fields);

// Replaces the provider event's start and end in place and marks the record changed; the
// Google sequence is not raised. Without a zone name the old zones stay.
void moveEventTimes(EventEntity &event, const QDateTime &start, const QDateTime &end, bool isAllDay,
                    const std::optional<QString> &timeZone = std::nullopt);

// The marker that stands for a deleted event until the server answers; its Google
// sequence is one higher, so a stale server copy does not replace it.
EventEntity cancelledEventCopy(const EventEntity &event);
// The marker of one cancelled occurrence of a series.
EventEntity cancelledOccurrenceOf(const EventEntity &event, const QString &id,
                                  const std::optional<QDateTime> &originalStart, const QString &seriesId);

// The id of an event the server has not numbered yet: milliseconds since the epoch
// directly followed by a random number from 0 to 99998.
QString generateLocalId();
// The same with a given time and random number.
QString localIdFrom(qint64 msecsSinceEpoch, int random);

// The UTC text of a date-time: ISO 8601 with milliseconds and "Z".
QString utcText(const QDateTime &time);

} // namespace quorin
