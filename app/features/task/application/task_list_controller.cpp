/*
 * Keeps the task tab's list and its dated sections in step with the cache, the backend, pushes and
 * the person's edits; signed out, the session's shared store stands in for the backend. New lists
 * go through publish(), which drops one asked for before the last applied change, filters it,
 * rebuilds the sections and sets the state. Edits are shown first, then saved, and a failed save
 * puts back only the rows it altered. Two kinds of time tie this together: m_lastApplyAt rejects
 * stale lists, and m_shownTimes lets a backend answer be merged without undoing newer rows. The
 * coroutines must recheck mounted() after a wait before they touch state.
 */
#include "app/features/task/application/task_list_controller.h"

#include "app/features/task/application/signed_out_echo.h"

#include "app/core/asset_bundle.h"
#include "app/core/start_task.h"
#include "app/features/task/application/widget_mark_done.h"
#include "app/features/task/data/task_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUuid>

namespace quorin {

namespace {

constexpr char kSampleTasksAsset[] = "assets/mock/tasks.json";
constexpr char kSampleEventId[] = "82ec12262eeb4566b0dab11a";

// The undated and overdue sections always lead, followed by each local day from today through
// `to`. On 3 March with `to` at 6 March this gives six entries: none, overdue, and the 3rd to the
// 6th. Stepping by calendar day and taking each day's start keeps the dates right across a clock
// change, which adding 24 hours would not.
QList<std::optional<QDateTime>> sectionDatesThrough(const QDateTime &to)
{
    QList<std::optional<QDateTime>> dates{std::nullopt, overdueSectionDate()};
    const QDate last = to.toLocalTime().date();
    for (QDate day = QDate::currentDate(); day <= last; day = day.addDays(1))
        dates.append(day.startOfDay(Qt::LocalTime));
    return dates;
}

} // namespace

// Both lists may call this before the store is loaded, and each then reads the file; the second
// seed() changes nothing, so they still end up with the same rows.
QCoro::Task<std::shared_ptr<SignedOutTaskStore>> signedOutTasks(state::ProviderContainer &providers)
{
    const std::shared_ptr<SignedOutTaskStore> store = providers.read(signedOutTaskStoreProvider);
    if (store->isLoaded())
        co_return store;
    // loadString keeps a reference to its key while it waits: the key must outlive it.
    const QString key = QString::fromLatin1(kSampleTasksAsset);
    auto loading = AssetBundle::instance().loadString(key);
    const QString text = co_await loading;
    // Text that is not a JSON array yields an empty array, so the store is then seeded with no
    // sample rows.
    const QJsonArray items = QJsonDocument::fromJson(text.toUtf8()).array();
    // The calendars' form: a linked event is kept only on the sample event's task; the task
    // tab leaves out every item that came with a linked event.
    TaskList rows;
    QSet<QString> taskTabHidden;
    for (const QJsonValue &value : items) {
        QJsonObject item = value.toObject();
        const QJsonValue linked = item.value(QStringLiteral("linked_event"));
        if (linked.isObject()) {
            const QString eventId = linked.toObject()
                                        .value(QStringLiteral("googleEvent"))
                                        .toObject()
                                        .value(QStringLiteral("id"))
                                        .toString();
            if (eventId != QLatin1String(kSampleEventId))
                item.remove(QStringLiteral("linked_event"));
        }
        const TaskEntity task = taskFromJson(item, true);
        // `linked` is a copy taken before the removal above, so an item whose linked event was
        // just stripped is still hidden from the task tab.
        if (linked.isObject())
            taskTabHidden.insert(task.id.value_or(QString()));
        rows.append(task);
    }
    store->seed(rows, taskTabHidden);
    co_return store;
}

// The apply time starts at construction, so a list requested earlier than that would be dropped by
// publish(). The context object is what timers and started tasks hang on.
TaskListController::TaskListController()
    : m_context(std::make_unique<QObject>()),
      m_lastApplyAt(m_clock.now())
{
}

TaskListController::~TaskListController() = default;

// Returning the current list keeps the tasks on screen when a watched provider changes and this
// runs again; only a first run starts empty.
TaskList TaskListController::build()
{
    m_repository = ref().watch(taskRepositoryProvider);
    m_session = ref().watch(taskSessionProvider);
    m_scopeQuestion = ref().watch(taskScopeQuestionProvider);
    const TaskList *current = stateOrNull();
    return current ? *current : TaskList();
}

void TaskListController::dispose()
{
    // Pending timers and follow-ups die with their context.
    m_context.reset();
}

// Asks the session function each time, so callers get the present sign-in state. Coroutines take
// one copy at their start and stay with it.
TaskSession TaskListController::session() const
{
    return m_session ? m_session() : TaskSession();
}

TaskList TaskListController::tasks() const
{
    const TaskList *current = stateOrNull();
    return current ? *current : TaskList();
}

// The new stamp makes publish() drop lists asked for earlier, such as a cache read still under
// way. Callers pass the returned time on with their own list, which passes because an equal time
// is accepted.
QDateTime TaskListController::markApplied()
{
    m_lastApplyAt = m_clock.now();
    return m_lastApplyAt;
}

void TaskListController::startAfterFirstFrame()
{
    if (!m_context)
        return;
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    // A zero timer fires once control is back in the event loop. The closure holds the controller
    // weakly, so a pending timer does not prolong its life.
    QTimer::singleShot(0, m_context.get(), [weak] {
        const auto self = std::static_pointer_cast<TaskListController>(weak.lock());
        if (!self || !self->mounted())
            return;
        // The cache read starts first so there can be something to show while the backend answers.
        // If the answer wins, m_remoteAnswered makes the cached list be ignored.
        startTask(self->m_context.get(), self->preloadFromCache(), "preloading the task tab's cached tasks");
        startTask(self->m_context.get(), self->refresh(), "refreshing the task tab");
    });
}

// An unset `from` marks a full reload, whose answer also settles which tasks no longer exist. With
// a window of 7 days, a refresh on 3 March reaches to 10 March.
QCoro::Task<> TaskListController::refresh()
{
    const auto keep = shared_from_this();
    const QDateTime to = QDate::currentDate().addDays(m_windowDays).startOfDay(Qt::LocalTime);
    auto loading = load(true, std::nullopt, to);
    co_await loading;
}

QCoro::Task<> TaskListController::loadMore()
{
    const auto keep = shared_from_this();
    // The last section date is where the next stretch begins. If it is 10 March and the window is
    // 7 days, this loads from the 10th to the 17th and load() appends the 11th to the 17th.
    const QList<std::optional<QDateTime>> dates = m_sectionDates.value();
    if (dates.isEmpty() || !dates.last())
        co_return;
    const QDateTime from = *dates.last();
    auto loading = load(false, from, from.addDays(m_windowDays));
    co_await loading;
}

QCoro::Task<> TaskListController::load(bool replace, std::optional<QDateTime> from, QDateTime to)
{
    // Holds the controller through the waits below, since members are used after each of them.
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.signedIn) {
        TaskList samples;
        try {
            auto reading = signedOutTasks(ref().container());
            const std::shared_ptr<SignedOutTaskStore> store = co_await reading;
            if (!mounted())
                co_return;
            samples = store->taskTabRows();
        } catch (...) {
            // If the sample file cannot be read, the list and sections stay as they are.
            co_return;
        }
        // Signed out, `replace` and `from` play no part: the whole store is applied again and only
        // `to` decides how many days show. The sections must be set before the list, because
        // publish() sorts the tasks into them.
        m_sectionDates.setValue(sectionDatesThrough(to));
        applyFetchedTasks(true, samples, m_clock.now());
        co_return;
    }
    // One load at a time: a second caller returns at once without waiting for the first.
    if (taskListLoadingNotifier().value() == true)
        co_return;
    if (!current.preferencesLoaded || current.userId.isEmpty())
        co_return;

