/*
 * Carries out creating, deleting and toggling a task for the screens. An action locks the weakly
 * held list it needs, saves through it, brings linked inbox items up to date where the task has
 * them, and may show a notice whose "Undo" closure carries what is needed to go back. A plain task
 * is undone by a second, opposite save. A task in a series is undone by writing back the list as
 * it stood before, so that snapshot has to be taken before the save starts.
 */
#include "app/features/task/application/task_actions.h"

#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"

namespace quorin {

namespace {

// Gives a weak pointer so these actions don't keep a controller alive. After a throw it is empty,
// lock() then yields null, and the step is skipped by the same check that covers a controller
// already gone.
template <typename Controller, typename Provider>
std::weak_ptr<Controller> controllerOf(state::ProviderContainer &container, const Provider &provider)
{
    try {
        return container.notifier(provider);
    } catch (...) {
        // An action whose controller cannot be read skips that step.
        return {};
    }
}

// A failed read gives an empty function, which toggleTaskStatus() tests before calling.
TaskCompletionSound completionSoundOf(state::ProviderContainer &container)
{
    try {
        return container.read(taskCompletionSoundProvider);
    } catch (...) {
        return {};
    }
}

// A failed read gives null, so each use tests the pointer first and then the callback inside it.
std::shared_ptr<TaskInboxLinks> inboxLinksOf(state::ProviderContainer &container)
{
    try {
        return container.read(taskInboxLinksProvider);
    } catch (...) {
        return {};
    }
}

// Decides the list for toggles only. createTask() chooses by whether the task has both times, and
// deleteTask() goes to the calendars' list whatever the tab.
bool routesThroughTaskTab(TabType tab)
{
    return tab == TabType::task || tab == TabType::global;
}

bool linksInboxItems(const TaskEntity &task)
{
    return !task.mails().isEmpty() || !task.messages().isEmpty();
}

} // namespace

// The done check comes first, so a done task becomes none even when completed tasks are deleted. A
// cancelled task counts as not done: it gives cancelled with the option on and done with it off.
TaskStatus toggledTaskStatus(TaskStatus status, bool completedTasksDeleted)
{
    if (status == TaskStatus::done)
        return TaskStatus::none;
    return completedTasksDeleted ? TaskStatus::cancelled : TaskStatus::done;
}

// Each lookup happens once, here, so one that fails stays empty in this object and in its copies.
// The sound and the inbox links are held by value and by shared pointer, unlike the three weak
// controllers.
TaskActions::TaskActions(state::ProviderContainer &container)
    : m_taskList(controllerOf<TaskListController>(container, taskListControllerProvider)),
      m_calendarTasks(controllerOf<CalendarTaskListController>(container, calendarTaskListControllerProvider)),
      m_notices(controllerOf<NoticeController>(container, noticeProvider)),
      m_completionSound(completionSoundOf(container)),
      m_inboxLinks(inboxLinksOf(container))
{
}

// Locking alone is not enough: a controller can still be referenced somewhere after it was
// unmounted, so mounted() is checked too.
std::shared_ptr<RecurringTaskHost> TaskActions::listOfTab(TabType tab) const
{
    if (routesThroughTaskTab(tab)) {
        const auto taskList = m_taskList.lock();
        return taskList && taskList->mounted() ? taskList : nullptr;
    }
    const auto calendarTasks = m_calendarTasks.lock();
    return calendarTasks && calendarTasks->mounted() ? calendarTasks : nullptr;
}

// Static, so an undo closure needs only the weak list and the snapshot. `host` stays in the
// coroutine's frame during the wait because restoreSeries() works on a reference to it.
QCoro::Task<> TaskActions::restoreSeriesOf(std::weak_ptr<RecurringTaskHost> list, QList<TaskEntity> before, TaskEntity item)
{
    const std::shared_ptr<RecurringTaskHost> host = list.lock();
    if (!host)
        co_return;
    auto restoring = restoreSeries(*host, std::move(before), std::move(item));
    const Result<TaskList> restored = co_await restoring;
    Q_UNUSED(restored);
}

// Without a live notice controller both the text and the undo are dropped, and the action itself
// stands.
void TaskActions::notify(const QString &text, std::function<void()> undo) const
{
    const std::shared_ptr<NoticeController> notices = m_notices.lock();
    if (!notices || !notices->mounted())
        return;
    notices->show(Notice{text, {NoticeAction{QStringLiteral("Undo"), std::move(undo)}}});
}

QCoro::Task<> TaskActions::createTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                                      CreateTaskOptions options)
{
    // The object this was called on may be gone once the coroutine has waited: the undo closures
    // call through a local copy that dies when they return. After the first co_await only `self`
    // may be used, never a member through `this`.
    const TaskActions self = *this;
    // One missing time is enough for the task tab's list: a task starting at 9:00 with no end goes
    // there. `onNotKept` is handed on only in the calendar branch.
    if (!taskStartAt(task) || !taskEndAt(task)) {
        if (const auto taskList = m_taskList.lock(); taskList && taskList->mounted()) {
            auto saving = taskList->saveTaskInList(task, options.previousTask, options.slotEnd, options.slotStart);
            const Result<TaskList> saved = co_await saving;
            Q_UNUSED(saved);
        }
    } else if (const auto calendarTasks = m_calendarTasks.lock(); calendarTasks && calendarTasks->mounted()) {
        auto saving = calendarTasks->saveTask(task, options.previousTask, options.slotEnd, options.slotStart, false,
                                              options.onNotKept);
        const Result<TaskList> saved = co_await saving;
        Q_UNUSED(saved);
    }
    if (linksInboxItems(task) && self.m_inboxLinks && self.m_inboxLinks->upsertLinkedTask)
        self.m_inboxLinks->upsertLinkedTask(task);
    // Started without being awaited, so the notice below does not wait for the log.
    startTask(trackCreation(source, options.fromChannel, false, options.fromGmail, options.fromSlack, options.isRepeat,
                            options.date.value_or(QDateTime::currentDateTime()), tab),
              "logging a task creation");
    if (options.showSnack) {
        // The captured `self` is const while removeCreatedTask() is not, hence the local copy.
        // QCoro starts a task at once, so the coroutine has made its own copy before this one
        // goes.
        self.notify(QStringLiteral("Task created"), [self, task] {
            TaskActions undo = self;
            startTask(undo.removeCreatedTask(task), "undoing a task creation");
        });
    }
}

