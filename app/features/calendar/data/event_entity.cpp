/*
 * Turns one calendar event, held as either a Google or an Outlook record, into values that do not
 * depend on the provider: local times, attendees, reminders, a recurrence rule, a matching key and
 * tile labels. Functions with provider-specific data branch on calendarType and read only the
 * record it selects, so a record of the other provider is ignored. Start and end pass from the
 * provider's text or date through providerTime, then through sampleShifted, which depends on the
 * shared signed-in state. Duration, exception dates and labels are all built on those shifted
 * times, so they must go through eventStartAt and eventEndAt rather than the raw records.
 */
#include "app/features/calendar/data/event_entity.h"

#include "app/core/colors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/record/enum_names.h"
#include "app/core/record/record_fields.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence.h"
#include "app/core/time/sample_dates.h"
#include "app/core/time/zone_names.h"
#include "app/features/calendar/data/event_recurrence.h"

namespace quorin {

namespace {

using namespace record;

QDateTime yearZero()
{
    // Qt has no year 0: the year before 1 AD is -1.
    return QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::LocalTime);
}

// A Graph date-time has no offset and is UTC.
QDateTime graphInstant(const QString &text)
{
    // The suffix must be added before parsing, because a text without an offset would otherwise be
    // read as local time. On a device two hours ahead of UTC, "2024-03-05T09:00:00" becomes 09:00
    // UTC and is returned as 11:00 local.
    const QString utc = text.endsWith(QLatin1Char('Z')) ? text : text + QLatin1Char('Z');
    const QDateTime instant = parseIsoDateTime(utc);
    if (!instant.isValid())
        throw FormatError(QStringLiteral("Invalid date-time \"%1\"").arg(text));
    return instant.toLocalTime();
}

// The zone step never moves an instant. Zone names come from providers (IANA or Windows
// ids); one that names no zone is left alone rather than failing the event.
QDateTime inZone(const QDateTime &value, const std::optional<QString> &zoneName)
{
    if (!zoneName)
        return value;
    (void)zoneForProviderName(*zoneName);
    return value.toLocalTime();
}

bool outlookAllDay(const OutlookEventEntity &event);

// Applied last, after the provider's time has become local. It calls eventIsAllDay, so that
// function must keep reading the raw record: asking eventStartAt there would recurse without end.
QDateTime sampleShifted(const EventEntity &event, const QDateTime &value)
{
    if (signedInNotifier().value() || event.isLocallyChanged)
        return value;
    // The reference time of day would pull an all-day event into the evening before.
    return eventIsAllDay(event) ? shiftSampleDay(value) : shiftSampleDate(value);
}

bool outlookAllDay(const OutlookEventEntity &event)
{
    // An absent flag counts as a timed event.
    return event.isAllDay.value_or(false);
}

// An all-day Outlook event carries local midnight of its dates; read as a UTC instant it
// would start the evening before west of UTC.
std::optional<QDateTime> outlookTime(const OutlookEventEntity &event, const std::optional<DateTimeTimeZone> &value)
{
    if (!value || !value->dateTime)
        return std::nullopt;
    if (outlookAllDay(event)) {
        // Only the ten characters of the date are read, and the time and zone are ignored.
        // "2024-03-05T00:00:00.0000000" gives 5 March on every device, whatever its offset from
        // UTC.
        const QDate date = QDate::fromString(value->dateTime->left(10), Qt::ISODate);
        if (!date.isValid())
            throw FormatError(QStringLiteral("Invalid date-time \"%1\"").arg(*value->dateTime));
        // startOfDay gives the first moment that exists on the date, which is later than 00:00
        // where a clock change skips midnight.
        return date.startOfDay(Qt::LocalTime);
    }
    return inZone(graphInstant(*value->dateTime), value->timeZone);
}

// Reads a Google time that may carry a date, a date-time or both. The order set by dateFirst
// matters only when both are present; with one of them, that one is used either way. None is
// returned when neither is there.
std::optional<QDateTime> googleTime(const std::optional<GoogleEventDateTime> &value, bool dateFirst)
{
    if (!value)
        return std::nullopt;
    std::optional<QDateTime> time;
    const std::optional<QDateTime> fromDate =
        value->date ? std::optional<QDateTime>(value->date->startOfDay(Qt::LocalTime)) : std::nullopt;
    if (dateFirst)
        time = fromDate ? fromDate : value->dateTime;
    else
        time = value->dateTime ? value->dateTime : fromDate;
    if (!time)
        return std::nullopt;
    return inZone(time->toLocalTime(), value->timeZone);
}

// The one place where start and end are picked from the provider record. The nullable argument
// does not decide whether the result can be empty: it only makes Google values prefer their date
// over their date-time. Replacing an empty result is left to the callers, and no sample shift has
// been applied yet.
std::optional<QDateTime> providerTime(const EventEntity &event, bool start, bool nullable)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent)
            return std::nullopt;
        return outlookTime(*event.msEvent, start ? event.msEvent->start : event.msEvent->end);
    }
    if (!event.googleEvent)
        return std::nullopt;
    return googleTime(start ? event.googleEvent->start() : event.googleEvent->end(), nullable);
}

