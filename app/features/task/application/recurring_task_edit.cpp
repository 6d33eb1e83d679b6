/*
 * Turns a save or deletion of a recurring task into writes on its series. saveTaskByScope looks up
 * the rule and either writes a plain task directly, hands over to the scope question or goes to
 * editRecurringTask, which resolves the master, the series times and the rule and passes them to
 * the coroutine for the chosen scope. The split and the single-occurrence edit publish an
 * optimistic list, make up to two dependent writes and, on a failure, undo the first write and
 * roll the list back. The host's list is the shared state, and it can change during an await, so
 * rollbacks read it again.
 */
#include "app/features/task/application/recurring_task_edit.h"

#include "app/core/time/recurrence.h"
#include "app/features/task/application/task_list_steps.h"

#include <QUuid>

#include <algorithm>

namespace quorin {

namespace {

QString newTaskId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The first match wins. An absent id returns before the loop, so tasks without an id can't match
// one another.
std::optional<TaskEntity> findById(const TaskList &tasks, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const TaskEntity &task : tasks) {
        if (task.id == id)
            return task;
    }
    return std::nullopt;
}

// Comes back empty in one case: the item names a master that the list doesn't hold. Callers have
// to handle that.
std::optional<TaskEntity> seriesMaster(const TaskList &tasks, const TaskEntity &item)
{
    if (!item.recurringTaskId) {
        // An occurrence the calendar hands over is the master at the occurrence's times:
        // the series is the master as listed.
        if (const std::optional<TaskEntity> listed = findById(tasks, item.id))
            return listed;
        return item;
    }
    return findById(tasks, item.recurringTaskId);
}

// Drops rows whose id is absent or empty before removing duplicates, because rows without an id
// can't be told apart by it.
TaskList withIds(const TaskList &tasks)
{
    TaskList kept;
    for (const TaskEntity &task : tasks) {
        if (task.id && !task.id->isEmpty())
            kept.append(task);
    }
    return withoutLaterDuplicates(kept);
}

// The list's own copy of `task`, else `task` as given.
TaskEntity listCopyOf(const TaskList &tasks, const TaskEntity &task)
{
    return findById(tasks, task.id).value_or(task);
}

// The week number comes without its year: 30 December 2024 gives 1, as that day lies in the first
// ISO week of 2025.
int isoWeek(const QDateTime &time)
{
    return time.date().weekNumber();
}

// A copy counts as changed here, so it is given the times it is shown at: a demonstration
// series would otherwise jump back to its stored sample dates.
TaskChanges keepingShownTimes(const TaskEntity &task)
{
    TaskChanges changes;
    if (const std::optional<QDateTime> start = taskStartAt(task))
        changes.startAt = *start;
    if (const std::optional<QDateTime> end = taskEndAt(task))
        changes.endAt = *end;
    return changes;
}

// Edits the whole series with one write to its master, or removes the master when there is no
// updated task. It publishes no optimistic list itself, so there is nothing to roll back here.
QCoro::Task<Result<TaskList>> editAllTasks(RecurringTaskHost &host, std::optional<TaskEntity> updated, TaskEntity item,
                                           std::optional<TaskEntity> master, std::optional<RecurrenceRule> rule,
                                           QDateTime seriesStart, QDateTime seriesEnd, QDateTime slotEnd,
                                           QDateTime slotStart)
{
    // Without a master there is no row to rewrite. The current list is returned as a success and
    // nothing is written.
    if (!master)
        co_return Result<TaskList>(host.tasks());
    if (!updated) {
        auto removing = host.removeTask(*master, true, false, std::nullopt);
        Result<TaskList> removed = co_await removing;
        co_return removed;
    }
    TaskChanges changes;
    changes.isAllDay = taskIsAllDay(*updated);
    // An updated task without a rule ends the recurrence, which has to be requested through the
    // clear flag; an unset rule in the changes isn't enough to say so.
    if (rule)
        changes.rrule = *rule;
    else
        changes.clearRrule = true;
    TaskEntity newMaster;
    // An item that is the master itself passes on all fields of the updated task. For an
    // occurrence row the master is the base instead, and the row hands over its title,
    // description, reminders, all-day flag, times and rule, so the master keeps its own id.
    if (!item.recurringTaskId) {
        const std::optional<QDateTime> start = taskStartAt(*updated);
        const std::optional<QDateTime> end = taskEndAt(*updated);
        if (!start || !end)
            co_return Result<TaskList>(host.tasks());
        // The series moves by as many days as the edited occurrence did. With a series start of 1
        // March 09:00 and a slot of 15 March 09:00 moved to 16 March 10:30, the master starts on 2
        // March 10:30.
        changes.startAt = movedByCalendarDays(seriesStart, slotStart, *start);
        changes.endAt = movedByCalendarDays(seriesEnd, slotEnd, *end);
        newMaster = copyTask(*updated, changes);
    } else {
        changes.title = taskDisplayTitle(*updated);
        changes.description = updated->description;
        changes.reminders = updated->reminders;
        changes.startAt = movedByCalendarDays(seriesStart, slotStart, taskDisplayStart(*updated));
        changes.endAt = movedByCalendarDays(seriesEnd, slotEnd, taskDisplayEnd(*updated));
        newMaster = copyTask(*master, changes);
    }
    auto saving = host.upsertTask(item, newMaster, false, std::nullopt);
    Result<TaskList> saved = co_await saving;
    co_return saved;
}

// Splits the series at the slot: the old master is cut to the occurrences before it, and the
// updated task becomes the master of a new series. Without an updated task no second series is
// made, which deletes this and the following occurrences. The two writes depend on each other, so
// a failure of the second one undoes the first.
QCoro::Task<Result<TaskList>> editThisAndFollowing(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                                   TaskEntity item, std::optional<TaskEntity> master,
                                                   RecurrenceRule oldRule, std::optional<RecurrenceRule> rule,
                                                   QDateTime seriesStart, QDateTime slotStart)
{
    QList<QDateTime> before;
    // A slot before the series start leaves this list empty, which is handled further down like a
    // split at the first occurrence.
    if (slotStart >= seriesStart) {
        try {
            RecurrenceWindow window;
            window.before = slotStart;
            before = expandRecurrence(oldRule, seriesStart, window);
        } catch (...) {
            // An expansion that throws ends the edit here, before the list is touched or anything
            // is written.
            co_return Result<TaskList>(Failure::badRequest(QStringLiteral("the series rule does not expand")));
        }
    }
    std::optional<RecurrenceRule> truncated;
    if (!before.isEmpty()) {
        RecurrenceRule shortened = oldRule;
        // A rule with a count stays a count rule: with three occurrences before the slot, a count
        // of 10 becomes 3. Other rules get the last kept occurrence as their end, in UTC. The two
        // limits aren't combined, since a recurrence rule may carry just one of them.
        if (oldRule.count) {
            shortened.count = int(before.size());
        } else {
            shortened.until = RecurrenceUntil::fromInstant(before.last().toUTC());
        }
        truncated = shortened;
    }
    std::optional<TaskEntity> truncatedMaster;
    if (truncated && master) {
        TaskChanges changes = keepingShownTimes(*master);
        changes.rrule = *truncated;
        truncatedMaster = copyTask(*master, changes);
    }
    std::optional<TaskEntity> newSeries;
    if (updated) {
        TaskChanges changes;
        // The copy would otherwise keep the id of the task it was made from and collide with the
        // old series in the list and in the store.
        changes.id = std::optional<QString>(newTaskId());
        // A series of its own: an occurrence as the task tab shows it names its master,
        // and the new series would be read as one of the old series' rows.
        changes.clearRecurringTaskId = true;
        if (rule)
            changes.rrule = *rule;
        else
            changes.clearRrule = true;
        newSeries = copyTask(*updated, changes);
    }

    // Split at the first occurrence, nothing of the old series stays: its master goes, not
    // just the occurrence shown, or the new series would stand beside the whole old one.
    const bool replacesSeries = before.isEmpty() && master;
    const std::optional<QString> seriesId = master ? master->id : item.id;
    const TaskList restore = host.tasks();
    TaskList optimistic;
    // Builds the list as it should look after the split. The old copy of the master is left out
    // because the shortened one is appended below; keeping both would show the series twice.
    for (const TaskEntity &task : restore) {
        if (truncatedMaster && task.id == truncatedMaster->id)
            continue;
        if (task.id == item.id || (replacesSeries && task.id == master->id))
            continue;
        const std::optional<QDateTime> start = taskStartAt(task);
        // Rows of the old series go when they start strictly after the slot. A row without a start
        // stays, and so does one exactly at the slot, unless it is the edited item dropped above.
        if (seriesId && task.recurringTaskId == seriesId && start && *start > slotStart)
            continue;
        optimistic.append(task);
    }
    optimistic = withoutLaterDuplicates(optimistic);
    if (newSeries)
        optimistic.append(*newSeries);
    if (truncatedMaster)
        optimistic.append(*truncatedMaster);
    // Rollbacks are limited to these ids, so changes that reach other tasks while a write is
    // awaited aren't overwritten by the older list.
    const QSet<QString> changed = changedIds(restore, optimistic);
    // Kept in a variable because the successful result is published with this same time, while the
    // rollbacks ask the host for its latest one.
    const QDateTime appliedAt = host.markApplied();
    host.applyFetchedTasks(true, optimistic, appliedAt);

    // What the first write replaces, to be put back when the second one fails.
    const TaskEntity firstBefore = listCopyOf(restore, truncatedMaster || replacesSeries ? *master : item);
    // Exactly one of the two branches below fills this, so it can be read without a check
    // afterwards.
    std::optional<Result<TaskList>> first;
    if (!truncatedMaster) {
        // The flag replacesSeries implies a master, which makes the dereference valid. State
        // updates are skipped because the optimistic list is already shown.
        auto removing = host.removeTask(replacesSeries ? *master : item, false, true, restore);
        first = co_await removing;
    } else {
        auto saving = host.upsertTask(item, *truncatedMaster, true, restore);
        first = co_await saving;
    }
    if (first->isFailure()) {
        // Nothing of the split reached the backend: going on would add the new series
        // beside the untouched old one and double every following occurrence.
        host.applyFetchedTasks(true, withTasksOf(host.tasks(), restore, changed), host.lastApplyAt());
        co_return *first;
    }
    Result<TaskList> last = *first;
    if (newSeries) {
        // The second write gets the list the first one returned to fall back on, not the list from
        // before the split, since the first write already stands.
        auto saving = host.upsertTask(item, *newSeries, true, first->value());
        last = co_await saving;
        if (last.isFailure()) {
            // The old series already ends before the split: without the new one every
            // following occurrence would be gone, so the old series is put back whole.
            auto undoing = host.upsertTask(std::nullopt, firstBefore, true, std::nullopt);
            const Result<TaskList> undone = co_await undoing;
            // When the undo fails too, the shortened series is what was really saved, so the list
            // from the first write is shown. After a successful undo the changed tasks return to
            // their earlier state. The caller gets the failure of the second write in both cases.
            const TaskList shown = undone.isFailure() ? withIds(first->value())
                                                      : withTasksOf(host.tasks(), restore, changed);
            host.applyFetchedTasks(true, shown, host.lastApplyAt());
            co_return last;
        }
    }
    const TaskList shown = withIds(last.value());
    host.applyFetchedTasks(false, shown, appliedAt);
    co_return Result<TaskList>(shown);
}

// Detaches one occurrence as a row of its own. The series is told to leave the slot out first and
// the row is written second; each failure takes back what was done so far.
QCoro::Task<Result<TaskList>> editThisTaskOnly(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                               TaskEntity item, std::optional<TaskEntity> master, QDateTime slotStart)
{
    const bool itemIsMaster = !item.recurringTaskId;
    // A master's occurrence has no row yet, so it gets a fresh id and names the master as its
    // series. An existing row keeps its id and its series.
    const std::optional<QString> rowId = itemIsMaster ? std::optional<QString>(newTaskId()) : item.id;
    const QString rowRecurringId = itemIsMaster ? item.id.value_or(QString()) : *item.recurringTaskId;
    TaskChanges rowChanges;
    rowChanges.id = rowId;
    rowChanges.recurringTaskId = rowRecurringId;
    // A row that kept the rule would recur by itself beside its series.
    rowChanges.clearRrule = true;
    TaskEntity row;
    if (updated) {
        row = copyTask(*updated, rowChanges);
    } else {
        // Deleting one occurrence stores a cancelled row of zero length at the slot, so that the
        // series still has a record of the slot being taken out.
        rowChanges.status = TaskStatus::cancelled;
        rowChanges.startAt = slotStart;
        rowChanges.endAt = slotStart;
        row = copyTask(item, rowChanges);
    }

    const TaskList restore = host.tasks();
    const QString itemKey = taskItemId(item);
    TaskList optimistic;
    // A master stays in the list and the row is added beside it. A cancelled row replaces the item
    // at the end of the list, and an edited row takes the item's position.
    if (itemIsMaster) {
        optimistic = restore;
        optimistic.append(row);
    } else if (!updated) {
        for (const TaskEntity &task : restore) {
            if (taskItemId(task) != itemKey)
                optimistic.append(task);
        }
        optimistic.append(row);
    } else {
        for (const TaskEntity &task : restore) {
            if (taskItemId(task) == itemKey) {
                optimistic.append(row);
            } else {
                optimistic.append(task);
            }
        }
        const bool rowShown = std::any_of(optimistic.cbegin(), optimistic.cend(), [&row](const TaskEntity &task) {
            return taskItemId(task) == taskItemId(row);
        });
        // Reached with no match when the item wasn't in the list. The task tab then adds the row,
        // whereas the calendar's list stays as it is.
        if (!host.isCalendarList() && !rowShown)
            optimistic.append(row);
    }
    QSet<QString> changed = changedIds(restore, optimistic);
    host.applyFetchedTasks(true, optimistic, host.markApplied());

    const QString itemId = item.id.value_or(QString());
    std::optional<TaskEntity> masterBefore;
    // The master is left alone when it already lists this item as edited: the exclusion and the id
    // are stored together, so the slot was taken out by an earlier edit.
    if (taskStartAt(item) && master
        && !(master->editedRecurrenceTaskIds && master->editedRecurrenceTaskIds->contains(itemId))) {
        TaskChanges excluded = keepingShownTimes(*master);
        // The exclusion is stored as a UTC instant: a slot at 09:00 in a zone two hours ahead is
        // kept as 07:00.
        excluded.excludedRecurrenceDate = appendedOnce(master->excludedRecurrenceDate, slotStart.toUTC());
        excluded.editedRecurrenceTaskIds = appendedOnce(master->editedRecurrenceTaskIds, row.id.value_or(QString()));
        // Only the row has been counted as changed so far. The master has to be added before its
        // write, or a rollback would leave it showing the exclusion.
        changed.insert(master->id.value_or(QString()));
        auto savingMaster = host.upsertTask(std::nullopt, copyTask(*master, excluded), false, std::nullopt);
        const Result<TaskList> savedMaster = co_await savingMaster;
        if (savedMaster.isFailure()) {
            // Without the exclusion the row would stand beside the series' own occurrence
            // of the slot: nothing is written.
            host.applyFetchedTasks(true, withTasksOf(host.tasks(), restore, changed), host.lastApplyAt());
            co_return savedMaster;
        }
        // Set after the master's write has succeeded, so a value here means there is an exclusion
        // to undo if the row fails.
        masterBefore = listCopyOf(restore, *master);
    }

    TaskChanges cleared;
    // Empty lists are set explicitly because the row may be a copy of the master, whose exclusions
    // and edited ids belong to the series and not to one occurrence.
    cleared.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    cleared.editedRecurrenceTaskIds = std::make_shared<const QStringList>();
    // A row made for a master's occurrence is new: it takes the master's place nowhere.
    auto saving = host.upsertTask(itemIsMaster ? std::nullopt : std::optional<TaskEntity>(item), copyTask(row, cleared),
                                  true, restore);
    const Result<TaskList> saved = co_await saving;
    if (saved.isFailure()) {
        QSet<QString> reverted = changed;
        if (masterBefore) {
            // The series already leaves the slot out: without the row the occurrence would
            // be lost, so the series gets the slot back.
            auto undoing = host.upsertTask(std::nullopt, *masterBefore, true, std::nullopt);
            const Result<TaskList> undone = co_await undoing;
            // The exclusion is then still stored, so the master is taken out of the rollback and
            // the list goes on showing it as saved.
            if (undone.isFailure())
                reverted.remove(masterBefore->id.value_or(QString()));
        }
        host.applyFetchedTasks(true, withTasksOf(host.tasks(), restore, reverted), host.lastApplyAt());
        co_return saved;
    }
    const TaskList shown = withIds(saved.value());
    host.applyFetchedTasks(false, shown, host.lastApplyAt());
    co_return Result<TaskList>(shown);
}

} // namespace