QCoro::Task<> TaskActions::removeCreatedTask(TaskEntity task)
{
    const TaskActions self = *this;
    // Deleting it as the person deletes an occurrence would ask which occurrences go, and
    // "this task only" would leave the rest of the new series.
    if (const auto calendarTasks = m_calendarTasks.lock(); calendarTasks && calendarTasks->mounted()) {
        auto removing = calendarTasks->removeTask(task, true);
        const Result<TaskList> removed = co_await removing;
        Q_UNUSED(removed);
    }
    // The reverse of the link createTask() made; it runs even when no calendar list is live.
    if (linksInboxItems(task) && self.m_inboxLinks && self.m_inboxLinks->removeLinkedTask)
        self.m_inboxLinks->removeLinkedTask(task);
}

QCoro::Task<> TaskActions::deleteTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task, bool showSnack)
{
    const TaskActions self = *this;
    // These keep their empty values when the calendars' list is gone, and "Undo" then takes the
    // route that creates the task again.
    std::weak_ptr<RecurringTaskHost> list;
    TaskList before;
    bool inSeries = false;
    if (const auto calendarTasks = m_calendarTasks.lock(); calendarTasks && calendarTasks->mounted()) {
        list = calendarTasks;
        // Read before the save, which changes what the list holds; the undo of a series needs the
        // earlier rows.
        before = calendarTasks->tasks();
        inSeries = belongsToSeries(before, task);
        // An occurrence of a series is deleted at its own slot; its stored start is the
        // series' first.
        const std::optional<QDateTime> slotEnd = task.occurrenceEnd ? task.occurrenceEnd : taskEndAt(task);
        // With a daily series first held Monday at 9:00, deleting Wednesday's occurrence passes
        // Wednesday 9:00. A task without occurrence times passes its own start and end.
        const std::optional<QDateTime> slotStart = task.occurrenceStart ? task.occurrenceStart : taskStartAt(task);
        // An empty updated task is what makes this save a deletion.
        auto deleting = calendarTasks->saveTask(std::nullopt, task, slotEnd, slotStart);
        const Result<TaskList> deleted = co_await deleting;
        Q_UNUSED(deleted);
    }
    if (linksInboxItems(task) && self.m_inboxLinks && self.m_inboxLinks->removeLinkedTask)
        self.m_inboxLinks->removeLinkedTask(task);
    if (showSnack) {
        self.notify(QStringLiteral("Task deleted"), [self, source, tab, task, list, before, inSeries] {
            // A deletion inside a series wrote rows and exclusions of its master: saving the
            // task again would leave them, so the series is put back as it was.
            if (inSeries) {
                startTask(restoreSeriesOf(list, before, task), "undoing a task deletion");
                if (self.m_inboxLinks && linksInboxItems(task) && self.m_inboxLinks->upsertLinkedTask)
                    self.m_inboxLinks->upsertLinkedTask(task);
                return;
            }
            // Undo runs as a fresh creation, so it is logged again, with the origin flags worked
            // out from the task itself. `showSnack` stays false, so no "Task created" notice
            // follows.
            CreateTaskOptions again;
            again.fromSlack = !task.messages().isEmpty();
            again.fromGmail = !task.mails().isEmpty();
            again.isRepeat = bool(task.rrule);
            again.date = taskStartAt(task);
            TaskActions undo = self;
            startTask(undo.createTask(source, tab, task, again), "undoing a task deletion");
        });
    }
}

