#pragma once

// The working copy the task detail screen edits: its values at opening, the effect of
// each control on them, whether they differ from the opened task, and the task a save
// stores.

#include "app/core/state/provider.h"
#include "app/core/time/reminder_labels.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_form_settings.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::task {

// Local midnight of 1 January 3000: the recurrence end of a series without end.
QDateTime endlessRecurrenceEnd();

// The minute becomes its multiple of 15 plus 15 (60 rolls into the next hour), seconds
// dropped: 10:15:30 and 10:15 give 10:30, 10:50 gives 11:00.
QDateTime nextQuarterHour(const QDateTime &now);

// A push reminder at the option's minutes; none for `none` and `custom`.
std::optional<TaskReminder> reminderOfOption(TaskReminderOptionType option);

// The reminder options "Add reminder" offers: for a timed task atTheStart to hourBefore,
// dayBefore and custom; for an all-day task nineHoursAfter and fifteenHoursBefore.
QList<TaskReminderOptionType> addableReminderOptions(bool allDay);

// Red 500, the colour of a task when neither it nor the user names one.
QColor defaultTaskColor();

struct TaskDetailValues {
    QString id;
    QString title;
    QString description;
    QDateTime start;
    // For an all-day task the last day, not the day after.
    QDateTime end;
    QDateTime openingStart;
    QDateTime openingEnd;
    bool allDay = false;
    bool openingAllDay = false;
    // Restored when all-day is switched off.
    QDateTime timedStart;
    QDateTime timedEnd;
    bool unscheduled = false;
    QColor color;
    QList<TaskReminder> reminders;
    std::optional<RecurrenceRule> rule;
    bool changed = false;
    bool duplicate = false;
};

// The working values of a screen opened on `task` at `now`.
TaskDetailValues openTaskDetail(const TaskEntity &task, const TaskUserSettings &settings, const QDateTime &now);

// Nothing the user sees differs from the opened task (the id is not compared).
bool isTaskDetailUnchanged(const TaskDetailValues &values, const TaskEntity &opened);

// The "recurrence_end_at" a save stores. A rule with a count is expanded from the start.
QDateTime taskDetailRecurrenceEnd(const TaskDetailValues &values);
// The end a save stores: none while unscheduled; an all-day end is the day after its
// last day; a zero-length task gets the default duration (timed) or one day (all-day).
std::optional<QDateTime> taskDetailStoredEnd(const TaskDetailValues &values, qint64 defaultDurationMinutes);

// The task a save hands to createTask.
TaskEntity taskFromDetail(const TaskDetailValues &values, const TaskEntity &opened, const TaskUserSettings &settings);

// The controls' effects on the working values. Each sets `changed`.
void setTaskDetailTitle(TaskDetailValues &values, const QString &text);
void setTaskDetailStart(TaskDetailValues &values, const QDateTime &start);
void setTaskDetailEnd(TaskDetailValues &values, const QDateTime &end, qint64 defaultDurationMinutes);
void unscheduleTaskDetail(TaskDetailValues &values);
void scheduleTaskDetail(TaskDetailValues &values, const QDateTime &now, qint64 defaultDurationMinutes);
void setTaskDetailAllDay(TaskDetailValues &values, bool allDay);
// False (and nothing changes) when an equal reminder is already in the list.
bool addTaskDetailReminder(TaskDetailValues &values, const TaskReminder &reminder);
void removeTaskDetailReminder(TaskDetailValues &values, qsizetype index);
void setTaskDetailRule(TaskDetailValues &values, std::optional<RecurrenceRule> rule);
void setTaskDetailColor(TaskDetailValues &values, const QColor &color);
// A new id; the next save stores a new task.
void duplicateTaskDetail(TaskDetailValues &values);

} // namespace quorin::task