// Values that don't match the old day stay untouched: a rule for Monday and Wednesday moved from a
// Monday to a Tuesday becomes Tuesday and Wednesday.
RecurrenceRule ruleFollowingMove(const RecurrenceRule &rule, const QDateTime &from, const QDateTime &to)
{
    RecurrenceRule moved = rule;
    const QDate fromDay = from.date();
    const QDate toDay = to.date();
    for (RecurrenceWeekDay &day : moved.byWeekDays) {
        if (day.weekday == fromDay.dayOfWeek())
            day.weekday = toDay.dayOfWeek();
    }
    // Days counted from the end of the month, such as -1, don't match, because day() is positive
    // for a valid date.
    for (int &value : moved.byMonthDays) {
        if (value == fromDay.day())
            value = toDay.day();
    }
    for (int &value : moved.byYearDays) {
        if (value == fromDay.dayOfYear())
            value = toDay.dayOfYear();
    }
    for (int &value : moved.byWeeks) {
        if (value == isoWeek(from))
            value = isoWeek(to);
    }
    for (int &value : moved.byMonths) {
        if (value == fromDay.month())
            value = toDay.month();
    }
    return moved;
}

// Counts local calendar days, not elapsed time: from 7 March 22:00 to 8 March 01:00 is one day
// although three hours pass. A clock change in between therefore can't shift the day. Moves
// backwards give a negative count, and seconds are dropped.
QDateTime movedByCalendarDays(const QDateTime &anchor, const QDateTime &from, const QDateTime &to)
{
    const QDateTime localTo = to.toLocalTime();
    const qint64 days = from.toLocalTime().date().daysTo(localTo.date());
    const QDate day = anchor.toLocalTime().date().addDays(days);
    return QDateTime(day, QTime(localTo.time().hour(), localTo.time().minute()), Qt::LocalTime);
}

