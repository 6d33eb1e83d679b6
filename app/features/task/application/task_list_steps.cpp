#include "app/features/task/application/task_list_steps.h"

#include <QSet>

#include <algorithm>

namespace quorin {

QList<TaskEntity> withoutLaterDuplicates(const QList<TaskEntity> &tasks)
{
    QList<TaskEntity> kept;
    QSet<QString> seen;
    for (const TaskEntity &task : tasks) {
        const QString id = task.id.value_or(QString());
        if (seen.contains(id))
            continue;
        seen.insert(id);
        kept.append(task);
    }
    return kept;
}

QList<TaskEntity> publishableTasks(const QList<TaskEntity> &tasks)
{
    QList<TaskEntity> withIds;
    for (const TaskEntity &task : tasks) {
        if (task.id && !task.id->isEmpty())
            withIds.append(task);
    }
    withIds = withoutLaterDuplicates(withIds);
    std::stable_sort(withIds.begin(), withIds.end(),
                     [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; });
    return withIds;
}

QList<TaskEntity> replacedById(const QList<TaskEntity> &tasks, const std::optional<QString> &removedId,
                               const std::optional<TaskEntity> &appended)
{
    QList<TaskEntity> next;
    for (const TaskEntity &task : tasks) {
        if (task.id != removedId)
            next.append(task);
    }
    if (appended)
        next.append(*appended);
    return withoutLaterDuplicates(next);
}

QList<TaskEntity> mergedById(const QList<TaskEntity> &fetched, const QList<TaskEntity> &kept)
{
    QList<TaskEntity> merged = fetched;
    merged.append(kept);
    return withoutLaterDuplicates(merged);
}

bool sameTasks(const QList<TaskEntity> &next, const QList<TaskEntity> &current)
{
    if (next.size() < current.size())
        return false;
    for (const TaskEntity &task : next) {
        const auto match = std::find_if(current.cbegin(), current.cend(),
                                        [&task](const TaskEntity &shown) { return shown.id == task.id; });
        if (match == current.cend() || !(*match == task))
            return false;
    }
    return true;
}

QDateTime StepClock::now()
{
    QDateTime reading = QDateTime::currentDateTime();
    if (m_last.isValid() && reading <= m_last)
        reading = m_last.addMSecs(1);
    m_last = reading;
    return reading;
}

} // namespace quorin