EventAttendeeResponseStatus googleResponse(const QString &text)
{
    // An empty or unknown name falls back to needsAction, so an attendee with an unexpected status
    // is still listed.
    return enumFromName<EventAttendeeResponseStatus>(text).value_or(EventAttendeeResponseStatus::needsAction);
}

// Matches Graph's response names exactly, including case. The organizer has no answer to give and
// counts as accepted; other texts, such as "notResponded", become needsAction.
EventAttendeeResponseStatus graphResponse(const std::optional<QString> &text)
{
    if (!text)
        return EventAttendeeResponseStatus::needsAction;
    if (*text == QLatin1String("declined"))
        return EventAttendeeResponseStatus::declined;
    if (*text == QLatin1String("tentativelyAccepted"))
        return EventAttendeeResponseStatus::tentative;
    if (*text == QLatin1String("accepted") || *text == QLatin1String("organizer"))
        return EventAttendeeResponseStatus::accepted;
    return EventAttendeeResponseStatus::needsAction;
}

// A missing key, a null and a value of another type all read as none, while an empty string is
// kept as a present value.
std::optional<QString> textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The date of `base` with the time of day of `time`.
QDateTime onDateOf(const QDateTime &base, const QDateTime &time)
{
    // Both values are made local first, so date and time are taken from the same clock. A base of
    // 6 March 00:00 and a time of 1 March 10:30 give 6 March 10:30.
    return QDateTime(base.toLocalTime().date(), time.toLocalTime().time(), Qt::LocalTime);
}

// The start of the occurrence that shows on `day`: an earlier occurrence still running,
// else the day itself.
QDateTime labelBase(const EventEntity &event, const QDateTime &day)
{
    const std::optional<RecurrenceRule> rule = recurrenceRule(event);
    if (!rule)
        return day;
    const QDateTime start = eventStartAt(event);
    RecurrenceWindow window;
    // The window runs from the series start up to the day, so the last entry is the latest
    // occurrence begun by then. Taking the smaller of the two keeps the window from being inverted
    // when the day lies before the series start.
    window.after = qMin(day, start);
    window.before = day;
    window.includeAfter = true;
    window.includeBefore = true;
    const QList<QDateTime> occurrences = expandRecurrence(*rule, start, window);
    if (occurrences.isEmpty())
        return day;
    const QDateTime last = occurrences.last();
    // For a daily event from 22:00 to 02:00 and a day of 6 March 00:00, the last occurrence is 5
    // March 22:00. Adding four hours gives 6 March 02:00, which is past the day, so 5 March 22:00
    // is the base. The comparison is strict: an occurrence ending exactly at the day no longer
    // counts as running.
    if (last < day && addWallClock(last, eventDuration(event)) > day)
        return last;
    return day;
}

} // namespace

// The isLocallyChanged mark and the occurrence times are not written, so an event read back from
// this JSON has lost them.
QJsonObject eventToJson(const EventEntity &event)
{
    QJsonObject json;
    json.insert(QStringLiteral("calendarType"), enumName(event.calendarType));
    json.insert(QStringLiteral("calendar"), calendarToJson(event.calendar));
    json.insert(QStringLiteral("googleEvent"),
                event.googleEvent ? QJsonValue(event.googleEvent->toJson()) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("msEvent"),
                event.msEvent ? QJsonValue(outlookEventToJson(*event.msEvent)) : QJsonValue(QJsonValue::Null));
    return json;
}