bool belongsToSeries(const TaskList &tasks, const TaskEntity &item)
{
    // The item's own rule decides even when it is empty; the master isn't consulted then.
    if (item.rrule)
        return !item.rrule->toRuleValue().isEmpty();
    const std::optional<TaskEntity> master = findById(tasks, item.recurringTaskId);
    return master && master->rrule && !master->rrule->toRuleValue().isEmpty();
}

// Collects the ids of the series from both lists, compares each task's earlier state with its
// current one and writes just the differences.
QCoro::Task<Result<TaskList>> restoreSeries(RecurringTaskHost &host, TaskList before, TaskEntity item)
{
    const QString itemId = item.id.value_or(QString());
    const QString masterId = item.recurringTaskId.value_or(itemId);
    const auto related = [&](const TaskEntity &task) {
        const QString id = task.id.value_or(QString());
        const QString series = task.recurringTaskId.value_or(QString());
        return id == itemId || id == masterId || (!series.isEmpty() && (series == itemId || series == masterId));
    };
    // The master's id is put in by hand to make it first, whatever its place in the lists.
    QStringList ids{masterId};
    for (const TaskList &list : {before, host.tasks()}) {
        for (const TaskEntity &task : list) {
            const QString id = task.id.value_or(QString());
            if (related(task) && !ids.contains(id))
                ids.append(id);
        }
    }
    Result<TaskList> last(host.tasks());
    for (const QString &id : ids) {
        const std::optional<TaskEntity> was = findById(before, id);
        // Read from the host again in each round, because the writes of earlier rounds may have
        // changed the list.
        const std::optional<TaskEntity> is = findById(host.tasks(), id);
        // Skips a task that is the same in both lists or missing from both. Past this point, a
        // task without an earlier state is certain to exist now, which the removal below relies
        // on.
        if (was ? (is && *is == *was) : !is)
            continue;
        if (was) {
            // The previous task is empty when the action had removed it, so it is saved as a new
            // one.
            auto saving = host.upsertTask(is, *was, false, std::nullopt);
            last = co_await saving;
        } else {
            auto removing = host.removeTask(*is, true, false, std::nullopt);
            last = co_await removing;
            // The task tab's removal publishes nothing of its own.
            if (!last.isFailure() && !host.isCalendarList())
                host.applyFetchedTasks(false, withIds(last.value()), host.markApplied());
        }
        if (last.isFailure())
            co_return last;
    }
    co_return last;
}

