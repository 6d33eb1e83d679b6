#pragma once

// List steps both task controllers take before they publish.

#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QList>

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

// `fetched` first, then the tasks of `kept` whose id `fetched` does not hold.
QList<TaskEntity> mergedById(const QList<TaskEntity> &fetched, const QList<TaskEntity> &kept);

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
