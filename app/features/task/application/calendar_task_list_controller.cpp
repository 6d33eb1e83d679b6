#include "app/features/task/application/calendar_task_list_controller.h"

#include "app/features/task/application/signed_out_echo.h"

#include "app/core/reminder_row_saves.h"
#include "app/core/start_task.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/data/guide_tasks.h"
#include "app/features/task/data/task_repository.h"

#include <QObject>
#include <QTimer>
#include <QUuid>

#include <algorithm>

namespace quorin {

namespace {

QDate monthStart(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QDate(day.year(), day.month(), 1);
}

} // namespace

CalendarTaskListController::CalendarTaskListController()
    : m_context(std::make_unique<QObject>()),
      m_focusDate(m_clock.now()),
      m_sampleGuideTasks(quorin::sampleGuideTasks(m_focusDate)),
      m_lastApplyAt(m_focusDate)
{
}

CalendarTaskListController::~CalendarTaskListController() = default;

TaskList CalendarTaskListController::build()
{
    m_repository = ref().watch(taskRepositoryProvider);
    m_session = ref().watch(taskSessionProvider);
    m_scopeQuestion = ref().watch(taskScopeQuestionProvider);
    m_reminderSaver = ref().watch(taskReminderSaverProvider);
    const TaskList *current = stateOrNull();
    return current ? *current : TaskList();
}

void CalendarTaskListController::dispose()
{
    m_context.reset();
}

TaskSession CalendarTaskListController::session() const
{
    return m_session ? m_session() : TaskSession();
}

TaskList CalendarTaskListController::tasks() const
{
    const TaskList *current = stateOrNull();
    return current ? *current : TaskList();
}

QDateTime CalendarTaskListController::markApplied()
{
    m_lastApplyAt = m_clock.now();
    return m_lastApplyAt;
}

void CalendarTaskListController::startAfterFirstFrame()
{
    if (!m_context)
        return;
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    QTimer::singleShot(0, m_context.get(), [weak] {
        const auto self = std::static_pointer_cast<CalendarTaskListController>(weak.lock());
        if (self && self->mounted())
            startTask(self->m_context.get(), self->preloadFromCache(), "preloading the calendar's cached tasks");
    });
}

QCoro::Task<> CalendarTaskListController::load(bool showLoading, QDateTime date)
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.signedIn) {
        std::shared_ptr<SignedOutTaskStore> store;
        try {
            auto reading = signedOutTasks(ref().container());
            store = co_await reading;
        } catch (...) {
            co_return;
        }
        if (!mounted())
            co_return;
        TaskList shown = publishableTasks(store->calendarRows());
        // A guide task the person changed is in the store; one they removed stays away.
        for (const TaskEntity &guide : std::as_const(m_sampleGuideTasks)) {
            const QString id = guide.id.value_or(QString());
            const bool stored = std::any_of(shown.cbegin(), shown.cend(),
                                            [&id](const TaskEntity &task) { return task.id == id; });
            if (!stored && !store->isRemoved(id))
                shown.append(guide);
        }
        setState(shown);
        co_return;
    }
    if (!current.preferencesLoaded || current.userId.isEmpty())
        co_return;

    m_focusDate = date;
    const QDate centre = monthStart(date);
    QList<QDate> months;
    for (int offset = -2; offset <= 2; ++offset) {
        const QDate month = centre.addMonths(offset);
        if (!m_loadedMonths.value(month))
            months.append(month);
    }
    if (months.isEmpty())
        co_return;
    // Marked before the request, so an overlapping load never asks for them again.
    for (const QDate &month : months)
        m_loadedMonths.insert(month, true);

    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_requestId = requestId;
    if (showLoading) {
        calendarTasksLoadedNotifier().setValue(std::nullopt);
        calendarTasksLoadingNotifier().setValue(true);
    }
    const QDateTime requestedAt = m_clock.now();
    const QDateTime start = months.first().startOfDay(Qt::LocalTime);
    const QDateTime end = months.last().addMonths(1).startOfDay(Qt::LocalTime);
    const std::shared_ptr<TaskRepository> repository = m_repository;
    auto fetching = repository->fetchTasksBetweenDates(end, start, current.userId);
    const Result<TaskList> fetched = co_await fetching;
    if (!mounted())
        co_return;
    const bool latest = m_requestId == requestId;
    if (fetched.isFailure()) {
        if (latest) {
            calendarTasksLoadedNotifier().setValue(false);
            calendarTasksLoadingNotifier().setValue(false);
        }
        // Unmarked, so moving back to these months asks for them again.
        for (const QDate &month : months)
            m_loadedMonths.remove(month);
        co_return;
    }
    if (latest) {
        calendarTasksLoadedNotifier().setValue(true);
        calendarTasksLoadingNotifier().setValue(false);
    }
    // Answers may come back in any order (a reload asks again for months already out): a
    // month answered by a request sent later keeps that answer, and inside the months this
    // answer speaks for, a task changed here or pushed after it was asked for keeps its
    // shown state.
    QList<std::pair<QDateTime, QDateTime>> fresh;
    QList<std::pair<QDateTime, QDateTime>> stale;
    for (const QDate &month : months) {
        const std::pair<QDateTime, QDateTime> span{month.startOfDay(Qt::LocalTime),
                                                   month.addMonths(1).startOfDay(Qt::LocalTime)};
        const auto answered = m_monthAskedAt.constFind(month);
        if (answered != m_monthAskedAt.cend() && *answered > requestedAt) {
            stale.append(span);
        } else {
            fresh.append(span);
            m_monthAskedAt.insert(month, requestedAt);
        }
    }
    m_remoteAnswered = true;
    if (fresh.isEmpty())
        co_return;
    const auto overlapsAny = [](const TaskEntity &task, const QList<std::pair<QDateTime, QDateTime>> &spans) {
        return std::any_of(spans.cbegin(), spans.cend(), [&task](const auto &span) {
            return taskOverlaps(task, span.first, span.second);
        });
    };
    const TaskList shown = answerTakenIn(
        tasks(), fetched.value(), requestedAt, m_shownTimes,
        [&](const TaskEntity &task) { return overlapsAny(task, fresh) && !overlapsAny(task, stale); },
        [&](const TaskEntity &task) { return !overlapsAny(task, stale); });
    publish(false, shown, m_lastApplyAt, requestedAt);
}