QCoro::Task<Result<TaskList>> saveTaskByScope(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                              std::optional<TaskEntity> item, std::optional<QDateTime> slotEnd,
                                              std::optional<QDateTime> slotStart, bool skipScopeQuestion,
                                              std::function<void()> onNotKept)
{
    // Taken from the item as it was, not from the updated task: giving a rule to a plain task is
    // an ordinary save and needs no scope.
    std::optional<RecurrenceRule> rule;
    if (item) {
        if (item->rrule) {
            rule = item->rrule;
        } else if (const std::optional<TaskEntity> master = findById(host.tasks(), item->recurringTaskId)) {
            rule = master->rrule;
        }
    }
    if (rule && !rule->toRuleValue().isEmpty()) {
        if (!slotStart || !slotEnd) {
            if (onNotKept)
                onNotKept();
            co_return Result<TaskList>(host.tasks());
        }
        // An occurrence row names its series and has no rule of its own, so it is edited alone
        // without asking. An item with both is an occurrence as the task tab shows it and is asked
        // about like a master.
        const bool asksScope = !skipScopeQuestion && (!item->recurringTaskId || item->rrule);
        if (asksScope) {
            // The callback runs here just when the question couldn't be asked; once it is up, a
            // dismissal is the host's to report. The list returned below is the unedited one, as
            // the edit starts with the answer.
            if (!host.askScope(updated, *item, *slotEnd, *slotStart, onNotKept) && onNotKept)
                onNotKept();
            co_return Result<TaskList>(host.tasks());
        }
        auto editing = editRecurringTask(host, updated, *item, RecurringTaskEditType::thisTaskOnly, *slotEnd, *slotStart);
        Result<TaskList> edited = co_await editing;
        co_return edited;
    }
    if (!updated) {
        // On the task tab a deletion that gets here does nothing and returns the current list.
        if (!item || !host.isCalendarList())
            co_return Result<TaskList>(host.tasks());
        auto removing = host.removeTask(*item, false, false, std::nullopt);
        Result<TaskList> removed = co_await removing;
        co_return removed;
    }
    auto saving = host.upsertTask(item, *updated, false, std::nullopt);
    Result<TaskList> saved = co_await saving;
    co_return saved;
}

