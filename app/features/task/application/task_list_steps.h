#pragma once

// List steps both task controllers take before they publish.

#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace quorin {

// The first task of each id kept, in order (a task without an id counts as the empty id).
QList<TaskEntity> withoutLaterDuplicates(const QList<TaskEntity> &tasks);

// Tasks with a non-empty id, the first of each id, sorted by id.
QList<TaskEntity> publishableTasks(const QList<TaskEntity> &tasks);

// `tasks` without those of `removedId`, with `appended` at the end (when given), the first
// of each id kept.
QList<TaskEntity> replacedById(const QList<TaskEntity> &tasks, const std::optional<QString> &removedId,
                               const std::optional<TaskEntity> &appended);

// Whether a load of the tasks between `start` and `end` answers for the task: it starts
// before `end`, and it (or its series) has not ended before `start`.
bool taskOverlaps(const TaskEntity &task, const QDateTime &start, const QDateTime &end);

// The ids whose task differs between the two lists, those held by one list only included.
QSet<QString> changedIds(const QList<TaskEntity> &before, const QList<TaskEntity> &after);

// `now` with the tasks of `ids` as `before` holds them: put back where `before` has one,
// left out where it has none; every other task stays as it is now.
QList<TaskEntity> withTasksOf(const QList<TaskEntity> &now, const QList<TaskEntity> &before, const QSet<QString> &ids);

// Per id, the time as of which the shown task (or its absence) is known: an answer counts
// from when it was asked for, a local change or a pushed row from when it is shown. An
// answer asked for earlier than that never replaces the shown task.
class ShownTimes {
public:
    // Every id whose task differs between the lists is known as of `at` (unless known later
    // already); an invalid `at` marks nothing (the local cache is older than any answer).
    void markChanges(const QList<TaskEntity> &before, const QList<TaskEntity> &after, const QDateTime &at);
    bool knownAfter(const std::optional<QString> &id, const QDateTime &at) const;

private:
    QHash<QString, QDateTime> m_at;
};

// `answer`, asked for at `askedAt`, taken into the shown list: each task it brings (that
// `takes` accepts, when given) replaces the shown task of its id or joins the list, and each
// shown task that `covers` says it answers for, and that it no longer holds, leaves; neither
// happens to a task known later than `askedAt`.
QList<TaskEntity> answerTakenIn(const QList<TaskEntity> &shown, const QList<TaskEntity> &answer, const QDateTime &askedAt,
                                const ShownTimes &times, const std::function<bool(const TaskEntity &)> &covers,
                                const std::function<bool(const TaskEntity &)> &takes = {});

// Whether every task of `next` has an equal task of the same id in `current` and `next` is
// not shorter: publishing it would change nothing.
bool sameTasks(const QList<TaskEntity> &next, const QList<TaskEntity> &current);

// `list` with `value` appended unless it holds it already.
template <typename T>
Shared<QList<T>> appendedOnce(const Shared<QList<T>> &list, const T &value)
{
    QList<T> next = list ? *list : QList<T>();
    if (!next.contains(value))
        next.append(value);
    return std::make_shared<const QList<T>>(std::move(next));
}

// A clock that never repeats a reading: the guards compare "before" and "after", and two
// steps within one millisecond must still be told apart.
class StepClock {
public:
    QDateTime now();

private:
    QDateTime m_last;
};

} // namespace quorin
