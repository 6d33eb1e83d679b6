#pragma once

// What the task list shows for a label: which tasks, in which sections and order, and
// what each row is told. Pure values, rebuilt from the controller on every change.

#include "app/features/task/application/task_session.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/data/task_expansion.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::task {

// The task has neither an own start nor an own end (a linked event's dates do not count).
bool isTaskUnscheduled(const TaskEntity &task);
// taskDisplayEnd minus taskDisplayStart, in milliseconds.
qint64 taskDisplayDurationMs(const TaskEntity &task);
// The calendar days from taskDay to taskEndDay, both included.
QList<QDate> taskSpannedDays(const TaskEntity &task);
// Lasts 24 hours or more, is timed and touches more than one calendar day.
bool isMultiDayTask(const TaskEntity &task);

// The list order: open tasks before done ones; tasks without created_at after those with
// one; tasks with an occurrence start before those without, by start; then by last change
// (updated_at, else created_at); the id last, so that this is a total order.
// Negative when a comes first, positive when b does, 0 only for the same id and values.
int compareTaskListOrder(const TaskEntity &a, const TaskEntity &b);
// Stable sort by compareTaskListOrder, reversed when descending.
void sortTaskList(QList<TaskEntity> &tasks, bool descending);

// The identity of a task's row in a section ("base@occurrence@day").
QString taskListItemKey(const TaskEntity &task, const std::optional<QDateTime> &sectionKey);
// "2026-03-16 00:00:00.000"
QString taskKeyDateText(const QDateTime &time);

// The top marker of the new-task form and the overdue section's key.
QDateTime topMarkerDate();
bool isTopMarker(const std::optional<QDateTime> &date);

struct TaskListRow {
    enum class Kind { newTask, placeholder, task, emptySection };
    Kind kind = Kind::task;
    QString key;
    std::optional<TaskEntity> task;
    QList<TaskEntity> sectionTasks;
    std::optional<QDateTime> sectionKey;
    bool formHere = false;
    bool unscheduledSection = false;
    bool overdueSection = false;
    bool flatList = false;
    bool completedList = false;
    bool firstRow = false;
    bool notLast = false;
    TaskLabelType labelType = TaskLabelType::all;
    QString placeholderText;

    bool draggable() const { return kind == Kind::task && !flatList; }
    bool dropPlace() const { return (kind == Kind::task || kind == Kind::emptySection) && !flatList; }
};

struct TaskListInput {
    QList<TaskEntity> visibleTasks;
    QList<std::optional<QDateTime>> sectionDates;
    TaskLabel label;
    CompletedTaskOptionType completedOption = CompletedTaskOptionType::show;
    std::optional<QDateTime> newTaskDate;
    QDate today;
};

// The tasks of the label, filtered and ordered (the base list of the details placeholder).
QList<TaskEntity> taskListForLabel(const TaskListInput &input);
// The open tasks due today that the today list shows (the sidebar's count).
QList<TaskEntity> todayTaskList(const QList<TaskEntity> &visibleTasks, const QDate &today);

// The rows of the list for the label, in order.
QList<TaskListRow> buildTaskListRows(const TaskListInput &input);

} // namespace quorin::task

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::task {

// The user's completed-task option as the task screens read it (show when unset).
CompletedTaskOptionType taskCompletedOption(state::ProviderContainer &providers);
// The user's default task length in minutes (60 when unset).
qint64 taskDefaultDurationMinutes(state::ProviderContainer &providers);

} // namespace quorin::task