// Tasks and times are taken by value because the coroutine can outlive the caller's arguments
// across its awaits. The host is a reference and must stay alive until the coroutine has finished.
QCoro::Task<Result<TaskList>> editRecurringTask(RecurringTaskHost &host, std::optional<TaskEntity> updated,
                                                TaskEntity item, RecurringTaskEditType scope, QDateTime slotEnd,
                                                QDateTime slotStart)
{
    const std::optional<TaskEntity> master = seriesMaster(host.tasks(), item);
    // An item whose series id equals its own id carries the times of one occurrence under the
    // master's id. The series times must then come from the master, or the rule would be expanded
    // from the wrong start.
    const bool masterTimes = item.recurringTaskId && item.recurringTaskId == item.id;
    const std::optional<QDateTime> seriesStart = masterTimes ? (master ? taskStartAt(*master) : std::nullopt)
                                                             : taskStartAt(item);
    const std::optional<QDateTime> seriesEnd = masterTimes ? (master ? taskEndAt(*master) : std::nullopt)
                                                           : taskEndAt(item);
    if (!seriesStart || !seriesEnd)
        co_return Result<TaskList>(host.tasks());
    const std::optional<RecurrenceRule> oldRule = item.rrule ? item.rrule : (master ? master->rrule : std::nullopt);
    if (!oldRule)
        co_return Result<TaskList>(host.tasks());
    std::optional<RecurrenceRule> rule = updated ? updated->rrule : std::nullopt;
    // A rule the edit left alone follows the occurrence to its new day; a rule that was changed is
    // used as given. The updated task is present here, since the rule was read from it.
    if (rule && *rule == *oldRule)
        rule = ruleFollowingMove(*oldRule, slotStart, taskDisplayStart(*updated));

    switch (scope) {
    case RecurringTaskEditType::allTasks: {
        auto editing = editAllTasks(host, updated, item, master, rule, *seriesStart, *seriesEnd, slotEnd, slotStart);
        Result<TaskList> edited = co_await editing;
        co_return edited;
    }
    case RecurringTaskEditType::thisAndFollowingTasks: {
        auto editing = editThisAndFollowing(host, updated, item, master, *oldRule, rule, *seriesStart, slotStart);
        Result<TaskList> edited = co_await editing;
        co_return edited;
    }
    case RecurringTaskEditType::thisTaskOnly:
        break;
    }
    auto editing = editThisTaskOnly(host, updated, item, master, slotStart);
    Result<TaskList> edited = co_await editing;
    co_return edited;
}

} // namespace quorin