    // Ties the loading flags to the newest request. An answer to an overtaken request still has
    // its tasks merged but leaves the flags alone.
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_requestId = requestId;
    // Three states: unset while the request is out, then true or false for how it ended.
    taskListLoadedNotifier().setValue(std::nullopt);
    taskListLoadingNotifier().setValue(true);
    // Taken before the request leaves, since a row changed after this moment may be missing from
    // the answer.
    const QDateTime requestedAt = m_clock.now();
    // build() may swap m_repository during the wait; the local pointer keeps the one in use alive.
    const std::shared_ptr<TaskRepository> repository = m_repository;
    auto fetching = repository->fetchTasks(from, to, current.userId);
    const Result<TaskList> fetched = co_await fetching;
    if (!mounted())
        co_return;
    const bool latest = m_requestId == requestId;
    if (fetched.isFailure()) {
        if (latest) {
            taskListLoadedNotifier().setValue(false);
            taskListLoadingNotifier().setValue(false);
        }
        co_return;
    }
    if (latest) {
        taskListLoadedNotifier().setValue(true);
        taskListLoadingNotifier().setValue(false);
    }
    // Set only on success, so after a failed refresh the cached tasks can still be shown.
    m_remoteAnswered = true;
    // A refresh answers for every task; a further load only adds the days it reached. A
    // task changed here or pushed after the request went out keeps its shown state.
    const bool answersForAll = replace && !from;
    const TaskList shown = answerTakenIn(tasks(), fetched.value(), requestedAt, m_shownTimes,
                                         [answersForAll](const TaskEntity &) { return answersForAll; });
    if (replace && !from) {
        m_sectionDates.setValue(sectionDatesThrough(to));
    } else if (!replace && from) {
        QList<std::optional<QDateTime>> dates = m_sectionDates.value();
        const QDate last = to.toLocalTime().date();
        // `from` is already the last section, so appending starts on the day after it.
        for (QDate day = from->toLocalTime().date().addDays(1); day <= last; day = day.addDays(1))
            dates.append(day.startOfDay(Qt::LocalTime));
        m_sectionDates.setValue(dates);
    }
    // The answer is already merged with newer rows, so it passes the current apply time and is not
    // dropped as stale. Its rows are recorded as known when the request left, not when the answer
    // came.
    publish(false, shown, m_lastApplyAt, requestedAt);
}