// `item` is the state being replaced and `updated` the one to keep, so an undo calls this with the
// two swapped. Members are read only before the first wait, which lets a caller's short-lived copy
// start it. In the task tab's list the last argument skips the question of which occurrences to
// change.
QCoro::Task<> TaskActions::saveThroughTab(TabType tab, std::optional<TaskEntity> updated, TaskEntity item,
                                          std::optional<QDateTime> slotEnd, std::optional<QDateTime> slotStart)
{
    if (routesThroughTaskTab(tab)) {
        if (const auto taskList = m_taskList.lock(); taskList && taskList->mounted()) {
            auto saving = taskList->saveTaskInList(updated, item, slotEnd, slotStart, true);
            const Result<TaskList> saved = co_await saving;
            Q_UNUSED(saved);
        }
        co_return;
    }
    if (const auto calendarTasks = m_calendarTasks.lock(); calendarTasks && calendarTasks->mounted()) {
        auto saving = calendarTasks->saveTask(updated, item, slotEnd, slotStart, true);
        const Result<TaskList> saved = co_await saving;
        Q_UNUSED(saved);
    }
}

QCoro::Task<> TaskActions::toggleTaskStatus(TabType tab, TaskEntity task, ToggleTaskOptions options)
{
    const TaskActions self = *this;
    // Either live list can supply the session, the calendars' first. With neither, the default
    // session decides the status and the sound.
    TaskSession session;
    if (const auto calendarTasks = m_calendarTasks.lock(); calendarTasks && calendarTasks->mounted())
        session = calendarTasks->ref().read(taskSessionProvider)();
    else if (const auto taskList = m_taskList.lock(); taskList && taskList->mounted())
        session = taskList->ref().read(taskSessionProvider)();
    const TaskStatus status = toggledTaskStatus(task.status, session.completedTaskOption == CompletedTaskOptionType::delete_);
    // The caller hears the new status before the slot check and before the save.
    if (options.onStatus)
        options.onStatus(status);
    // Every tab but the task tab saves through the calendar's list, which holds the
    // task's slot; without a slot there is nothing it can save.
    if (!routesThroughTaskTab(tab) && (!options.slotStart || !options.slotEnd))
        co_return;
    // An unset sound preference counts as on. Going back to none is silent.
    if (status != TaskStatus::none && session.completionSound.value_or(true) && m_completionSound)
        m_completionSound();

    const QDateTime now = QDateTime::currentDateTime();
    TaskChanges changes;
    // The copy takes the slot's times where given, so toggling Wednesday's occurrence of a series
    // begun on Monday writes Wednesday's times and not the series' first.
    changes.status = status;
    if (options.slotStart)
        changes.startAt = *options.slotStart;
    if (options.slotEnd)
        changes.endAt = *options.slotEnd;
    // Only a recurring task that becomes done or cancelled gets a new creation time.
    if (task.rrule && status != TaskStatus::none)
        changes.createdAt = now;
    changes.updatedAt = now;
    const TaskEntity updated = copyTask(task, changes);
    // The list and its rows are read before saveThroughTab() is called, since that call already
    // begins to change them.
    const std::shared_ptr<RecurringTaskHost> list = listOfTab(tab);
    const TaskList before = list ? list->tasks() : TaskList();
    const bool inSeries = belongsToSeries(before, task);
    auto saving = saveThroughTab(tab, updated, task, options.slotEnd, options.slotStart);
    co_await saving;

    if (options.showSnack) {
        // The wording follows the status before the toggle, so a task that ends up cancelled also
        // reads as marked done.
        const QString text = task.status == TaskStatus::done ? QStringLiteral("Task marked as undone")
                                                             : QStringLiteral("Task marked as done");
        const std::optional<QDateTime> slotEnd = options.slotEnd;
        const std::optional<QDateTime> slotStart = options.slotStart;
        // Weak, so a notice left open does not keep the list alive.
        const std::weak_ptr<RecurringTaskHost> weakList = list;
        self.notify(text, [self, tab, task, updated, slotEnd, slotStart, weakList, before, inSeries] {
            // An occurrence's toggle wrote a row and an exclusion of its master: both go back.
            if (inSeries) {
                startTask(restoreSeriesOf(weakList, before, task), "undoing a status change");
                return;
            }
            // The task as it was before the toggle, saved over the toggled one.
            TaskActions undo = self;
            startTask(undo.saveThroughTab(tab, task, updated, slotEnd, slotStart), "undoing a status change");
        });
    }
}

} // namespace quorin