QCoro::Task<> CalendarTaskListController::reloadCalendarTasks(bool showLoading)
{
    const auto keep = shared_from_this();
    m_loadedMonths.clear();
    auto loading = load(showLoading, m_focusDate);
    co_await loading;
}

QCoro::Task<> CalendarTaskListController::preloadFromCache()
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.signedIn || !current.preferencesLoaded)
        co_return;
    const QDate centre = monthStart(m_focusDate);
    const QDateTime start = centre.addMonths(-2).startOfDay(Qt::LocalTime);
    const QDateTime end = centre.addMonths(3).startOfDay(Qt::LocalTime);
    const std::shared_ptr<TaskRepository> repository = m_repository;
    const QDateTime askedAt = m_clock.now();
    auto reading = repository->fetchTasksBetweenDates(end, start, current.userId, true);
    const Result<TaskList> cached = co_await reading;
    // The cached list is older than any answer and than any change made while it was read.
    if (!mounted() || cached.isFailure() || m_remoteAnswered)
        co_return;
    publish(true, cached.value(), askedAt, QDateTime());
}

void CalendarTaskListController::applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt)
{
    publish(fromCache, std::move(tasks), requestedAt, m_clock.now());
}

void CalendarTaskListController::publish(bool fromCache, TaskList tasks, QDateTime requestedAt, QDateTime knownAt)
{
    if (requestedAt < m_lastApplyAt)
        return;
    if (!fromCache && sameTasks(tasks, this->tasks()))
        return;
    const TaskList result = publishableTasks(tasks);
    // A guide task changed while signed out keeps its change through the next sample load.
    for (TaskEntity &guide : m_sampleGuideTasks) {
        for (const TaskEntity &task : result) {
            if (task.id == guide.id) {
                guide = task;
                break;
            }
        }
    }
    const bool signedIn = session().signedIn;
    m_shownTimes.markChanges(this->tasks(), result, knownAt);
    setState(result);
    if (result.isEmpty()) {
        syncTaskReminders();
        return;
    }
    if (signedIn) {
        // Only lists that came from the backend are cached, never an optimistic or pushed one.
        if (!fromCache && m_repository)
            startTask(m_context.get(), m_repository->cacheTasksBetweenDates(result), "caching the calendar's tasks");
        syncTaskReminders();
    }
}