QCoro::Task<> TaskListController::preloadFromCache()
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.signedIn || !current.preferencesLoaded)
        co_return;
    const std::shared_ptr<TaskRepository> repository = m_repository;
    // Taken before the read: if an edit is applied at 10:00:01 while a read asked for at 10:00:00
    // is running, the cached list carries the older time and publish() drops it.
    const QDateTime askedAt = m_clock.now();
    auto reading = repository->fetchTasks(std::nullopt, QDateTime::currentDateTime(), current.userId, true);
    const Result<TaskList> cached = co_await reading;
    // The cached list is older than any answer and than any change made while it was read.
    if (!mounted() || cached.isFailure() || m_remoteAnswered)
        co_return;
    m_sectionDates.setValue(sectionDatesThrough(QDate::currentDate().addDays(m_windowDays).startOfDay(Qt::LocalTime)));
    publish(true, cached.value(), askedAt, QDateTime());
}

// Records the changed rows as known now, so an answer to a request sent before this moment won't
// overwrite them.
void TaskListController::applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt)
{
    publish(fromCache, std::move(tasks), requestedAt, m_clock.now());
}

// `requestedAt` decides whether the list is applied at all; `knownAt` is the time recorded for the
// rows that changed. `fromCache` means only that the list must not be written to the cache, so
// unconfirmed edits and pushes pass true as well.
void TaskListController::publish(bool fromCache, TaskList tasks, QDateTime requestedAt, QDateTime knownAt)
{
    if (requestedAt < m_lastApplyAt)
        return;
    TaskList result;
    for (const TaskEntity &task : publishableTasks(tasks)) {
        // Tasks linked to a calendar event are shown by the calendars.
        if (!task.linkedEvent)
            result.append(task);
    }
    // The previous visible list goes in and is then replaced by the result, so each rebuild builds
    // on the one before.
    const VisibleTaskList visible = rebuildVisibleTasks(result, m_sectionDates.value(), m_visible);
    m_visible = visible.tasks;
    m_labels.setValue(visible.labels);
    // Must come before setState(): it compares the old list with the new one, and tasks() reads
    // the current state.
    m_shownTimes.markChanges(this->tasks(), result, knownAt);
    setState(result);
    if (!fromCache && session().signedIn && m_repository)
        startTask(m_context.get(), m_repository->cacheTasks(result), "caching the task tab's tasks");
}