EventEntity eventFromJson(const QJsonObject &json)
{
    EventEntity event;
    // The type has to be settled first, since it selects which provider key is required and
    // parsed. The object under the other key is never looked at, even when it holds data.
    event.calendarType = enumFromName<CalendarEntityType>(json.value(QLatin1String("calendarType")).toString())
                             .value_or(CalendarEntityType::google);
    const QString providerKey = event.calendarType == CalendarEntityType::microsoft ? QStringLiteral("msEvent")
                                                                                    : QStringLiteral("googleEvent");
    // Both objects are fetched before either is parsed, so a missing calendar is reported ahead of
    // an error inside the provider record.
    const QJsonObject provider = objectFrom(json.value(providerKey), providerKey);
    const QJsonObject calendar = objectFrom(json.value(QLatin1String("calendar")), QStringLiteral("calendar"));
    if (event.calendarType == CalendarEntityType::microsoft)
        event.msEvent = inContext(providerKey, [&] { return outlookEventFromJson(provider); });
    else
        event.googleEvent = inContext(providerKey, [&] { return GoogleEvent::fromJson(provider); });
    event.calendar = inContext(QStringLiteral("calendar"), [&] { return calendarFromJson(calendar); });
    event.isLocallyChanged = json.value(QLatin1String("isLocallyChanged")).toBool(false);
    return event;
}

QDateTime eventStartAt(const EventEntity &event)
{
    // The year-zero fallback goes through the sample shift like a real time, so callers that must
    // recognise an absent start should use eventStartOrNull instead of comparing with a fixed
    // date.
    return sampleShifted(event, providerTime(event, true, false).value_or(yearZero()));
}

QDateTime eventEndAt(const EventEntity &event)
{
    return sampleShifted(event, providerTime(event, false, false).value_or(yearZero()));
}

std::optional<QDateTime> eventStartOrNull(const EventEntity &event)
{
    // Passing true for nullable makes a Google date win over a date-time, the reverse of
    // eventStartAt. The two functions can therefore differ for a value that carries both.
    const std::optional<QDateTime> time = providerTime(event, true, true);
    return time ? std::optional<QDateTime>(sampleShifted(event, *time)) : std::nullopt;
}

std::optional<QDateTime> eventEndOrNull(const EventEntity &event)
{
    const std::optional<QDateTime> time = providerTime(event, false, true);
    return time ? std::optional<QDateTime>(sampleShifted(event, *time)) : std::nullopt;
}

std::optional<QDateTime> eventOriginalStart(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->originalStart)
            return std::nullopt;
        return inZone(graphInstant(*event.msEvent->originalStart), event.msEvent->originalStartTimeZone);
    }
    if (!event.googleEvent)
        return std::nullopt;
    return googleTime(event.googleEvent->originalStartTime(), false);
}

std::chrono::minutes eventDuration(const EventEntity &event)
{
    // The cast drops seconds toward zero: a length of 90 seconds gives one minute.
    return std::chrono::duration_cast<std::chrono::minutes>(dstAwareDifference(eventStartAt(event), eventEndAt(event)));
}

bool eventIsShorterThanDay(const EventEntity &event)
{
    // Compares the difference before it is cut to minutes. Exactly 24 hours is not shorter than a
    // day, while 23:59:30 is.
    return dstAwareDifference(eventStartAt(event), eventEndAt(event)) < std::chrono::hours(24);
}

bool eventIsAllDay(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent && outlookAllDay(*event.msEvent);
    if (!event.googleEvent)
        return false;
    // For Google the start alone decides: a date there makes the event all-day, even beside a
    // date-time, and the end is not consulted.
    const std::optional<GoogleEventDateTime> start = event.googleEvent->start();
    return start && start->date;
}

std::optional<QString> eventId(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent ? event.msEvent->id : std::nullopt;
    return event.googleEvent ? event.googleEvent->id() : std::nullopt;
}

std::optional<QString> eventTitle(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent ? event.msEvent->subject : std::nullopt;
    return event.googleEvent ? event.googleEvent->summary() : std::nullopt;
}

// Links an occurrence to its series. The list steps compare it with another event's id to find the
// master, and to drop a series' stored exceptions when the series is deleted or replaced.
std::optional<QString> eventSeriesId(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent ? event.msEvent->seriesMasterId : std::nullopt;
    return event.googleEvent ? event.googleEvent->recurringEventId() : std::nullopt;
}

bool eventIsCancelled(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent && event.msEvent->isCancelled.value_or(false);
    return event.googleEvent && event.googleEvent->status() == QLatin1String("cancelled");
}

// The defaults differ by provider: an Outlook calendar that does not say whether it is modifiable
// is treated as read-only, a Google one as editable. A Google calendar marked read-only still
// allows editing when guests may modify the event or the calendar's own e-mail is the organizer's.
bool eventCanEdit(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.calendar.modifiable.value_or(false);
    if (event.calendar.modifiable.value_or(true))
        return true;
    if (!event.googleEvent)
        return false;
    if (event.googleEvent->flag(QStringLiteral("guestsCanModify")).value_or(false))
        return true;
    const std::optional<QString> organizer = textOf(event.googleEvent->object(QStringLiteral("organizer")), "email");
    // Both addresses must be present, and they are compared exactly, including case.
    return organizer && event.calendar.email && *organizer == *event.calendar.email;
}

