#pragma once

// The task tab's list as the home-screen widget's background entry loads it, and the
// widget's "mark done" on it.

#include "app/features/task/data/task_entity.h"

#include <QDate>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

class TaskRepository;

struct TaskTabList {
    // The published list: ids present, no duplicates, sorted by id, no event-linked tasks.
    QList<TaskEntity> tasks;
    // What the tab shows: plain tasks and the occurrences of the masters.
    QList<TaskEntity> visible;
    QList<std::optional<QDateTime>> sectionDates;
};

// Unscheduled, overdue, then each local midnight from `today` through `today` + 60 days.
QList<std::optional<QDateTime>> taskTabSectionDates(QDate today);

// The task tab's apply step on a fetched list.
TaskTabList applyTaskTabList(const QList<TaskEntity> &fetched, const QList<std::optional<QDateTime>> &sectionDates,
                             const QList<TaskEntity> &previousVisible);

// The task tab's refresh for `ownerId`: every single task up to 60 days from today, the
// recurring and the unscheduled tasks. None when the fetch failed.
QCoro::Task<std::optional<TaskTabList>> loadTaskTabList(TaskRepository &repository, QString ownerId, QDate today);

// Marks the entry of `list` done: a plain task by its id, or the occurrence of
// `recurringTaskId` at the given slot (its master then excludes the slot and names the
// done row). Returns the list to publish after a successful save, none when nothing was
// found or the save failed.
QCoro::Task<std::optional<TaskTabList>> markDoneFromWidget(TaskRepository &repository, TaskTabList list, qint64 endAtMs,
                                                           QString recurringTaskId, qint64 startAtMs, QString id,
                                                           QDateTime now);

} // namespace quorin
