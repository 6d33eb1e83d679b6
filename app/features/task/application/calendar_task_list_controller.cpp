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
      m_lastSaveAt(m_focusDate),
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
        TaskList samples;
        try {
            auto reading = readSampleTasks(true);
            samples = co_await reading;
        } catch (...) {
            co_return;
        }
        if (!mounted())
            co_return;
        TaskList shown = publishableTasks(samples);
        shown.append(m_sampleGuideTasks);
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
    // The answer is the truth inside its window only: tasks of other loaded months stay,
    // and a task of this window that the answer no longer holds leaves.
    const TaskList answer = withoutLaterDuplicates(fetched.value());
    TaskList outside;
    for (const TaskEntity &task : m_fetched) {
        const std::optional<QDateTime> taskStart = taskStartAt(task);
        if (!taskStart || *taskStart < start || *taskStart >= end)
            outside.append(task);
    }
    m_fetched = mergedById(answer, outside);
    if (m_lastSaveAt > requestedAt)
        co_return;
    applyFetchedTasks(false, m_fetched, m_lastApplyAt);
}

QCoro::Task<> CalendarTaskListController::reloadCalendarTasks(bool showLoading)
{
    const auto keep = shared_from_this();
    m_loadedMonths.clear();
    m_fetched.clear();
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
    auto reading = repository->fetchTasksBetweenDates(end, start, current.userId, true);
    const Result<TaskList> cached = co_await reading;
    if (!mounted() || cached.isFailure())
        co_return;
    applyFetchedTasks(true, cached.value(), m_clock.now());
}

void CalendarTaskListController::applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt)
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
    if (result.isEmpty()) {
        m_fetched.clear();
        setState(result);
        syncTaskReminders();
        return;
    }
    if (!fromCache)
        m_fetched = result;
    setState(result);
    if (signedIn) {
        // Only fetched lists are cached: an optimistic or pushed list would write the last
        // fetched one again (an empty one before the first load answered).
        if (!fromCache && m_repository)
            startTask(m_context.get(), m_repository->cacheTasksBetweenDates(m_fetched), "caching the calendar's tasks");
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
    if (!skipStateUpdate)
        applyFetchedTasks(true, optimistic, markApplied());
    // Signed out, changes stay in memory.
    if (!current.signedIn) {
        echoSignedOutRow(ref().container(), this, updated);
        co_return Result<TaskList>(optimistic);
    }
    const std::shared_ptr<TaskRepository> repository = m_repository;
    m_lastSaveAt = m_clock.now();
    auto saving = repository->saveTask(updated);
    const Result<TaskEntity> saved = co_await saving;
    m_lastSaveAt = m_clock.now();
    if (saved.isFailure()) {
        if (!skipStateUpdate)
            applyFetchedTasks(true, restore, m_lastApplyAt);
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
    if (!skipStateUpdate) {
        const TaskList optimistic = replacedById(tasks(), task.id, cancelled);
        applyFetchedTasks(true, optimistic, markApplied());
        if (!current.signedIn)
            co_return Result<TaskList>(optimistic);
    }
    if (!current.signedIn)
        co_return Result<TaskList>(replacedById(tasks(), task.id, std::nullopt));
    const std::shared_ptr<TaskRepository> repository = m_repository;
    std::optional<Failure> failure;
    m_lastSaveAt = m_clock.now();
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
    m_lastSaveAt = m_clock.now();
    if (failure) {
        if (!skipStateUpdate)
            applyFetchedTasks(true, restore, m_lastApplyAt);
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
                                                                   bool skipScopeQuestion)
{
    const auto keep = shared_from_this();
    auto saving = saveTaskByScope(*this, task, item, slotEnd, slotStart, skipScopeQuestion);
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
                                          QDateTime slotStart)
{
    if (!m_scopeQuestion || !m_context)
        return false;
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    const TaskScopeQuestion question = m_scopeQuestion;
    QTimer::singleShot(kScopeQuestionDelayMs, m_context.get(), [weak, question, updated, item, slotEnd, slotStart] {
        question([weak, updated, item, slotEnd, slotStart](RecurringTaskEditType scope) {
            const auto self = std::static_pointer_cast<CalendarTaskListController>(weak.lock());
            if (!self || !self->mounted())
                return;
            startTask(self->m_context.get(), self->editRecurringTask(updated, item, scope, slotEnd, slotStart),
                      "editing a recurring task");
        });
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