// None and an empty list are different results: none means the record gives no reminder setting,
// while an empty Google overrides array yields an empty list.
std::optional<QList<EventReminderEntity>> eventReminders(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->reminderMinutesBeforeStart)
            return std::nullopt;
        return QList<EventReminderEntity>{{QStringLiteral("app"), *event.msEvent->reminderMinutesBeforeStart}};
    }
    if (!event.googleEvent)
        return std::nullopt;
    const QJsonObject reminders = event.googleEvent->object(QStringLiteral("reminders"));
    // The default flag is tested first, so overrides are ignored while it is true.
    if (reminders.value(QLatin1String("useDefault")).toBool(false))
        return event.calendar.defaultReminders;
    const QJsonValue overrides = reminders.value(QLatin1String("overrides"));
    if (!overrides.isArray())
        return std::nullopt;
    QList<EventReminderEntity> list;
    for (const QJsonValue &item : overrides.toArray())
        list.append(eventReminderFromJson(item.toObject()));
    return list;
}

QList<EventAttendeeEntity> eventAttendees(const EventEntity &event)
{
    QList<EventAttendeeEntity> list;
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->attendees)
            return list;
        for (const OutlookAttendee &attendee : *event.msEvent->attendees) {
            EventAttendeeEntity entity;
            entity.displayName = attendee.emailAddress.name;
            entity.email = attendee.emailAddress.address;
            const std::optional<QString> response =
                attendee.status ? attendee.status->response : std::optional<QString>();
            // Graph tells the organizer apart through the response value, so the same text sets
            // this flag and, in graphResponse, the accepted status. An absent response compares as
            // false.
            entity.organizer = response == QLatin1String("organizer");
            entity.responseStatus = graphResponse(response);
            list.append(entity);
        }
        return list;
    }
    if (!event.googleEvent)
        return list;
    for (const QJsonValue &item : event.googleEvent->array(QStringLiteral("attendees"))) {
        const QJsonObject attendee = item.toObject();
        EventAttendeeEntity entity;
        entity.comment = textOf(attendee, "comment");
        entity.displayName = textOf(attendee, "displayName");
        entity.email = textOf(attendee, "email");
        entity.id = textOf(attendee, "id");
        // The field keeps its initial value unless the JSON holds a real boolean, so a missing
        // flag is not turned into false here.
        if (attendee.value(QLatin1String("organizer")).isBool())
            entity.organizer = attendee.value(QLatin1String("organizer")).toBool();
        entity.responseStatus = googleResponse(attendee.value(QLatin1String("responseStatus")).toString());
        list.append(entity);
    }
    return list;
}

QList<EventAttachmentEntity> eventAttachments(const EventEntity &event)
{
    QList<EventAttachmentEntity> list;
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->attachments)
            return list;
        for (const OutlookEventAttachment &attachment : *event.msEvent->attachments) {
            EventAttachmentEntity entity;
            entity.fileId = attachment.id;
            entity.mimeType = attachment.contentType;
            entity.title = attachment.name;
            entity.size = attachment.size;
            entity.isInline = attachment.isInline;
            list.append(entity);
        }
        return list;
    }
    if (!event.googleEvent)
        return list;
    // An entry that is not an object converts to an empty one and still adds an attachment with no
    // fields, so the list keeps the length of the source array.
    for (const QJsonValue &item : event.googleEvent->array(QStringLiteral("attachments"))) {
        const QJsonObject attachment = item.toObject();
        EventAttachmentEntity entity;
        entity.fileId = textOf(attachment, "fileId");
        entity.fileUrl = textOf(attachment, "fileUrl");
        entity.iconLink = textOf(attachment, "iconLink");
        entity.mimeType = textOf(attachment, "mimeType");
        entity.title = textOf(attachment, "title");
        list.append(entity);
    }
    return list;
}

std::optional<QStringList> eventCancelledOccurrences(const EventEntity &event)
{
    if (event.calendarType != CalendarEntityType::microsoft || !event.msEvent)
        return std::nullopt;
    return event.msEvent->cancelledOccurrences;
}