// Wraps the saved row in a list of one, so a successful result always has the first element that
// upsertTask() reads.
QCoro::Task<Result<TaskList>> TaskListController::saveThroughRepository(TaskEntity task)
{
    const std::shared_ptr<TaskRepository> repository = m_repository;
    auto saving = repository->saveTask(std::move(task));
    const Result<TaskEntity> saved = co_await saving;
    if (saved.isFailure())
        co_return Result<TaskList>(saved.failure());
    co_return Result<TaskList>(TaskList{saved.value()});
}

// Until preferences are loaded nothing is saved and an empty list comes back. `skipStateUpdate`
// leaves publishing to the caller, who works from the returned list.
QCoro::Task<Result<TaskList>> TaskListController::upsertTask(std::optional<TaskEntity> previous, TaskEntity updated,
                                                             bool skipStateUpdate, std::optional<TaskList> restoreList)
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.preferencesLoaded)
        co_return Result<TaskList>(TaskList());
    const TaskList restore = restoreList ? *restoreList : tasks();
    // The row is looked up by the previous task's id, so an update that carries a new id still
    // takes the old one's place.
    const TaskList optimistic = replacedById(tasks(), previous ? previous->id : updated.id, updated);
    // Worked out before the new list is applied; afterwards tasks() would already hold the change
    // and nothing would differ.
    const QSet<QString> changed = changedIds(tasks(), optimistic);
    // Passed as cached so that a row not yet confirmed stays out of the cache. The list applied
    // after a successful save passes false and is written.
    if (!skipStateUpdate)
        applyFetchedTasks(true, optimistic, markApplied());
    // Signed out, changes stay in memory.
    if (!current.signedIn) {
        echoSignedOutRow(ref().container(), this, updated);
        // Replaced once more for the result, because with `skipStateUpdate` the shown list does
        // not contain the change.
        co_return Result<TaskList>(replacedById(tasks(), previous ? previous->id : updated.id, updated));
    }
    auto saving = saveThroughRepository(updated);
    const Result<TaskList> saved = co_await saving;
    if (saved.isFailure()) {
        // Only what this change altered goes back: what was shown meanwhile stays.
        if (!skipStateUpdate)
            applyFetchedTasks(true, withTasksOf(tasks(), restore, changed), m_lastApplyAt);
        co_return Result<TaskList>(saved.failure());
    }
    const TaskEntity &task = saved.value().first();
    // Reads the list afresh after the wait, so the saved row joins whatever is shown by now.
    const TaskList next = replacedById(tasks(), task.id, task);
    if (!skipStateUpdate)
        applyFetchedTasks(false, next, m_lastApplyAt);
    co_return Result<TaskList>(next);
}

// Used only inside recurring edits, which publish its result themselves.
QCoro::Task<Result<TaskList>> TaskListController::removeTask(TaskEntity task, bool, bool, std::optional<TaskList>)
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.preferencesLoaded)
        co_return Result<TaskList>(TaskList());
    if (!current.signedIn) {
        // A plain task goes by its id, while a recurring one stays in the store as a cancelled
        // row.
        if (!task.rrule)
            echoSignedOutDeletion(ref().container(), this, task.id.value_or(QString()));
        else
            echoSignedOutRow(ref().container(), this, cancelledTask(task));
        // Only the returned list lacks the task; the shown state is left to the caller.
        co_return Result<TaskList>(replacedById(tasks(), task.id, std::nullopt));
    }
    const std::shared_ptr<TaskRepository> repository = m_repository;
    std::optional<Failure> failure;
    if (!task.rrule) {
        auto deleting = repository->deleteTaskEverywhere(task);
        const Result<bool> deleted = co_await deleting;
        if (deleted.isFailure())
            failure = deleted.failure();
    } else {
        // A recurring task is not deleted but saved as cancelled with no length: 9:00 to 10:00
        // becomes 9:00 to 9:00.
        TaskChanges cancelled;
        cancelled.status = TaskStatus::cancelled;
        cancelled.startAt = taskStartAt(task);
        cancelled.endAt = taskStartAt(task);
        auto saving = repository->saveTask(copyTask(task, cancelled));
        const Result<TaskEntity> saved = co_await saving;
        if (saved.isFailure())
            failure = saved.failure();
    }
    if (failure)
        co_return Result<TaskList>(*failure);
    co_return Result<TaskList>(replacedById(tasks(), task.id, std::nullopt));
}

