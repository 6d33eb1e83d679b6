/*
 * Turns tasks into JSON reminder rows and swaps them for the stored ones on the backend. The saver
 * takes one reading of the clock and the session, taskListReminderRows collects the closed tasks
 * and builds the rows of each task through taskReminderRows, and replaceTaskReminderRows deletes
 * the old rows before it sends the new ones. Row ids are made from the user, task, occurrence and
 * minute count, so the same reminder gets the same id at every save.
 */
#include "app/features/task/application/task_reminder_rows.h"

#include "app/core/backend/backend_client.h"
#include "app/core/encrypted_text.h"
#include "app/core/errors.h"
#include "app/core/record/record_fields.h"
#include "app/core/time/recurrence.h"

#include <QJsonArray>
#include <QLocale>
#include <QSet>

namespace quorin {

namespace {

// A row's id: its parts joined with "_", so that no two rows share one ("u1" with task "t1"
// at 10 minutes and task "t11" at 0 minutes would both read "u1t110" run together).
QString reminderRowId(const QStringList &parts)
{
    return parts.join(QLatin1Char('_'));
}

const QString kNotificationsTable = QStringLiteral("notifications");
const QString kReminderTable = QStringLiteral("calendar_reminder");

// A task without a linked event, or whose event holds no calendar object, gives an empty object,
// so each calendarText lookup on it returns its fallback.
QJsonObject linkedCalendar(const TaskEntity &task)
{
    return task.linkedEvent ? task.linkedEvent->json.value(QStringLiteral("calendar")).toObject() : QJsonObject();
}

QString calendarText(const QJsonObject &calendar, const QString &key, const QString &fallback)
{
    const QJsonValue value = calendar.value(key);
    // A missing, null or non-text value gives the fallback; an empty text is kept as it is.
    return value.isString() ? value.toString() : fallback;
}

// The end of a reminded slot: an all-day slot ends on its last day, never before its start.
QDateTime rowEnd(const QDateTime &start, const QDateTime &end, bool allDay)
{
    if (!allDay)
        return end;
    // The end of an all-day slot is taken as the midnight after its last day: May 1 to May 4
    // becomes May 3, and May 1 to May 2 becomes May 1. A slot shorter than a day ends at its
    // start, as subtracting a day would put the end before it.
    return end < start.addDays(1) ? start : end.addDays(-1);
}

} // namespace

QList<QJsonObject> taskReminderRows(const TaskEntity &task, const TaskReminderRowContext &context,
                                    const QList<TaskEntity> &closedTasks)
{
    QList<QJsonObject> rows;
    if (task.status == TaskStatus::done || task.status == TaskStatus::cancelled || !task.reminders)
        return rows;
    const QString taskId = task.id.value_or(QString());
    const QDateTime start = taskDisplayStart(task);
    const QDateTime end = taskDisplayEnd(task);
    const bool allDay = taskIsAllDay(task);
    const QJsonObject calendar = linkedCalendar(task);

    // The fields shared by all rows of the task; each reminder below starts from a copy.
    QJsonObject common;
    common.insert(QStringLiteral("user_id"), context.userId);
    common.insert(QStringLiteral("email"), calendarText(calendar, QStringLiteral("email"), QStringLiteral("task")));
    common.insert(QStringLiteral("event_id"), taskId);
    common.insert(QStringLiteral("device_id"), context.deviceId);
    // Every task row, linked to an event or not, is filed under the task calendar and the
    // task provider: a save of event rows replaces the rows of the linked calendars and
    // would otherwise take these with it, a save of task rows would leave them behind, and
    // a notice of a "google" row would open an event by a task's id.
    common.insert(QStringLiteral("calendar_id"), QString::fromLatin1(kTaskReminderCalendarId));
    common.insert(QStringLiteral("calendar_name"), calendarText(calendar, QStringLiteral("name"), QStringLiteral("task")));
    common.insert(QStringLiteral("provider"), QStringLiteral("task"));
    common.insert(QStringLiteral("locale"), context.locale.isEmpty() ? QStringLiteral("en_US") : context.locale);
    common.insert(QStringLiteral("is_all_day"), allDay);
    // Goes with the title, which is put into each row through encryptText below. Both have to
    // change together.
    common.insert(QStringLiteral("is_encrypted"), true);
    common.insert(QStringLiteral("iv"), QString());

    QList<QDateTime> instances;
    if (task.rrule) {
        // A series that begins after the last day looked at has no instance yet, so the expansion
        // is skipped.
        if (start > context.now.addDays(kTaskReminderDays))
            return rows;
        RecurrenceWindow window;
        // Expansion begins at the later of the series start and now, so the past of a long-running
        // series is not walked through. Both bounds are included: an instance exactly at `now`
        // still counts.
        window.after = qMax(start, context.now);
        window.before = context.now.addDays(kTaskReminderDays);
        window.includeAfter = true;
        window.includeBefore = true;
        QSet<qint64> excluded;
        if (task.excludedRecurrenceDate) {
            // Exclusions match by exact instant, in milliseconds, so the same moment matches
            // whatever time zone either value is held in.
            for (const QDateTime &slot : *task.excludedRecurrenceDate)
                excluded.insert(slot.toMSecsSinceEpoch());
        }
        // Closed occurrences match by local day instead of by instant, so one whose time was moved
        // within its day still takes that day out. A closed occurrence at 15:00 removes the 09:00
        // instance of the same date.
        QSet<QDate> closedDays;
        for (const TaskEntity &closed : closedTasks) {
            // The check for an empty id keeps a series without an id from claiming closed tasks
            // whose series id is empty as well.
            if (closed.recurringTaskId && !taskId.isEmpty() && *closed.recurringTaskId == taskId)
                closedDays.insert(taskDisplayStart(closed).toLocalTime().date());
        }
        for (const QDateTime &instance : expandRecurrence(*task.rrule, start, window)) {
            if (instance < context.now || excluded.contains(instance.toMSecsSinceEpoch())
                || closedDays.contains(instance.toLocalTime().date()))
                continue;
            instances.append(instance);
        }
    } else if (start < context.now) {
        return rows;
    }

    const QString title = taskDisplayTitle(task).value_or(QString());
    // Each instance gets the length of the first slot, in whole minutes: 10:00 to 11:30 gives 90,
    // so an instance at 14:00 ends at 15:30.
    const qint64 lengthMinutes = start.secsTo(end) / 60;
    for (const TaskReminder &reminder : *task.reminders) {
        if (!reminder.minutes)
            continue;
        const qint64 minutes = *reminder.minutes;
        // Copying `common` keeps the minute count and title of one reminder out of the next one's
        // row.
        QJsonObject row = common;
        row.insert(QStringLiteral("minutes"), minutes);
        row.insert(QStringLiteral("title"),
                   encryptText(title.isEmpty() ? QStringLiteral("(No title)") : title, context.passphrase));
        if (!task.rrule) {
            row.insert(QStringLiteral("id"), reminderRowId({context.userId, taskId, QString::number(minutes)}));
            // The moment to remind is written in UTC, while the slot itself is written in local
            // time. A start at 10:00 with 15 minutes gives a target of 09:45, converted to UTC.
            row.insert(QStringLiteral("target_date_time"), record::isoDateTime(start.addSecs(-minutes * 60).toUTC()));
            row.insert(QStringLiteral("start_date"), record::isoDateTime(start.toLocalTime()));
            row.insert(QStringLiteral("end_date"), record::isoDateTime(rowEnd(start, end, allDay).toLocalTime()));
            rows.append(row);
            continue;
        }
        for (const QDateTime &instance : instances) {
            QJsonObject occurrence = row;
            // The start of the instance is part of the id, as the occurrences of one series share
            // their task id and minute count.
            occurrence.insert(QStringLiteral("id"),
                              reminderRowId({context.userId, taskId, QString::number(instance.toMSecsSinceEpoch()),
                                             QString::number(minutes)}));
            occurrence.insert(QStringLiteral("target_date_time"), record::isoDateTime(instance.addSecs(-minutes * 60).toUTC()));
            occurrence.insert(QStringLiteral("start_date"), record::isoDateTime(instance.toLocalTime()));
            const QDateTime instanceEnd = instance.addSecs(lengthMinutes * 60);
            occurrence.insert(QStringLiteral("end_date"), record::isoDateTime(rowEnd(instance, instanceEnd, allDay).toLocalTime()));
            rows.append(occurrence);
        }
    }
    return rows;
}

QList<QJsonObject> taskListReminderRows(const QList<TaskEntity> &tasks, const TaskReminderRowContext &context)
{
    // Collected over the whole list before any rows are built, since a closed occurrence may stand
    // after its series in the list.
    QList<TaskEntity> closed;
    for (const TaskEntity &task : tasks) {
        if (task.status == TaskStatus::done || task.status == TaskStatus::cancelled)
            closed.append(task);
    }
    QList<QJsonObject> rows;
    for (const TaskEntity &task : tasks) {
        for (const QJsonObject &row : taskReminderRows(task, context, closed)) {
            const QDateTime target = QDateTime::fromString(row.value(QStringLiteral("target_date_time")).toString(), Qt::ISODateWithMs);
            // taskReminderRows only checks that the slot itself is ahead; the reminder may already
            // be due. At 09:45, a task at 10:00 loses its 30-minute row (09:30) and keeps its
            // 10-minute one (09:50).
            if (target > context.now)
                rows.append(row);
        }
    }
    return rows;
}

// The parameters are taken by value because the coroutine suspends, and references could dangle by
// the time it resumes. `client` is tested again after waiting, as the object may be gone by then.
QCoro::Task<> replaceTaskReminderRows(QPointer<backend::BackendClient> client, QString userId, QString deviceId,
                                      QList<QJsonObject> rows)
{
    if (!client)
        co_return;
    auto fetching = client->from(kNotificationsTable)
                        .eq(QStringLiteral("id"), userId + QLatin1Char('-') + deviceId)
                        .limit(1)
                        .select(QStringLiteral("linked_google_calendars"));
    const QJsonArray devices = co_await fetching;
    // Without this device's row nothing is pushed here: the stored rows stay as they are.
    if (devices.isEmpty() || !client)
        co_return;
    const QJsonArray calendars = devices.first().toObject().value(QStringLiteral("linked_google_calendars")).toArray();
    // Returning before the deletion leaves the stored rows in place; a value that is not an array
    // also reads as empty.
    if (calendars.isEmpty())
        co_return;
    // All three filters are needed: they spare the rows of other users, those of this user's other
    // devices, and the event rows of this device.
    auto removing = client->from(kReminderTable)
                        .eq(QStringLiteral("user_id"), userId)
                        .eq(QStringLiteral("device_id"), deviceId)
                        .in(QStringLiteral("calendar_id"), {QString::fromLatin1(kTaskReminderCalendarId)})
                        .remove();
    co_await removing;
    // With no new rows the work ends here, after the deletion, so a list without reminders clears
    // what was stored.
    if (rows.isEmpty() || !client)
        co_return;
    QJsonArray inserted;
    for (const QJsonObject &row : rows)
        inserted.append(row);
    auto inserting = client->from(kReminderTable).upsert(inserted);
    co_await inserting;
}

TaskReminderSaver backendTaskReminderSaver(QPointer<backend::BackendClient> client)
{
    // The captured client lives in the closure, not in the coroutine's frame; it is copied into
    // the call below before the first suspension and not read afterwards.
    return [client](QList<TaskEntity> tasks, TaskSession session) -> QCoro::Task<> {
        TaskReminderRowContext context;
        context.userId = session.userId;
        context.deviceId = session.deviceId;
        context.passphrase = encryptionPassphrase();
        // Read once, so that all rows of the list are measured against the same moment.
        context.now = QDateTime::currentDateTime();
        const QString locale = QLocale().name();
        // Qt names its neutral locale "C", which is no language; left empty, it becomes "en_US" in
        // the rows.
        context.locale = locale == u"C" ? QString() : locale;
        const QList<QJsonObject> rows = taskListReminderRows(tasks, context);
        auto replacing = replaceTaskReminderRows(client, session.userId, session.deviceId, rows);
        co_await replacing;
    };
}

} // namespace quorin
