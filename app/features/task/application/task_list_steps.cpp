/*
 * Works on plain task lists keyed by id, where a task without an id is mostly looked up under the
 * empty string. A backend answer is merged by answerTakenIn, which drops repeats, asks ShownTimes
 * which ids are known from a later moment than the request, and lays the rest over the shown list.
 * ShownTimes gets its ids from changedIds, and withTasksOf takes such a set to put single tasks
 * back. The time checks are strict comparisons, so they rely on StepClock handing out readings
 * that always increase.
 */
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
    // Both ids can be dereferenced because the loop above kept only tasks that have one. The order
    // is that of the text, so "t10" comes before "t2".
    std::stable_sort(withIds.begin(), withIds.end(),
                     [](const TaskEntity &a, const TaskEntity &b) { return *a.id < *b.id; });
    return withIds;
}

QList<TaskEntity> replacedById(const QList<TaskEntity> &tasks, const std::optional<QString> &removedId,
                               const std::optional<TaskEntity> &appended)
{
    QList<TaskEntity> next;
    for (const TaskEntity &task : tasks) {
        // Two optionals are compared here: a missing `removedId` drops the tasks without an id,
        // while an empty one does not match them.
        if (task.id != removedId)
            next.append(task);
    }
    if (appended)
        next.append(*appended);
    // The first of an id wins, so `appended` is lost if a task with its id is still in the list.
    // To replace a task, pass its id as `removedId` too.
    return withoutLaterDuplicates(next);
}

namespace {

// The values point into `tasks`, so that list must outlive the map and stay unmodified while it is
// used.
QHash<QString, const TaskEntity *> firstById(const QList<TaskEntity> &tasks)
{
    QHash<QString, const TaskEntity *> found;
    found.reserve(tasks.size());
    for (const TaskEntity &task : tasks) {
        const QString id = task.id.value_or(QString());
        if (!found.contains(id))
            found.insert(id, &task);
    }
    return found;
}

} // namespace

bool taskOverlaps(const TaskEntity &task, const QDateTime &start, const QDateTime &end)
{
    // The window is open at its end and closed at its start: for 10:00 to 12:00, a task starting
    // at 12:00 is outside, and one that began earlier and ends at 10:00 is inside.
    if (!task.startAt || *task.startAt >= end)
        return false;
    const QDateTime last = task.recurrenceEndAt ? *task.recurrenceEndAt : task.endAt.value_or(*task.startAt);
    return last >= start;
}

QSet<QString> changedIds(const QList<TaskEntity> &before, const QList<TaskEntity> &after)
{
    const QHash<QString, const TaskEntity *> old = firstById(before);
    const QHash<QString, const TaskEntity *> next = firstById(after);
    QSet<QString> changed;
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const TaskEntity *now = next.value(it.key());
        // A missing key yields a null pointer, so an id that left the list counts as changed.
        if (!now || !(*now == *it.value()))
            changed.insert(it.key());
    }
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        if (!old.contains(it.key()))
            changed.insert(it.key());
    }
    return changed;
}

QList<TaskEntity> withTasksOf(const QList<TaskEntity> &now, const QList<TaskEntity> &before, const QSet<QString> &ids)
{
    QList<TaskEntity> result;
    for (const TaskEntity &task : now) {
        if (!ids.contains(task.id.value_or(QString())))
            result.append(task);
    }
    // Restored tasks go to the end in the order of `before`, not back to their old positions.
    for (const TaskEntity &task : withoutLaterDuplicates(before)) {
        if (ids.contains(task.id.value_or(QString())))
            result.append(task);
    }
    return result;
}

void ShownTimes::markChanges(const QList<TaskEntity> &before, const QList<TaskEntity> &after, const QDateTime &at)
{
    if (!at.isValid())
        return;
    for (const QString &id : changedIds(before, after)) {
        auto known = m_at.find(id);
        // A time only moves forward: a mark of 10:00 leaves a known 10:05 as it is, so a late
        // answer cannot weaken the guard of a newer change.
        if (known == m_at.end())
            m_at.insert(id, at);
        else if (*known < at)
            *known = at;
    }
}

bool ShownTimes::knownAfter(const std::optional<QString> &id, const QDateTime &at) const
{
    const auto known = m_at.constFind(id.value_or(QString()));
    return known != m_at.cend() && *known > at;
}

QList<TaskEntity> answerTakenIn(const QList<TaskEntity> &shown, const QList<TaskEntity> &answer, const QDateTime &askedAt,
                                const ShownTimes &times, const std::function<bool(const TaskEntity &)> &covers,
                                const std::function<bool(const TaskEntity &)> &takes)
{
    const QList<TaskEntity> answered = withoutLaterDuplicates(answer);
    QHash<QString, const TaskEntity *> brought;
    for (const TaskEntity &task : answered) {
        // A task refused by `takes` counts as not brought, so the shown task of its id is still
        // subject to the `covers` check below.
        if (times.knownAfter(task.id, askedAt) || (takes && !takes(task)))
            continue;
        brought.insert(task.id.value_or(QString()), &task);
    }
    QList<TaskEntity> result;
    QSet<QString> placed;
    for (const TaskEntity &task : shown) {
        const QString id = task.id.value_or(QString());
        if (const TaskEntity *fresh = brought.value(id)) {
            // The fresh task takes the place of the first shown one with its id; further shown
            // copies are dropped.
            if (!placed.contains(id)) {
                result.append(*fresh);
                placed.insert(id);
            }
            continue;
        }
        // Without `covers` nothing leaves. With it, an answer asked for at 10:00 cannot remove a
        // task that was changed at 10:01.
        const bool gone = covers && covers(task) && !times.knownAfter(task.id, askedAt);
        if (!gone)
            result.append(task);
    }
    for (const TaskEntity &task : answered) {
        const QString id = task.id.value_or(QString());
        if (brought.contains(id) && !placed.contains(id)) {
            result.append(task);
            placed.insert(id);
        }
    }
    return withoutLaterDuplicates(result);
}

bool sameTasks(const QList<TaskEntity> &next, const QList<TaskEntity> &current)
{
    // A shorter list has lost a task, which the loop below could not notice since it only walks
    // `next`. The order of the lists is not compared.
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
    // This also covers a system clock set back: readings then advance by 1 ms per call until the
    // clock has caught up.
    if (m_last.isValid() && reading <= m_last)
        reading = m_last.addMSecs(1);
    m_last = reading;
    return reading;
}

} // namespace quorin
