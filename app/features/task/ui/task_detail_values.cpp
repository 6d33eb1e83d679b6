/*
 * Turns a stored task into the working copy an editor changes, applies each control's effect to
 * that copy, and builds the task to store from it. openTaskDetail has to run first, since the
 * all-day switch and the unchanged test rely on the timed and opening dates it fills in. All-day
 * ends are converted at both edges: the copy holds the last day, and taskDetailStoredEnd puts back
 * the day after. The functions keep no state of their own, so callers pass in the current time and
 * the default duration.
 */
#include "app/features/task/ui/task_detail_values.h"

#include "app/core/time/recurrence.h"
#include "app/features/task/application/task_session.h"

#include <QUuid>

namespace quorin::task {

namespace {

QString newTaskId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QDateTime localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// A date-only limit becomes the midnight that starts that day, a UTC limit is converted to local
// time, and a floating one is read as local wall-clock time by the return after the switch.
QDateTime untilTime(const RecurrenceUntil &until)
{
    switch (until.kind) {
    case RecurrenceUntil::Kind::date:
        return localMidnight(until.date);
    case RecurrenceUntil::Kind::utc:
        return QDateTime(until.date, until.time, Qt::UTC).toLocalTime();
    case RecurrenceUntil::Kind::floating:
        break;
    }
    return QDateTime(until.date, until.time, Qt::LocalTime);
}

// `time` as a local wall-clock time, so calendar days are the user's days.
QDateTime local(const QDateTime &time)
{
    return time.toLocalTime();
}

} // namespace

QDateTime endlessRecurrenceEnd()
{
    return localMidnight(QDate(3000, 1, 1));
}

QDateTime nextQuarterHour(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QTime time = local.time();
    const QDateTime hour(local.date(), QTime(time.hour(), 0), Qt::LocalTime);
    // Adding to the full hour lets the sum carry past the hour or the day: 23:50 gives 45 + 15 =
    // 60 minutes, so 00:00 of the next day.
    return hour.addSecs(qint64((time.minute() / 15) * 15 + 15) * 60);
}

std::optional<TaskReminder> reminderOfOption(TaskReminderOptionType option)
{
    const std::optional<int> minutes = reminderOffsetMinutes(option);
    if (!minutes)
        return std::nullopt;
    return TaskReminder{QStringLiteral("push"), *minutes};
}

QList<TaskReminderOptionType> addableReminderOptions(bool allDay)
{
    using O = TaskReminderOptionType;
    if (allDay)
        return {O::nineHoursAfter, O::fifteenHoursBefore};
    return {O::atTheStart, O::fiveMinutesBefore, O::tenMinutesBefore, O::thirtyMinutesBefore,
            O::hourBefore, O::dayBefore,         O::custom};
}

QColor defaultTaskColor()
{
    return QColor(0xF4, 0x43, 0x36);
}

TaskDetailValues openTaskDetail(const TaskEntity &task, const TaskUserSettings &settings, const QDateTime &now)
{
    const qint64 duration = settings.defaultDurationMinutes();
    TaskDetailValues values;
    // An id made here stays in the working copy, so repeated saves of a task opened without one
    // carry the same id.
    values.id = task.id.value_or(newTaskId());
    values.title = taskDisplayTitle(task).value_or(QString());
    values.description = task.description.value_or(QString());
    values.allDay = taskIsAllDay(task);
    values.openingAllDay = values.allDay;
    values.start = task.occurrenceStart ? local(*task.occurrenceStart) : nextQuarterHour(now);
    if (task.occurrenceEnd)
        values.end = local(*task.occurrenceEnd);
    else
        values.end = values.allDay ? values.start.addDays(1) : values.start.addSecs(duration * 60);
    // Inside the screen an all-day end is the task's last day; the stored end is the day after.
    if (values.allDay && values.end.date() != values.start.date())
        values.end = values.end.addDays(-1);
    // Taken after the all-day conversion, so isTaskDetailUnchanged compares working dates with
    // working dates. An all-day task stored as 3 May to 5 May has 4 May as its end in both fields.
    values.openingStart = values.start;
    values.openingEnd = values.end;
    // An all-day task brings no clock times, so a quarter-hour start and the default duration
    // stand ready for when all-day is switched off.
    values.timedStart = values.allDay ? nextQuarterHour(now) : values.start;
    values.timedEnd = values.allDay ? values.timedStart.addSecs(duration * 60) : values.end;

    // Only an absent list takes the user's default; a list that is present but empty stays empty.
    if (task.reminders) {
        values.reminders = *task.reminders;
    } else {
        const std::optional<TaskReminderOptionType> option =
            values.allDay ? settings.defaultAllDayTaskReminderType : settings.defaultTaskReminderType;
        if (option) {
            if (const std::optional<TaskReminder> reminder = reminderOfOption(*option))
                values.reminders.append(*reminder);
        }
    }

    QColor color = task.backgroundColor.value_or(QColor());
    if (!color.isValid() && settings.taskColorHex)
        color = QColor(*settings.taskColorHex);
    if (!color.isValid())
        color = defaultTaskColor();
    // QColor::name() gives #rrggbb, so going through it drops any alpha.
    values.color = QColor(color.name());

    values.rule = task.rrule;
    // The dates above are filled in even for such a task; this flag decides whether taskFromDetail
    // stores them.
    values.unscheduled = !taskStartAt(task) && !taskEndAt(task);
    return values;
}

// Dates are compared with the opening copies, because the task's own were converted on opening. An
// absent reminder list counts as an empty one. A task without a colour of its own never counts as
// unchanged, whatever colour the copy shows.
bool isTaskDetailUnchanged(const TaskDetailValues &values, const TaskEntity &opened)
{
    const QList<TaskReminder> openedReminders = opened.reminders ? *opened.reminders : QList<TaskReminder>();
    const bool openedUnscheduled = !taskStartAt(opened) && !taskEndAt(opened);
    const bool sameColor = opened.backgroundColor && opened.backgroundColor->rgb() == values.color.rgb();
    return values.title == taskDisplayTitle(opened).value_or(QString())
           && values.description == opened.description.value_or(QString()) && values.reminders == openedReminders
           && sameColor && values.start == values.openingStart && values.end == values.openingEnd
           && values.rule == opened.rrule && values.unscheduled == openedUnscheduled;
}

QDateTime taskDetailRecurrenceEnd(const TaskDetailValues &values)
{
    if (values.unscheduled)
        return endlessRecurrenceEnd();
    if (!values.rule)
        return values.end;
    if (values.rule->until)
        return untilTime(*values.rule->until);
    if (values.rule->count) {
        // The last entry of the expansion is the end. An empty result or a RecurrenceError falls
        // through to the endless date below.
        try {
            const QList<QDateTime> occurrences = expandRecurrence(*values.rule, values.start);
            if (!occurrences.isEmpty())
                return local(occurrences.last());
        } catch (const RecurrenceError &) {
            // A rule that produces nothing has no last occurrence.
        }
    }
    return endlessRecurrenceEnd();
}

std::optional<QDateTime> taskDetailStoredEnd(const TaskDetailValues &values, qint64 defaultDurationMinutes)
{
    if (values.unscheduled)
        return std::nullopt;
    if (values.start != values.end)
        return values.allDay ? values.end.addDays(1) : values.end;
    // Equal start and end would store a task without length: 10:00 to 10:00 with a default of 60
    // is stored as ending at 11:00.
    return values.allDay ? values.start.addDays(1) : values.start.addSecs(defaultDurationMinutes * 60);
}

TaskEntity taskFromDetail(const TaskDetailValues &values, const TaskEntity &opened, const TaskUserSettings &settings)
{
    TaskEntity task;
    task.id = values.id;
    task.ownerId = settings.userId;
    task.title = values.title;
    // An empty description stays as absent as it was.
    if (!values.description.isEmpty() || opened.description)
        task.description = values.description;
    // startAt stays absent just as taskDetailStoredEnd returns no end, which is how openTaskDetail
    // recognises an unscheduled task later.
    if (!values.unscheduled)
        task.startAt = values.start;
    task.endAt = taskDetailStoredEnd(values, settings.defaultDurationMinutes());
    task.isAllDay = values.allDay;
    task.rrule = values.rule;
    task.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    task.recurrenceEndAt = taskDetailRecurrenceEnd(values);
    task.linkedMails = opened.linkedMails ? opened.linkedMails : std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages =
        opened.linkedMessages ? opened.linkedMessages : std::make_shared<const QList<LinkedMessageEntity>>();
    task.reminders = std::make_shared<const QList<TaskReminder>>(values.reminders);
    task.backgroundColor = values.color;
    task.createdAt = opened.createdAt;
    task.status = opened.status;
    // The working dates are the ones shown: signed out, the demonstration tasks' date
    // offset must not move them again.
    task.locallyChanged = true;
    return task;
}

void setTaskDetailTitle(TaskDetailValues &values, const QString &text)
{
    values.title = text.isEmpty() ? QStringLiteral("(No title)") : text;
    values.changed = true;
}

// A timed task keeps its length: 10:00 to 11:30 moved to 14:00 ends at 15:30. An all-day task
// shrinks to the one picked day.
void setTaskDetailStart(TaskDetailValues &values, const QDateTime &start)
{
    if (values.allDay) {
        values.start = start;
        values.end = start;
    } else {
        const qint64 length = values.start.secsTo(values.end);
        values.start = start;
        values.end = start.addSecs(length);
        values.timedStart = values.start;
        values.timedEnd = values.end;
    }
    values.changed = true;
}

void setTaskDetailEnd(TaskDetailValues &values, const QDateTime &end, qint64 defaultDurationMinutes)
{
    values.end = end;
    if (values.allDay) {
        if (values.start > end)
            values.start = end;
    } else {
        // An end before the start pulls the start along: with a start of 10:00, a picked end of
        // 09:00 and a default of 60 minutes, the start becomes 08:00.
        if (values.start > end)
            values.start = end.addSecs(-defaultDurationMinutes * 60);
        values.timedStart = values.start;
        values.timedEnd = values.end;
    }
    values.changed = true;
}

// The dates stay in the copy but are no longer stored; scheduleTaskDetail replaces them with new
// ones.
void unscheduleTaskDetail(TaskDetailValues &values)
{
    values.unscheduled = true;
    values.changed = true;
}

void scheduleTaskDetail(TaskDetailValues &values, const QDateTime &now, qint64 defaultDurationMinutes)
{
    // An all-day task's start is its day: today.
    values.start = values.allDay ? localMidnight(now.toLocalTime().date()) : nextQuarterHour(now);
    values.end = values.allDay ? values.start : values.start.addSecs(defaultDurationMinutes * 60);
    values.unscheduled = false;
    values.changed = true;
}

void setTaskDetailAllDay(TaskDetailValues &values, bool allDay)
{
    if (allDay == values.allDay)
        return;
    values.allDay = allDay;
    if (allDay) {
        // timedStart and timedEnd are left alone in this branch, so the clock times survive until
        // all-day is switched off.
        const QDate startDay = values.start.date();
        const QDate endDay = values.end.date() < startDay ? startDay : values.end.date();
        values.start = localMidnight(startDay);
        values.end = localMidnight(endDay);
    } else {
        // The day comes from the current dates and the time from the kept ones: 10:15 to 11:15,
        // made all-day and moved to 8 May, comes back as 8 May 10:15 to 11:15.
        values.start = QDateTime(values.start.date(), QTime(values.timedStart.time().hour(), values.timedStart.time().minute()),
                                 Qt::LocalTime);
        values.end = QDateTime(values.end.date(), QTime(values.timedEnd.time().hour(), values.timedEnd.time().minute()),
                               Qt::LocalTime);
        values.timedStart = values.start;
        values.timedEnd = values.end;
    }
    values.changed = true;
}

bool addTaskDetailReminder(TaskDetailValues &values, const TaskReminder &reminder)
{
    if (values.reminders.contains(reminder))
        return false;
    values.reminders.append(reminder);
    values.changed = true;
    return true;
}

void removeTaskDetailReminder(TaskDetailValues &values, qsizetype index)
{
    // An index outside the list is ignored and `changed` stays as it was.
    if (index < 0 || index >= values.reminders.size())
        return;
    values.reminders.removeAt(index);
    values.changed = true;
}

void setTaskDetailRule(TaskDetailValues &values, std::optional<RecurrenceRule> rule)
{
    values.rule = std::move(rule);
    values.changed = true;
}

void setTaskDetailColor(TaskDetailValues &values, const QColor &color)
{
    values.color = QColor(color.name());
    values.changed = true;
}

// All other values are kept. isTaskDetailUnchanged ignores the id, so a fresh copy is told apart
// by the two flags.
void duplicateTaskDetail(TaskDetailValues &values)
{
    values.id = newTaskId();
    values.changed = true;
    values.duplicate = true;
}

} // namespace quorin::task
