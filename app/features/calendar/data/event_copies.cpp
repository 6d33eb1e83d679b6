#include "app/features/calendar/data/event_copies.h"

#include "app/core/record/enum_names.h"
#include "app/core/record/record_fields.h"
#include "app/core/time/time_zones.h"
#include "app/features/calendar/data/event_recurrence.h"

#include <QRandomGenerator>
#include <QUuid>

namespace quorin {

QJsonObject googleAttendeeJson(const EventAttendeeEntity &attendee)
{
    QJsonObject json;
    if (attendee.comment)
        json.insert(QStringLiteral("comment"), *attendee.comment);
    if (attendee.displayName)
        json.insert(QStringLiteral("displayName"), *attendee.displayName);
    if (attendee.email)
        json.insert(QStringLiteral("email"), *attendee.email);
    if (attendee.id)
        json.insert(QStringLiteral("id"), *attendee.id);
    if (attendee.organizer)
        json.insert(QStringLiteral("organizer"), *attendee.organizer);
    if (attendee.responseStatus)
        json.insert(QStringLiteral("responseStatus"), enumName(*attendee.responseStatus));
    return json;
}

namespace {

const QString kConferenceAdded = QStringLiteral("added");

QJsonObject meetRequest()
{
    return QJsonObject{{QStringLiteral("createRequest"),
                        QJsonObject{{QStringLiteral("conferenceSolutionKey"),
                                     QJsonObject{{QStringLiteral("type"), QStringLiteral("hangoutsMeet")}}},
                                    {QStringLiteral("requestId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}}}};
}

QJsonArray googleAttendees(const QList<EventAttendeeEntity> &attendees)
{
    QJsonArray array;
    for (const EventAttendeeEntity &attendee : attendees)
        array.append(googleAttendeeJson(attendee));
    return array;
}

QJsonArray googleAttachments(const QList<EventAttachmentEntity> &attachments)
{
    QJsonArray array;
    for (const EventAttachmentEntity &attachment : attachments) {
        QJsonObject json;
        json::putOptional(json, QStringLiteral("fileId"), attachment.fileId);
        json::putOptional(json, QStringLiteral("fileUrl"), attachment.fileUrl);
        json::putOptional(json, QStringLiteral("iconLink"), attachment.iconLink);
        json::putOptional(json, QStringLiteral("mimeType"), attachment.mimeType);
        json::putOptional(json, QStringLiteral("title"), attachment.title);
        array.append(json);
    }
    return array;
}

QJsonObject googleReminders(const QList<EventReminderEntity> &reminders)
{
    QJsonArray overrides;
    for (const EventReminderEntity &reminder : reminders)
        overrides.append(eventReminderToJson(reminder));
    return QJsonObject{{QStringLiteral("overrides"), overrides}, {QStringLiteral("useDefault"), false}};
}

QString graphResponse(EventAttendeeResponseStatus status)
{
    switch (status) {
    case EventAttendeeResponseStatus::needsAction: return QStringLiteral("none");
    case EventAttendeeResponseStatus::declined: return QStringLiteral("declined");
    case EventAttendeeResponseStatus::tentative: return QStringLiteral("tentativelyAccepted");
    case EventAttendeeResponseStatus::accepted: return QStringLiteral("accepted");
    }
    return QStringLiteral("none");
}

QList<OutlookAttendee> outlookAttendees(const QList<EventAttendeeEntity> &attendees, bool withStatus)
{
    QList<OutlookAttendee> list;
    for (const EventAttendeeEntity &attendee : attendees) {
        OutlookAttendee converted;
        converted.emailAddress = OutlookEmailAddress{attendee.displayName, attendee.email};
        if (withStatus) {
            AttendeeStatus status;
            if (attendee.responseStatus)
                status.response = graphResponse(*attendee.responseStatus);
            status.time = utcText(QDateTime::currentDateTimeUtc());
            converted.status = status;
        }
        list.append(converted);
    }
    return list;
}

QList<OutlookEventAttachment> outlookAttachments(const QList<EventAttachmentEntity> &attachments)
{
    QList<OutlookEventAttachment> list;
    for (const EventAttachmentEntity &attachment : attachments) {
        OutlookEventAttachment converted;
        converted.id = attachment.fileId;
        converted.name = attachment.title;
        converted.contentType = attachment.mimeType;
        converted.size = attachment.size;
        converted.isInline = attachment.isInline;
        list.append(converted);
    }
    return list;
}

// {date} for an all-day value, else {dateTime}, with the zone.
QJsonObject googlePair(const QDateTime &value, bool allDay, const std::optional<QString> &zone)
{
    GoogleEventDateTime pair;
    if (allDay)
        pair.date = value.toLocalTime().date();
    else
        pair.dateTime = value;
    pair.timeZone = zone;
    return googleEventDateTimeToJson(pair);
}

std::optional<QString> zoneOf(const std::optional<GoogleEventDateTime> &value)
{
    return value ? value->timeZone : std::nullopt;
}

// The old date or date-time kept, only its zone replaced.
QJsonObject googleKept(const GoogleEvent &event, const QString &key, const std::optional<QString> &zone)
{
    QJsonObject json = event.object(key);
    if (zone)
        json.insert(QStringLiteral("timeZone"), *zone);
    return json;
}

GoogleEvent copiedGoogleEvent(const EventEntity &source, const EventChanges &c)
{
    const GoogleEvent &old = *source.googleEvent;
    QJsonObject replace = c.googleFields;
    const std::optional<GoogleEvent> edited =
        c.editedEvent ? googleEventWithExplicitRule(*c.editedEvent) : std::nullopt;

    if (c.attendees)
        replace.insert(QStringLiteral("attendees"), googleAttendees(*c.attendees));
    if (c.attachments && !c.attachments->isEmpty())
        replace.insert(QStringLiteral("attachments"), googleAttachments(*c.attachments));
    if (c.reminders && !c.reminders->isEmpty())
        replace.insert(QStringLiteral("reminders"), googleReminders(*c.reminders));
    if (edited && edited->has(QStringLiteral("conferenceData")))
        replace.insert(QStringLiteral("conferenceData"), edited->value(QStringLiteral("conferenceData")));
    else if (c.conference == kConferenceAdded)
        replace.insert(QStringLiteral("conferenceData"), meetRequest());
    if (edited) {
        for (const char *key : {"creator", "extendedProperties", "gadget", "organizer", "source"}) {
            if (edited->has(QLatin1String(key)))
                replace.insert(QLatin1String(key), edited->value(QLatin1String(key)));
        }
    }
    if (c.id)
        replace.insert(QStringLiteral("id"), *c.id);
    if (c.iCalUID)
        replace.insert(QStringLiteral("iCalUID"), *c.iCalUID);
    if (c.recurringEventId)
        replace.insert(QStringLiteral("recurringEventId"), *c.recurringEventId);
    if (c.removeRecurrence)
        replace.insert(QStringLiteral("recurrence"), QJsonArray());
    else if (c.rule)
        replace.insert(QStringLiteral("recurrence"), QJsonArray{c.rule->toString()});
    replace.insert(QStringLiteral("sequence"), c.sequence ? *c.sequence : (old.sequence() ? *old.sequence() + 1 : 0));

    const bool allDay = c.isAllDay.value_or(false);
    const std::optional<QString> startZone = c.timeZone ? c.timeZone : zoneOf(old.start());
    const std::optional<QString> endZone = c.timeZone ? c.timeZone : zoneOf(old.end());
    const QJsonObject start = c.start ? googlePair(*c.start, allDay, startZone)
                                      : googleKept(old, QStringLiteral("start"), c.timeZone);
    const QJsonObject end =
        c.end ? googlePair(*c.end, allDay, endZone) : googleKept(old, QStringLiteral("end"), c.timeZone);
    if (!start.isEmpty())
        replace.insert(QStringLiteral("start"), start);
    if (!end.isEmpty())
        replace.insert(QStringLiteral("end"), end);
    if (c.originalStartTime)
        replace.insert(QStringLiteral("originalStartTime"), googlePair(*c.originalStartTime, allDay, startZone));
    else if (old.has(QStringLiteral("originalStartTime")))
        replace.insert(QStringLiteral("originalStartTime"), googleKept(old, QStringLiteral("originalStartTime"), c.timeZone));

    if (c.title)
        replace.insert(QStringLiteral("summary"), *c.title);
    if (c.description)
        replace.insert(QStringLiteral("description"), *c.description);
    if (c.location)
        replace.insert(QStringLiteral("location"), *c.location);
    if (c.status)
        replace.insert(QStringLiteral("status"), *c.status);

    GoogleEvent copy = copyGoogleEvent(old, replace, c.removeConference);
    if (c.attendees && c.attendees->isEmpty())
        copy = copy.without(QStringLiteral("attendees"));
    if (c.clearId)
        copy = copy.without(QStringLiteral("id"));
    if (c.clearICalUID)
        copy = copy.without(QStringLiteral("iCalUID"));
    if (c.clearRecurringEventId)
        copy = copy.without(QStringLiteral("recurringEventId"));
    return copy;
}

OutlookEventEntity copiedOutlookEvent(const OutlookEventEntity &old, const EventChanges &c)
{
    OutlookEventEntity copy = old;
    const std::optional<QString> zone = c.timeZone ? c.timeZone
        : (old.start && old.start->timeZone)       ? old.start->timeZone
                                                   : (old.end ? old.end->timeZone : std::nullopt);
    if (c.editedEvent && c.editedEvent->msEvent) {
        if (c.editedEvent->msEvent->allowNewTimeProposals)
            copy.allowNewTimeProposals = c.editedEvent->msEvent->allowNewTimeProposals;
        if (c.editedEvent->msEvent->organizer)
            copy.organizer = c.editedEvent->msEvent->organizer;
    }
    if (c.title)
        copy.subject = c.title;
    if (c.description) {
        copy.body = OutlookItemBody{QStringLiteral("text"), *c.description};
        copy.bodyPreview = c.description;
    }
    if (c.location) {
        Location location;
        location.displayName = c.location;
        copy.location = location;
        copy.locations = QList<Location>{location};
    }
    if (c.start)
        copy.start = DateTimeTimeZone{utcText(*c.start), zone};
    if (c.end)
        copy.end = DateTimeTimeZone{utcText(*c.end), zone};
    if (c.isAllDay)
        copy.isAllDay = c.isAllDay;
    if (c.originalStartTime) {
        copy.originalStart = utcText(*c.originalStartTime);
        copy.originalStartTimeZone = zone;
        copy.originalEndTimeZone = zone;
    }
    if (c.removeRecurrence) {
        copy.recurrence.reset();
    } else if (c.rule) {
        std::optional<QString> startDate;
        if (c.start)
            startDate = c.start->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        else if (old.recurrence && old.recurrence->range)
            startDate = old.recurrence->range->startDate;
        copy.recurrence = ruleToOutlookRecurrence(zone, *c.rule, startDate);
    }
    if (c.attendees) {
        if (c.attendees->isEmpty())
            copy.attendees.reset();
        else
            copy.attendees = outlookAttendees(*c.attendees, true);
    }
    if (c.attachments)
        copy.attachments = c.attachments->isEmpty() ? std::nullopt
                                                    : std::optional(outlookAttachments(*c.attachments));
    if (!c.attachments || c.attachments->isEmpty())
        copy.hasAttachments.reset();
    if (c.status == QLatin1String("cancelled"))
        copy.isCancelled = true;
    if (c.id)
        copy.id = c.id;
    if (c.iCalUID)
        copy.iCalUId = c.iCalUID;
    return copy;
}

} // namespace

QString utcText(const QDateTime &time)
{
    return record::isoDateTime(time.toUTC());
}

EventEntity copyWith(const EventEntity &event, const EventChanges &changes)
{
    EventEntity copy;
    copy.calendarType = event.calendarType;
    copy.calendar = changes.calendar.value_or(event.calendar);
    copy.occurrenceStart = changes.occurrenceStart ? changes.occurrenceStart : event.occurrenceStart;
    copy.occurrenceEnd = changes.occurrenceEnd ? changes.occurrenceEnd : event.occurrenceEnd;
    copy.isLocallyChanged = true;
    if (event.calendarType == CalendarEntityType::google && event.googleEvent)
        copy.googleEvent = copiedGoogleEvent(event, changes);
    if (event.calendarType == CalendarEntityType::microsoft && event.msEvent)
        copy.msEvent = copiedOutlookEvent(*event.msEvent, changes);
    return copy;
}

EventEntity createEventEntity(const NewEventFields &f)
{
    EventEntity event;
    event.calendarType = f.calendarType;
    event.calendar = f.calendar;
    event.isLocallyChanged = f.isLocallyChanged;
    if (f.calendarType == CalendarEntityType::google) {
        QJsonObject json;
        if (!f.attachments.isEmpty())
            json.insert(QStringLiteral("attachments"), googleAttachments(f.attachments));
        if (!f.attendees.isEmpty())
            json.insert(QStringLiteral("attendees"), googleAttendees(f.attendees));
        const std::optional<GoogleEvent> edited =
            f.editedEvent ? googleEventWithExplicitRule(*f.editedEvent) : std::nullopt;
        if (edited && edited->has(QStringLiteral("conferenceData")))
            json.insert(QStringLiteral("conferenceData"), edited->value(QStringLiteral("conferenceData")));
        else if (f.conference == kConferenceAdded)
            json.insert(QStringLiteral("conferenceData"), meetRequest());
        json.insert(QStringLiteral("description"), f.description);
        json.insert(QStringLiteral("start"), googlePair(f.start, f.isAllDay, f.timeZone));
        json.insert(QStringLiteral("end"), googlePair(f.end, f.isAllDay, f.timeZone));
        if (!f.conference.isEmpty())
            json.insert(QStringLiteral("hangoutLink"), f.conference);
        if (f.id)
            json.insert(QStringLiteral("id"), *f.id);
        json.insert(QStringLiteral("location"), f.location);
        if (f.rule)
            json.insert(QStringLiteral("recurrence"), QJsonArray{f.rule->toString()});
        json.insert(QStringLiteral("reminders"), googleReminders(f.reminders));
        if (f.sequence)
            json.insert(QStringLiteral("sequence"), *f.sequence);
        json.insert(QStringLiteral("summary"), f.title);
        event.googleEvent = GoogleEvent::fromJson(json);
        return event;
    }
    OutlookEventEntity ms;
    if (!f.description.isEmpty()) {
        ms.body = OutlookItemBody{QStringLiteral("text"), f.description};
        ms.bodyPreview = f.description;
    }
    ms.start = DateTimeTimeZone{utcText(f.start), f.timeZone};
    ms.end = DateTimeTimeZone{utcText(f.end), f.timeZone};
    ms.id = f.id;
    ms.isAllDay = f.isAllDay;
    const OutlookEventEntity *edited = f.editedEvent && f.editedEvent->msEvent ? &*f.editedEvent->msEvent : nullptr;
    if (f.conference == kConferenceAdded) {
        ms.isOnlineMeeting = true;
        ms.onlineMeetingProvider = OnlineMeetingProviderType::unknown;
    } else if (edited) {
        ms.isOnlineMeeting = edited->isOnlineMeeting;
        ms.onlineMeetingProvider = edited->onlineMeetingProvider;
    }
    ms.isReminderOn = !f.reminders.isEmpty();
    for (const EventReminderEntity &reminder : f.reminders) {
        if (reminder.minutes && (!ms.reminderMinutesBeforeStart || *reminder.minutes < *ms.reminderMinutesBeforeStart))
            ms.reminderMinutesBeforeStart = reminder.minutes;
    }
    if (!f.location.isEmpty()) {
        Location location;
        location.displayName = f.location;
        ms.location = location;
        ms.locations = QList<Location>{location};
    }
    if (f.rule)
        ms.recurrence = ruleToOutlookRecurrence(f.timeZone, *f.rule,
                                                f.start.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
    ms.subject = f.title;
    if (f.sequence)
        ms.transactionId = QString::number(*f.sequence);
    if (!f.attendees.isEmpty())
        ms.attendees = outlookAttendees(f.attendees, false);
    if (!f.attachments.isEmpty())
        ms.attachments = outlookAttachments(f.attachments);
    event.msEvent = ms;
    return event;
}

void moveEventTimes(EventEntity &event, const QDateTime &start, const QDateTime &end, bool isAllDay,
                    const std::optional<QString> &timeZone)
{
    event.isLocallyChanged = true;
    if (event.calendarType == CalendarEntityType::google && event.googleEvent) {
        const GoogleEvent &old = *event.googleEvent;
        const QJsonObject replace{
            {QStringLiteral("start"), googlePair(start, isAllDay, timeZone ? timeZone : zoneOf(old.start()))},
            {QStringLiteral("end"), googlePair(end, isAllDay, timeZone ? timeZone : zoneOf(old.end()))},
        };
        event.googleEvent = copyGoogleEvent(old, replace);
    }
    if (event.calendarType == CalendarEntityType::microsoft && event.msEvent) {
        OutlookEventEntity &ms = *event.msEvent;
        const std::optional<QString> startZone = timeZone ? timeZone : (ms.start ? ms.start->timeZone : std::nullopt);
        const std::optional<QString> endZone = timeZone ? timeZone : (ms.end ? ms.end->timeZone : std::nullopt);
        ms.start = DateTimeTimeZone{utcText(start), startZone};
        ms.end = DateTimeTimeZone{utcText(end), endZone};
        ms.isAllDay = isAllDay;
    }
}

EventEntity cancelledEventCopy(const EventEntity &event)
{
    EventEntity marker;
    marker.calendar = event.calendar;
    marker.calendarType = event.calendarType;
    marker.occurrenceStart = event.occurrenceStart;
    marker.occurrenceEnd = event.occurrenceEnd;
    marker.isLocallyChanged = event.isLocallyChanged;
    const QString id = eventId(event).value_or(QString());
    if (event.calendarType == CalendarEntityType::google) {
        const qint64 sequence = event.googleEvent && event.googleEvent->sequence() ? *event.googleEvent->sequence() + 1 : 1;
        marker.googleEvent = GoogleEvent::fromJson(QJsonObject{{QStringLiteral("id"), id},
                                                               {QStringLiteral("kind"), QStringLiteral("calendar#event")},
                                                               {QStringLiteral("sequence"), sequence},
                                                               {QStringLiteral("status"), QStringLiteral("cancelled")}});
    } else {
        OutlookEventEntity ms;
        ms.id = id;
        ms.isCancelled = true;
        ms.transactionId = QStringLiteral("0");
        marker.msEvent = ms;
    }
    return marker;
}

namespace {

QString zoneNameOf(const QDateTime &time)
{
    switch (time.timeSpec()) {
    case Qt::UTC: return QStringLiteral("UTC");
    case Qt::TimeZone: return QString::fromUtf8(time.timeZone().id());
    default: return systemTimeZoneName();
    }
}

} // namespace

EventEntity cancelledOccurrenceOf(const EventEntity &event, const QString &id,
                                  const std::optional<QDateTime> &originalStart, const QString &seriesId)
{
    EventEntity marker;
    marker.calendar = event.calendar;
    marker.calendarType = event.calendarType;
    marker.occurrenceStart = event.occurrenceStart;
    marker.occurrenceEnd = event.occurrenceEnd;
    marker.isLocallyChanged = event.isLocallyChanged;
    if (event.calendarType == CalendarEntityType::google) {
        QJsonObject json{{QStringLiteral("id"), id},
                         {QStringLiteral("kind"), QStringLiteral("calendar#event")},
                         {QStringLiteral("recurringEventId"), seriesId},
                         {QStringLiteral("status"), QStringLiteral("cancelled")}};
        if (originalStart) {
            GoogleEventDateTime pair;
            pair.date = originalStart->date();
            pair.dateTime = *originalStart;
            pair.timeZone = zoneNameOf(*originalStart);
            json.insert(QStringLiteral("originalStartTime"), googleEventDateTimeToJson(pair));
        }
        marker.googleEvent = GoogleEvent::fromJson(json);
    } else {
        OutlookEventEntity ms;
        ms.id = id;
        ms.isCancelled = true;
        if (originalStart) {
            ms.originalStart = utcText(*originalStart);
            ms.originalStartTimeZone = zoneNameOf(*originalStart);
        }
        ms.seriesMasterId = seriesId;
        marker.msEvent = ms;
    }
    return marker;
}

QString localIdFrom(qint64 msecsSinceEpoch, int random)
{
    return QString::number(msecsSinceEpoch) + QString::number(random);
}

QString generateLocalId()
{
    return localIdFrom(QDateTime::currentMSecsSinceEpoch(), int(QRandomGenerator::global()->bounded(99999)));
}

} // namespace quorin