QCoro::Task<Result<TaskList>> TaskListController::saveTaskInList(std::optional<TaskEntity> task,
                                                                 std::optional<TaskEntity> item,
                                                                 std::optional<QDateTime> slotEnd,
                                                                 std::optional<QDateTime> slotStart,
                                                                 bool skipScopeQuestion)
{
    // The controller is passed by reference as the host of the save, so it has to outlive the
    // wait.
    const auto keep = shared_from_this();
    auto saving = saveTaskByScope(*this, task, item, slotEnd, slotStart, skipScopeQuestion);
    Result<TaskList> saved = co_await saving;
    co_return saved;
}

QCoro::Task<Result<TaskList>> TaskListController::editRecurringTask(std::optional<TaskEntity> task, TaskEntity item,
                                                                    RecurringTaskEditType scope, QDateTime slotEnd,
                                                                    QDateTime slotStart)
{
    const auto keep = shared_from_this();
    // The qualifier is needed: inside the class the bare name means this method, not the free
    // function.
    auto editing = quorin::editRecurringTask(*this, task, item, scope, slotEnd, slotStart);
    Result<TaskList> edited = co_await editing;
    co_return edited;
}

// False means there is nobody to ask. True means only that the question was put; the choice
// arrives later through the callback, which starts the edit as a task of its own if the controller
// is still mounted.
bool TaskListController::askScope(std::optional<TaskEntity> updated, TaskEntity item, QDateTime slotEnd,
                                  QDateTime slotStart, std::function<void()> onDismissed)
{
    if (!m_scopeQuestion || !m_context)
        return false;
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    m_scopeQuestion(
        [weak, updated, item, slotEnd, slotStart](RecurringTaskEditType scope) {
            const auto self = std::static_pointer_cast<TaskListController>(weak.lock());
            if (!self || !self->mounted())
                return;
            startTask(self->m_context.get(), self->editRecurringTask(updated, item, scope, slotEnd, slotStart),
                      "editing a recurring task");
        },
        std::move(onDismissed));
    return true;
}

QCoro::Task<> TaskListController::markDoneFromWidget(qint64 endAtMs, QString recurringTaskId, qint64 startAtMs, QString id)
{
    const auto keep = shared_from_this();
    TaskTabList list;
    list.tasks = tasks();
    list.visible = m_visible;
    list.sectionDates = m_sectionDates.value();
    // The helper works on a reference, so this local pointer keeps the repository alive until it
    // finishes.
    const std::shared_ptr<TaskRepository> repository = m_repository;
    auto marking = quorin::markDoneFromWidget(*repository, list, endAtMs, recurringTaskId, startAtMs, id,
                                              QDateTime::currentDateTime());
    const std::optional<TaskTabList> published = co_await marking;
    // An empty result means there is nothing to publish, and the shown list stays.
    if (!published || !mounted())
        co_return;
    applyFetchedTasks(false, published->tasks, markApplied());
}

// A push counts as a change made now: the fresh stamp keeps an older cache read from bringing the
// row back.
void TaskListController::applyPushedDeletion(const QString &id)
{
    applyFetchedTasks(true, replacedById(tasks(), id, std::nullopt), markApplied());
}

// publish() filters this row too, so a task pushed with a linked event leaves the tab.
void TaskListController::applyPushedTask(const TaskEntity &task)
{
    applyFetchedTasks(true, replacedById(tasks(), task.id, task), markApplied());
}

const state::NotifierProvider<TaskListController> taskListControllerProvider{QStringLiteral("taskListControllerProvider")};

} // namespace quorin
