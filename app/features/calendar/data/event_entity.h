#pragma once

#include "app/core/datasource_type.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_parts.h"
#include "app/features/calendar/data/google_event.h"
#include "app/features/calendar/data/outlook_event_entity.h"
#include "app/features/calendar/data/shared_record.h"

#include <QColor>
#include <QDateTime>

#include <chrono>
#include <optional>

namespace quorin {

// One calendar event: exactly one provider event (Google when `calendarType` is google,
// Outlook when microsoft) with its calendar. There is no value equality: events are
// matched by eventKey.
struct EventEntity {
    std::optional<GoogleEvent> googleEvent;
    // Shared until changed, so that copying an event stays cheap.
    SharedRecord<OutlookEventEntity> msEvent;
    CalendarEntity calendar;
    // The one occurrence of a series this value stands for; never stored.
    std::optional<QDateTime> occurrenceStart;
    std::optional<QDateTime> occurrenceEnd;
    CalendarEntityType calendarType = CalendarEntityType::google;
    // Set by copies and moves on this device; stops the sample-date shift.
    bool isLocallyChanged = false;
};

// {"calendarType", "calendar", "googleEvent", "msEvent"}, all four always written.
QJsonObject eventToJson(const EventEntity &event);
// A missing or unknown "calendarType" reads as google; an "isLocallyChanged" true (which
// only the calendar pane's own records carry) sets the mark. Throws TypeError when "calendar"
// or the selected provider object is missing or not an object, and the provider's or the
// calendar's own read errors.
EventEntity eventFromJson(const QJsonObject &json);

// Start and end as local date-times. Outlook times without an offset are UTC; an
// all-day Outlook event starts and ends at local midnight of its dates. Absent times give
// 1 January of year 0. While nobody is signed in, a value that was not changed on this
// device is moved by the sample-date offset.
QDateTime eventStartAt(const EventEntity &event);
QDateTime eventEndAt(const EventEntity &event);
// The same, but none for an absent time.
std::optional<QDateTime> eventStartOrNull(const EventEntity &event);
std::optional<QDateTime> eventEndOrNull(const EventEntity &event);
// The original start of an occurrence, never shifted.
std::optional<QDateTime> eventOriginalStart(const EventEntity &event);
// Wall-clock length, whole minutes.
std::chrono::minutes eventDuration(const EventEntity &event);
// The wall-clock length is below one day.
bool eventIsShorterThanDay(const EventEntity &event);
bool eventIsAllDay(const EventEntity &event);

std::optional<QString> eventId(const EventEntity &event);
std::optional<QString> eventTitle(const EventEntity &event);
std::optional<QString> eventSeriesId(const EventEntity &event);
bool eventIsCancelled(const EventEntity &event);
bool eventCanEdit(const EventEntity &event);
std::optional<QList<EventReminderEntity>> eventReminders(const EventEntity &event);
QList<EventAttendeeEntity> eventAttendees(const EventEntity &event);
QList<EventAttachmentEntity> eventAttachments(const EventEntity &event);
std::optional<QStringList> eventCancelledOccurrences(const EventEntity &event);
// The Outlook pattern converted, or the Google RRULE line parsed; none when the event
// does not repeat. Throws RecurrenceError for a line that is not a rule.
std::optional<RecurrenceRule> recurrenceRule(const EventEntity &event);
// The instants an Outlook series leaves out (changed and cancelled occurrences); empty
// for Google.
QList<QDateTime> eventExceptionDates(const EventEntity &event);
DatasourceType eventDatasourceType(const EventEntity &event);
QColor eventColor(const EventEntity &event);
// The event id ("null" when absent), "-", the calendar key.
QString eventKey(const EventEntity &event);
QString eventCalendarKey(const EventEntity &event);
// The time line of an event tile on `day`: "All day", "10 AM - 10:30 AM", or both dates
// with their times for a longer event.
QString eventTimeRangeLabel(const EventEntity &event, const QDateTime &day);
QString eventStartTimeLabel(const EventEntity &event, const QDateTime &day);

} // namespace quorin