QCoro::Task<Result<TaskList>> CalendarTaskListController::upsertTask(std::optional<TaskEntity> previous,
                                                                     TaskEntity updated, bool skipStateUpdate,
                                                                     std::optional<TaskList> restoreList)
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.preferencesLoaded)
        co_return Result<TaskList>(TaskList());
    const TaskList restore = restoreList ? *restoreList : tasks();
    const TaskList optimistic = replacedById(tasks(), previous ? previous->id : updated.id, updated);
    const QSet<QString> changed = changedIds(tasks(), optimistic);
    if (!skipStateUpdate)
        applyFetchedTasks(true, optimistic, markApplied());
    // Signed out, changes stay in memory.
    if (!current.signedIn) {
        echoSignedOutRow(ref().container(), this, updated);
        co_return Result<TaskList>(optimistic);
    }
    const std::shared_ptr<TaskRepository> repository = m_repository;
    auto saving = repository->saveTask(updated);
    const Result<TaskEntity> saved = co_await saving;
    if (saved.isFailure()) {
        // Only what this change altered goes back: what was shown meanwhile stays.
        if (!skipStateUpdate)
            applyFetchedTasks(true, withTasksOf(tasks(), restore, changed), m_lastApplyAt);
        co_return Result<TaskList>(saved.failure());
    }
    const TaskList next = replacedById(tasks(), saved.value().id, saved.value());
    if (!skipStateUpdate)
        applyFetchedTasks(false, next, m_lastApplyAt);
    co_return Result<TaskList>(next);
}

QCoro::Task<Result<TaskList>> CalendarTaskListController::removeTask(TaskEntity task, bool deleteRow,
                                                                     bool skipStateUpdate,
                                                                     std::optional<TaskList> restoreList)
{
    const auto keep = shared_from_this();
    const TaskSession current = session();
    if (!current.preferencesLoaded)
        co_return Result<TaskList>(TaskList());
    const TaskList restore = restoreList ? *restoreList : tasks();
    TaskChanges cancelling;
    cancelling.status = TaskStatus::cancelled;
    cancelling.startAt = taskStartAt(task);
    cancelling.endAt = taskStartAt(task);
    const TaskEntity cancelled = copyTask(task, cancelling);
    if (!current.signedIn) {
        if (!task.rrule || deleteRow)
            echoSignedOutDeletion(ref().container(), this, task.id.value_or(QString()));
        else
            echoSignedOutRow(ref().container(), this, cancelled);
    }
    const TaskList optimistic = replacedById(tasks(), task.id, cancelled);
    const QSet<QString> changed = changedIds(tasks(), optimistic);
    if (!skipStateUpdate) {
        applyFetchedTasks(true, optimistic, markApplied());
        if (!current.signedIn)
            co_return Result<TaskList>(optimistic);
    }
    if (!current.signedIn)
        co_return Result<TaskList>(replacedById(tasks(), task.id, std::nullopt));
    const std::shared_ptr<TaskRepository> repository = m_repository;
    std::optional<Failure> failure;
    if (!task.rrule || deleteRow) {
        auto deleting = repository->deleteTaskEverywhere(task);
        const Result<bool> deleted = co_await deleting;
        if (deleted.isFailure())
            failure = deleted.failure();
    } else {
        auto saving = repository->saveTask(cancelled);
        const Result<TaskEntity> saved = co_await saving;
        if (saved.isFailure())
            failure = saved.failure();
    }
    if (failure) {
        if (!skipStateUpdate)
            applyFetchedTasks(true, withTasksOf(tasks(), restore, changed), m_lastApplyAt);
        co_return Result<TaskList>(*failure);
    }
    const TaskList next = replacedById(tasks(), task.id, std::nullopt);
    if (!skipStateUpdate)
        applyFetchedTasks(false, next, m_lastApplyAt);
    co_return Result<TaskList>(next);
}

