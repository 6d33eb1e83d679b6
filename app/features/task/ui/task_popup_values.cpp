/*
 * Turns an opened task, the opener's wishes and the user's settings into the values a popup edits,
 * and turns those values back into a task. Opening resolves each date from the task first, then
 * the opener, then a default, and moves the result onto the shown occurrence. Draft and saved task
 * share one builder; saving then adds the exclusive all-day end, the linked items and the status.
 * All-day ends are inclusive while edited, so the fold on opening and the added day on saving must
 * stay a pair.
 */
#include "app/features/task/ui/task_popup_values.h"

#include <QRegularExpression>

namespace quorin::task {

namespace {


// `time`'s wall clock moved by whole calendar days.
QDateTime movedByDays(const QDateTime &time, qint64 days)
{
    // Rebuilt from date and time, since adding 86400 seconds a day would shift the hour across a
    // daylight-saving change.
    return QDateTime(time.date().addDays(days), time.time(), Qt::LocalTime);
}

bool hasOwnDates(const TaskEntity &task)
{
    // A linked event counts as a date even when the task has neither start nor end.
    return task.occurrenceStart || taskStartAt(task) || taskEndAt(task) || task.linkedEvent;
}

} // namespace

TaskPopupValues openTaskPopup(const TaskPopupOpening &opening, const TaskUserSettings &settings, const QDateTime &now)
{
    const std::optional<TaskEntity> &task = opening.task;
    const qint64 duration = settings.defaultDurationMinutes();
    TaskPopupValues values;
    TaskEntity blank;
    values.id = task && task->id ? *task->id : QString();
    if (values.id.isEmpty())
        duplicateTaskDetail(values); // a fresh id; the flags are put back below
    values.changed = opening.hasChanges;
    values.duplicate = false;
    values.title = task ? taskDisplayTitle(*task).value_or(QString()) : QString();
    // A suggestion replaces the task's own text even when it is an empty string.
    values.description = opening.suggestedDescription ? *opening.suggestedDescription
                                                      : (task ? task->description.value_or(QString()) : QString());
    values.rule = task ? task->rrule : std::nullopt;
    values.status = task ? task->status : TaskStatus::none;

    // The opener's flag counts only for a new item or for a task that is neither all-day nor
    // linked to an event; otherwise the task decides.
    values.allDay = task && (task->isAllDay || task->linkedEvent) ? taskIsAllDay(*task) : opening.isAllDay.value_or(false);
    values.openingAllDay = values.allDay;

    const std::optional<QDateTime> ownStart = task ? taskStartAt(*task) : std::nullopt;
    const std::optional<QDateTime> ownEnd = task ? taskEndAt(*task) : std::nullopt;
    // Local time from here on, because the steps below compare and move calendar days.
    values.start = (ownStart ? *ownStart : opening.start ? *opening.start : nextQuarterHour(now)).toLocalTime();
    // The all-day default end is exclusive, one day after the start, and is folded back to the
    // start's day further down.
    if (ownEnd)
        values.end = ownEnd->toLocalTime();
    else if (opening.end)
        values.end = opening.end->toLocalTime();
    else
        values.end = values.allDay ? values.start.addDays(1) : values.start.addSecs(duration * 60);

    // Onto the occurrence shown: timed dates keep their time of day, all-day ones start on
    // its day. An undated task has no occurrence to move to.
    const bool undated = task && !hasOwnDates(*task);
    if (opening.occurrenceDate && !undated) {
        const QDateTime occurrence = opening.occurrenceDate->toLocalTime();
        // Whole minutes only: a length of 5430 seconds becomes 5400.
        const qint64 lengthSeconds = values.start.secsTo(values.end) / 60 * 60;
        const QDateTime occurrenceEnd = occurrence.addSecs(lengthSeconds);
        if (values.allDay) {
            values.start = occurrence;
            values.end = occurrenceEnd;
        } else {
            // Each end moves by its own day count. A task from the 1st 22:00 to the 2nd 01:00,
            // shown at the 8th 22:00, has its occurrence end on the 9th, so both ends move seven
            // days.
            values.start = movedByDays(values.start, values.start.date().daysTo(occurrence.date()));
            values.end = movedByDays(values.end, values.end.date().daysTo(occurrenceEnd.date()));
        }
    }
    // Inside the popup an all-day end is the task's last day.
    if (values.allDay && values.end.date() != values.start.date())
        values.end = values.end.addDays(-1);
    // Taken after the move and the fold, so they equal the dates the popup starts with.
    values.openingStart = values.start;
    values.openingEnd = values.end;

    // All-day dates offer no useful time of day, so their timed pair starts at the next quarter
    // hour and lasts the default duration.
    if (opening.timedStart)
        values.timedStart = *opening.timedStart;
    else
        values.timedStart = values.allDay ? nextQuarterHour(now) : values.start;
    if (opening.timedEnd)
        values.timedEnd = *opening.timedEnd;
    else
        values.timedEnd = values.allDay ? values.timedStart.addSecs(duration * 60) : values.end;

    // Reminders and colour as the detail screen opens them.
    const TaskDetailValues defaults = openTaskDetail(task ? *task : blank, settings, now);
    // An empty list is a choice of no reminders and is kept; the defaults apply only where the
    // task has no list.
    if (task && task->reminders) {
        values.reminders = *task->reminders;
    } else {
        const std::optional<TaskReminderOptionType> option =
            values.allDay ? settings.defaultAllDayTaskReminderType : settings.defaultTaskReminderType;
        if (option) {
            if (const std::optional<TaskReminder> reminder = reminderOfOption(*option))
                values.reminders.append(*reminder);
        }
    }
    values.color = defaults.color;
    return values;
}

namespace {

TaskEntity taskOfValues(const TaskPopupValues &values, const std::optional<TaskEntity> &task,
                        const TaskUserSettings &settings, const QDateTime &now)
{
    // Starts from a blank entity: `task` lends only its linked items and creation time, and a
    // field not set here keeps its default. The status is one of these, so a draft does not carry
    // it.
    TaskEntity built;
    built.id = values.id;
    built.ownerId = settings.userId;
    built.title = values.title;
    built.description = values.description;
    built.startAt = values.start;
    built.endAt = values.end;
    built.isAllDay = values.allDay;
    built.rrule = values.rule;
    built.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    built.recurrenceEndAt = taskDetailRecurrenceEnd(values);
    built.linkedMails = task && task->linkedMails ? task->linkedMails
                                                  : std::make_shared<const QList<LinkedMailEntity>>();
    built.linkedMessages = task && task->linkedMessages ? task->linkedMessages
                                                        : std::make_shared<const QList<LinkedMessageEntity>>();
    built.reminders = std::make_shared<const QList<TaskReminder>>(values.reminders);
    built.backgroundColor = values.color;
    built.createdAt = task && task->createdAt ? *task->createdAt : now;
    built.locallyChanged = true;
    return built;
}

} // namespace

TaskEntity taskPopupDraft(const TaskPopupValues &values, const std::optional<TaskEntity> &task,
                          const TaskUserSettings &settings, const QDateTime &now)
{
    return taskOfValues(values, task, settings, now);
}

TaskEntity taskPopupSaved(const TaskPopupValues &values, const std::optional<TaskEntity> &task,
                          const std::optional<LinkedMailEntity> &linkedMail,
                          const std::optional<LinkedMessageEntity> &linkedMessage, const TaskUserSettings &settings,
                          const QDateTime &now)
{
    TaskEntity saved = taskOfValues(values, task, settings, now);
    // Undoes the fold made on opening: an end on the 5th is edited as the 4th and stored as the
    // 5th again.
    if (values.allDay)
        saved.endAt = values.end.addDays(1);
    if (linkedMail)
        saved.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{*linkedMail});
    if (linkedMessage)
        saved.linkedMessages =
            std::make_shared<const QList<LinkedMessageEntity>>(QList<LinkedMessageEntity>{*linkedMessage});
    saved.status = values.status;
    return saved;
}

std::optional<TaskEntity> taskPopupStatusTarget(const TaskEntity &task, TaskStatus status,
                                                const QList<TaskEntity> &calendarTasks)
{
    const bool master = task.rrule && !task.recurringTaskId;
    if (!master) {
        TaskEntity target = task;
        target.status = status;
        return target;
    }
    for (const TaskEntity &row : calendarTasks) {
        // The presence checks come first because two absent ids or two absent starts would compare
        // equal. The row is returned as stored, without `status` written into it.
        if (row.recurringTaskId && row.recurringTaskId == task.id && task.occurrenceStart
            && taskStartAt(row) == task.occurrenceStart)
            return row;
    }
    if (status == TaskStatus::none)
        return task;
    return std::nullopt;
}

QString cleanSuggestedDescription(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    // Zero-width characters are not in the separator class \p{Z} and need their own entries. One
    // inside a word becomes a space too.
    static const QRegularExpression blanks(QStringLiteral(
        "[\\s\\p{Z}\\x{200B}-\\x{200D}\\x{FEFF}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{202F}\\x{205F}\\x{3000}]+"));
    QString cleaned = *text;
    cleaned.replace(blanks, QStringLiteral(" "));
    return cleaned.trimmed();
}

} // namespace quorin::task