std::optional<RecurrenceRule> recurrenceRule(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->recurrence)
            return std::nullopt;
        return outlookRecurrenceToRule(*event.msEvent->recurrence);
    }
    const std::optional<QString> line = recurrenceRuleLine(event);
    if (!line)
        return std::nullopt;
    return RecurrenceRule::fromString(*line);
}

QList<QDateTime> eventExceptionDates(const EventEntity &event)
{
    QList<QDateTime> dates;
    if (event.calendarType != CalendarEntityType::microsoft || !event.msEvent)
        return dates;
    const QString startText = isoDateTime(eventStartAt(event).toUTC());
    // Cancelled occurrences carry a date but no time, so the time of day is borrowed from the
    // series start, in UTC. It is taken from the formatted text so that it can be joined to each
    // date below.
    const QString timeOfDay = startText.mid(startText.lastIndexOf(QLatin1Char('T')) + 1);
    // Keeps the first of equal instants, so an occurrence named in both lists appears once. The
    // order is changed occurrences, then cancelled ones, not by time.
    auto add = [&dates](const QDateTime &time) {
        if (!dates.contains(time))
            dates.append(time);
    };
    for (const OutlookEventEntity &exception : event.msEvent->exceptionOccurrences.value_or(QList<OutlookEventEntity>())) {
        if (!exception.start || !exception.start->dateTime)
            continue;
        // Graph date-times without an offset are UTC, here as everywhere else.
        add(graphInstant(*exception.start->dateTime));
    }
    for (const QString &occurrence : event.msEvent->cancelledOccurrences.value_or(QStringList())) {
        // The date is whatever follows the last dot. With a series starting at 09:00 UTC, an id
        // ending in ".2024-03-05" gives 5 March 09:00 UTC. A text without a dot is used whole,
        // because the index of -1 plus one is 0.
        const QString date = occurrence.mid(occurrence.lastIndexOf(QLatin1Char('.')) + 1);
        const QDateTime time = parseIsoDateTime(date + QLatin1Char('T') + timeOfDay);
        // One unreadable entry fails the whole call, and no partial list is returned.
        if (!time.isValid())
            throw FormatError(QStringLiteral("Invalid cancelled occurrence \"%1\"").arg(occurrence));
        add(time.toLocalTime());
    }
    return dates;
}

DatasourceType eventDatasourceType(const EventEntity &event)
{
    return event.calendarType == CalendarEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google;
}

QColor eventColor(const EventEntity &event)
{
    return hexToColor(event.calendar.backgroundColor);
}

// EventKeys in the list steps writes the same text by hand, and the optimistic delete and update
// compare its keys with this one. A change to the format must be made in both places, or events
// stop matching. Events without an id in the same calendar share one key.
QString eventKey(const EventEntity &event)
{
    return eventId(event).value_or(QStringLiteral("null")) + QLatin1Char('-') + eventCalendarKey(event);
}

QString eventCalendarKey(const EventEntity &event)
{
    return calendarKey(event.calendar);
}

QString eventTimeRangeLabel(const EventEntity &event, const QDateTime &day)
{
    if (eventIsAllDay(event))
        return QStringLiteral("All day");
    const QDateTime base = labelBase(event, day);
    // Dates come from the base and times of day from the event itself. For a repeating event from
    // 10:00 to 12:00 the next day, seen on 6 March while the 5 March occurrence runs, the base is
    // 5 March 10:00. Adding 26 hours lands on 6 March, so the label runs from 5 March 10:00 to 6
    // March 12:00.
    const QDateTime labelStart = onDateOf(base, eventStartAt(event));
    const QDateTime labelEnd = onDateOf(addWallClock(base, eventDuration(event)), eventEndAt(event));
    // The short form shows no dates, so an overnight event of four hours reads simply as its two
    // times. From 24 hours on, both dates are needed to tell the ends apart.
    if (eventIsShorterThanDay(event))
        return formatShortTime(labelStart) + QStringLiteral(" - ") + formatShortTime(labelEnd);
    return formatWithSkeleton(labelStart, QStringLiteral("yMMMEd")) + QStringLiteral(" \u2022 ")
        + formatShortTime(labelStart) + QStringLiteral(" - ") + formatWithSkeleton(labelEnd, QStringLiteral("yMMMEd"))
        + QStringLiteral(" \u2022 ") + formatShortTime(labelEnd);
}

// Unlike eventTimeRangeLabel, this has no all-day text: the start is formatted as a time for every
// event.
QString eventStartTimeLabel(const EventEntity &event, const QDateTime &day)
{
    return formatShortTime(onDateOf(labelBase(event, day), eventStartAt(event)));
}

} // namespace quorin
