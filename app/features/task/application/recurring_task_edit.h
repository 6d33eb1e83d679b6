#pragma once

// Changes to a task that belongs to a series: whether to ask for the scope, and the edit
// itself for each scope. Both task controllers run it over their own list.

#include "app/core/result.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QObject;

namespace quorin {

using TaskList = QList<TaskEntity>;

// What a controller offers the edit: its published list, its apply step and its saves.
class RecurringTaskHost {
public:
    virtual ~RecurringTaskHost() = default;

    // The calendar's list keeps event-linked tasks, deletes by scope and waits before the
    // scope question; the task tab's list does none of these.
    virtual bool isCalendarList() const = 0;
    virtual TaskList tasks() const = 0;
    virtual QDateTime now() = 0;
    virtual QDateTime lastApplyAt() const = 0;
    // lastApplyAt = now; returns it.
    virtual QDateTime markApplied() = 0;
    virtual void applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt) = 0;
    virtual QCoro::Task<Result<TaskList>> upsertTask(std::optional<TaskEntity> previous, TaskEntity updated,
                                                     bool skipStateUpdate, std::optional<TaskList> restoreList) = 0;
    // The task tab ignores deleteRow: it deletes a task without a rule and cancels one with.
    virtual QCoro::Task<Result<TaskList>> removeTask(TaskEntity task, bool deleteRow, bool skipStateUpdate,
                                                     std::optional<TaskList> restoreList) = 0;
    // Puts up the scope question; its answer starts editRecurringTask on this host, a
    // dismissal calls `onDismissed`. Returns false when no question can be asked.
    virtual bool askScope(std::optional<TaskEntity> updated, TaskEntity item, QDateTime slotEnd, QDateTime slotStart,
                          std::function<void()> onDismissed) = 0;
};

// The entry of every save and delete: a task outside any series is upserted (or, on the
// calendar, removed when `updated` is absent); a master or an occurrence as the task tab
// shows it gets the scope question (unless skipped); an occurrence row is edited as this
// task only. The result is the list the step ended with. `onNotKept` runs when a change to
// a series keeps nothing: its question dismissed or not askable, or no slot to edit at.
QCoro::Task<Result<TaskList>> saveTaskByScope(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                              std::optional<TaskEntity> item, std::optional<QDateTime> slotEnd,
                                              std::optional<QDateTime> slotStart, bool skipScopeQuestion,
                                              std::function<void()> onNotKept = {});

QCoro::Task<Result<TaskList>> editRecurringTask(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                                TaskEntity item, RecurringTaskEditType scope, QDateTime slotEnd,
                                                QDateTime slotStart);

// Whether `item` belongs to a series: it has a rule, or the list holds its master with one.
bool belongsToSeries(const TaskList &tasks, const TaskEntity &item);

// Puts back the series of `item` as `before` held it, after an action on `item` changed
// it: its master and each of the master's rows that the action changed are saved as they
// were, the rows it added are deleted, the master first. Stops at the first failed write.
QCoro::Task<Result<TaskList>> restoreSeries(RecurringTaskHost &host, TaskList before, TaskEntity item);

// The kept rule's BY lists moved from the occurrence at `from` to `to`: a weekday, day
// of the month, day of the year, ISO week or month equal to that of `from` becomes that
// of `to`.
RecurrenceRule ruleFollowingMove(const RecurrenceRule &rule, const QDateTime &from, const QDateTime &to);

// `anchor`'s day moved by the calendar days from `from` to `to`, at `to`'s hour and minute.
QDateTime movedByCalendarDays(const QDateTime &anchor, const QDateTime &from, const QDateTime &to);

} // namespace quorin
