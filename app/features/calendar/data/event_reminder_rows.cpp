/*
 * Turns one event and its reminders into flat rows that carry the moment a reminder should fire.
 * Fields shared by the rows are filled once into a template, which is copied per reminder and, for
 * a series, per expanded occurrence. An event without a reminder list, or one the account's own
 * attendee declined, ends early with an empty list. The check at the end compares a row's UTC
 * target with a given time and reads nothing else from the row.
 */
#include "app/features/calendar/data/event_reminder_rows.h"

#include "app/core/encrypted_text.h"
#include "app/core/record/enum_names.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence.h"

namespace quorin {

namespace {

constexpr int kSeriesDays = 28;

// The addresses are compared exactly, letter case included. A calendar without an email has no own
// attendee to look for, so it counts as not declined.
bool declinedByAccount(const EventEntity &event)
{
    if (!event.calendar.email)
        return false;
    for (const EventAttendeeEntity &attendee : eventAttendees(event)) {
        if (attendee.email == *event.calendar.email
            && attendee.responseStatus == EventAttendeeResponseStatus::declined)
            return true;
    }
    return false;
}

} // namespace

QList<CalendarReminderEntity> eventReminderRows(const EventEntity &event, const QString &userId,
                                                const QString &deviceId, const QString &passphrase,
                                                const QDateTime &now, const QString &locale)
{
    QList<CalendarReminderEntity> rows;
    const std::optional<QList<EventReminderEntity>> reminders = eventReminders(event);
    if (!reminders || declinedByAccount(event))
        return rows;
    const std::optional<RecurrenceRule> rule = recurrenceRule(event);
    const QDateTime start = eventStartAt(event);
    const QDateTime end = eventEndAt(event);
    const bool allDay = eventIsAllDay(event);
    const QString id = eventId(event).value_or(QString());

    QList<QDateTime> occurrences;
    if (rule) {
        const QDateTime horizon = now.addDays(kSeriesDays);
        if (start <= horizon) {
            RecurrenceWindow window;
            // A series that began in the past is expanded from now on. With a start on 1 March and
            // now on 10 March the window runs from 10 March to 7 April.
            window.after = qMax(start, now);
            window.before = horizon;
            window.includeAfter = true;
            window.includeBefore = true;
            occurrences = expandRecurrence(*rule, start, window);
        }
    }

    CalendarReminderEntity common;
    common.userId = userId;
    common.email = event.calendar.email;
    common.eventId = id;
    common.deviceId = deviceId;
    common.calendarId = event.calendar.id;
    common.calendarName = event.calendar.name;
    // The row names its event's provider.
    common.provider = enumName(event.calendarType);
    common.locale = locale.isEmpty() ? QStringLiteral("en_US") : locale;
    common.isAllDay = allDay;
    common.isEncrypted = true;

    for (const EventReminderEntity &reminder : *reminders) {
        if (!reminder.minutes)
            continue;
        const qint64 minutes = *reminder.minutes;
        common.minutes = minutes;
        common.title = encryptText(eventTitle(event).value_or(QStringLiteral("(No title)")), passphrase);
        if (!rule) {
            CalendarReminderEntity row = common;
            // The id is built from its inputs alone, so building the rows again gives the same id.
            row.id = userId + QLatin1Char('_') + id + QLatin1Char('_') + QString::number(minutes);
            // A start at 09:00 with 30 minutes gives 08:30, then converted to UTC.
            row.targetDateTime = start.addSecs(-minutes * 60).toUTC();
            row.startDate = start;
            // The stored end of an all-day event is the day after its last day.
            row.endDate = allDay ? end.addDays(-1) : end;
            rows.append(row);
            continue;
        }
        for (const QDateTime &occurrence : occurrences) {
            CalendarReminderEntity row = common;
            // The occurrence's milliseconds keep the rows of one series apart, since user, event
            // and minutes repeat.
            row.id = userId + QLatin1Char('_') + id + QLatin1Char('_')
                + QString::number(occurrence.toMSecsSinceEpoch()) + QLatin1Char('_') + QString::number(minutes);
            row.targetDateTime = occurrence.addSecs(-minutes * 60).toUTC();
            row.startDate = occurrence;
            const QDateTime occurrenceEnd = addWallClock(occurrence, eventDuration(event));
            row.endDate = allDay ? occurrenceEnd.addDays(-1) : occurrenceEnd;
            rows.append(row);
        }
    }
    return rows;
}

bool isReminderRowDue(const CalendarReminderEntity &row, const QDateTime &now)
{
    return row.targetDateTime > now;
}

} // namespace quorin
