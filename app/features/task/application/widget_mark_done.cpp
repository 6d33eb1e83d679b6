/*
 * Builds the task tab's list and marks entries on it done. Loading fetches through the repository
 * and runs the result through the apply step, which filters the tasks and derives the visible rows
 * from the section dates. Marking done finds the entry among the visible rows, saves it, and sends
 * the row the repository answered through the same apply step, so the caller receives a whole new
 * list. For an occurrence, the master is saved before the done row. No state is kept between
 * calls, and an empty optional means there is no list to publish.
 */
#include "app/features/task/application/widget_mark_done.h"

#include "app/features/task/application/task_list_steps.h"
#include "app/features/task/data/task_expansion.h"
#include "app/features/task/data/task_repository.h"

#include <algorithm>

namespace quorin {

namespace {

// The published list with `saved` in place of its id.
TaskTabList publishSaved(const TaskTabList &list, const TaskEntity &saved)
{
    // The section dates are carried over, not recomputed, so a list loaded before midnight keeps
    // its day sections.
    return applyTaskTabList(replacedById(list.tasks, saved.id, saved), list.sectionDates, list.visible);
}

} // namespace

QList<std::optional<QDateTime>> taskTabSectionDates(QDate today)
{
    // The loop bound is inclusive: 61 day sections, 63 entries in all. Days are added to the date
    // before taking its start, which keeps each entry on the day's first local moment across
    // daylight-saving changes.
    QList<std::optional<QDateTime>> dates{std::nullopt, overdueSectionDate()};
    for (int day = 0; day <= 60; ++day)
        dates.append(today.addDays(day).startOfDay(Qt::LocalTime));
    return dates;
}

TaskTabList applyTaskTabList(const QList<TaskEntity> &fetched, const QList<std::optional<QDateTime>> &sectionDates,
                             const QList<TaskEntity> &previousVisible)
{
    QList<TaskEntity> kept = publishableTasks(fetched);
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const TaskEntity &task) { return bool(task.linkedEvent); }),
               kept.end());
    TaskTabList list;
    list.tasks = kept;
    list.sectionDates = sectionDates;
    // The rows are rebuilt from `kept`, so an event-linked master yields no occurrences either.
    list.visible = rebuildVisibleTasks(kept, sectionDates, previousVisible).tasks;
    return list;
}

QCoro::Task<std::optional<TaskTabList>> loadTaskTabList(TaskRepository &repository, QString ownerId, QDate today)
{
    // Matches the last section date: for 1 March this is the start of 30 April.
    const QDateTime until = today.addDays(60).startOfDay(Qt::LocalTime);
    auto fetching = repository.fetchTasks(std::nullopt, until, ownerId);
    const Result<QList<TaskEntity>> fetched = co_await fetching;
    if (fetched.isFailure())
        co_return std::nullopt;
    co_return applyTaskTabList(fetched.value(), taskTabSectionDates(today), {});
}

QCoro::Task<std::optional<TaskTabList>> markDoneFromWidget(TaskRepository &repository, TaskTabList list, qint64 endAtMs,
                                                           QString recurringTaskId, qint64 startAtMs, QString id,
                                                           QDateTime now)
{
    // An empty series id selects the plain path, where the slot times and `now` play no part.
    if (recurringTaskId.isEmpty()) {
        const auto found = std::find_if(list.visible.cbegin(), list.visible.cend(),
                                        [&id](const TaskEntity &task) { return task.id == id; });
        if (found == list.visible.cend())
            co_return std::nullopt;
        TaskChanges done;
        done.status = TaskStatus::done;
        auto saving = repository.saveTask(copyTask(*found, done));
        const Result<TaskEntity> saved = co_await saving;
        if (saved.isFailure())
            co_return std::nullopt;
        co_return publishSaved(list, saved.value());
    }

    const QDateTime start = QDateTime::fromMSecsSinceEpoch(startAtMs, Qt::LocalTime);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(endAtMs, Qt::LocalTime);
    // Both slot ends must match to the millisecond. They are compared as instants, and an entry
    // without occurrence times never matches.
    const auto found = std::find_if(list.visible.cbegin(), list.visible.cend(), [&](const TaskEntity &task) {
        return task.recurringTaskId == recurringTaskId && task.occurrenceStart == start && task.occurrenceEnd == end;
    });
    if (found == list.visible.cend())
        co_return std::nullopt;
    const TaskEntity entry = *found;

    // The done row becomes a single task: it loses the rule and takes the occurrence's own slot as
    // its start and end.
    TaskChanges doneChanges;
    doneChanges.clearRrule = true;
    doneChanges.status = TaskStatus::done;
    doneChanges.startAt = entry.occurrenceStart.value_or(now);
    doneChanges.endAt = entry.occurrenceEnd.value_or(now);
    doneChanges.createdAt = now;
    const TaskEntity doneRow = copyTask(entry, doneChanges);

    const std::optional<TaskEntity> master = [&]() -> std::optional<TaskEntity> {
        if (!entry.recurringTaskId)
            return entry;
        // The master is looked up among the published tasks, because the visible rows hold its
        // occurrences instead.
        for (const TaskEntity &task : list.tasks) {
            if (task.id == entry.recurringTaskId)
                return task;
        }
        return std::nullopt;
    }();
    const QString entryId = entry.id.value_or(QString());
    // A master that already names this entry was updated by an earlier edit, so it is not saved
    // again.
    const bool alreadyListed = master && master->editedRecurrenceTaskIds && master->editedRecurrenceTaskIds->contains(entryId);
    if (taskStartAt(entry) && master && !alreadyListed) {
        TaskChanges excluded;
        excluded.excludedRecurrenceDate = appendedOnce(master->excludedRecurrenceDate, taskDisplayStart(doneRow).toUTC());
        excluded.editedRecurrenceTaskIds = appendedOnce(master->editedRecurrenceTaskIds, entryId);
        auto savingMaster = repository.saveTask(copyTask(*master, excluded));
        const Result<TaskEntity> savedMaster = co_await savingMaster;
        // Without the exclusion the done row would stand beside the series' own occurrence.
        if (savedMaster.isFailure())
            co_return std::nullopt;
    }

    auto saving = repository.saveTask(doneRow);
    const Result<TaskEntity> saved = co_await saving;
    if (saved.isFailure())
        co_return std::nullopt;
    co_return publishSaved(list, saved.value());
}

} // namespace quorin