QCoro::Task<Result<TaskList>> CalendarTaskListController::saveTask(std::optional<TaskEntity> task,
                                                                   std::optional<TaskEntity> item,
                                                                   std::optional<QDateTime> slotEnd,
                                                                   std::optional<QDateTime> slotStart,
                                                                   bool skipScopeQuestion,
                                                                   std::function<void()> onNotKept)
{
    const auto keep = shared_from_this();
    auto saving = saveTaskByScope(*this, task, item, slotEnd, slotStart, skipScopeQuestion, std::move(onNotKept));
    Result<TaskList> saved = co_await saving;
    co_return saved;
}

QCoro::Task<Result<TaskList>> CalendarTaskListController::editRecurringTask(std::optional<TaskEntity> task,
                                                                            TaskEntity item, RecurringTaskEditType scope,
                                                                            QDateTime slotEnd, QDateTime slotStart)
{
    const auto keep = shared_from_this();
    auto editing = quorin::editRecurringTask(*this, task, item, scope, slotEnd, slotStart);
    Result<TaskList> edited = co_await editing;
    co_return edited;
}

bool CalendarTaskListController::askScope(std::optional<TaskEntity> updated, TaskEntity item, QDateTime slotEnd,
                                          QDateTime slotStart, std::function<void()> onDismissed)
{
    if (!m_scopeQuestion || !m_context)
        return false;
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    const TaskScopeQuestion question = m_scopeQuestion;
    QTimer::singleShot(kScopeQuestionDelayMs, m_context.get(), [weak, question, updated, item, slotEnd, slotStart, onDismissed] {
        question(
            [weak, updated, item, slotEnd, slotStart](RecurringTaskEditType scope) {
                const auto self = std::static_pointer_cast<CalendarTaskListController>(weak.lock());
                if (!self || !self->mounted())
                    return;
                startTask(self->m_context.get(), self->editRecurringTask(updated, item, scope, slotEnd, slotStart),
                          "editing a recurring task");
            },
            onDismissed);
    });
    return true;
}

void CalendarTaskListController::applyPushedDeletion(const QString &id)
{
    applyFetchedTasks(true, replacedById(tasks(), id, std::nullopt), markApplied());
}

void CalendarTaskListController::applyPushedTask(const TaskEntity &task)
{
    applyFetchedTasks(true, replacedById(tasks(), task.id, task), markApplied());
}

void CalendarTaskListController::syncTaskReminders()
{
    const QDate today = QDate::currentDate();
    const QDate focus = m_focusDate.toLocalTime().date();
    if (focus.year() != today.year() || focus.month() != today.month())
        return;
    const TaskSession current = session();
    if (!current.signedIn || !current.preferencesLoaded || current.deviceId.isEmpty() || !m_reminderSaver || !m_context)
        return;
    const TaskReminderSaver saver = m_reminderSaver;
    const TaskList list = tasks();
    saveReminderRowsLater(ReminderRowKind::task, m_context.get(), [saver, list, current]() { return saver(list, current); });
}

std::optional<TaskEntity> taskWithOccurrence(const std::optional<TaskEntity> &task,
                                             const std::pair<QDateTime, QDateTime> &occurrence)
{
    if (!task)
        return std::nullopt;
    TaskChanges changes;
    changes.occurrenceStart = std::optional<QDateTime>(occurrence.first);
    changes.occurrenceEnd = std::optional<QDateTime>(occurrence.second);
    return copyTask(*task, changes);
}

const state::NotifierProvider<CalendarTaskListController> calendarTaskListControllerProvider{
    QStringLiteral("calendarTaskListControllerProvider")};

} // namespace quorin
