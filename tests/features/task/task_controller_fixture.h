#pragma once

#include "app/core/flags/app_flags.h"
#include "app/core/notices/notices.h"
#include "app/core/state/provider.h"
#include "app/core/time/sample_dates.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/data/task_repository.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "tests/features/task/recording_task_source.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorin::test {

// Both task controllers in one container over a real repository whose backend and
// cache are recording stand-ins; the session, the scope answer and the notices are the
// test's.
class TaskControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        remote = std::make_shared<RecordingTaskSource>();
        cache = std::make_shared<RecordingCacheSource>();
        notices.clear();
        scopeQuestions = 0;
        session = TaskSession();
        session.signedIn = true;
        session.userId = QStringLiteral("user-ann");
        session.preferencesLoaded = true;
        session.deviceId = QStringLiteral("device-1");
        signedInNotifier().setValue(true);
        for (auto *flag : {&taskListLoadingNotifier(), &taskListLoadedNotifier(), &calendarTasksLoadingNotifier(),
                           &calendarTasksLoadedNotifier()})
            flag->setValue(std::nullopt);
        makeContainer();
    }
    void TearDown() override
    {
        container.reset();
        signedInNotifier().setValue(false);
    }

    // The container over the recording sources; `extra` adds what a test's screen reads
    // (its clock, the user's settings, a link launcher).
    void makeContainer(std::vector<state::Override> extra = {})
    {
        container.reset();
        auto repository = std::make_shared<TaskRepository>(std::map<DatasourceType, std::shared_ptr<TaskDatasource>>{
            {DatasourceType::supabase, remote}, {DatasourceType::drift, cache}});
        std::vector<state::Override> overrides;
        overrides.push_back(taskRepositoryProvider.overrideWithValue(repository));
        overrides.push_back(taskSessionProvider.overrideWithValue([this] { return session; }));
        overrides.push_back(taskScopeQuestionProvider.overrideWithValue([this](TaskScopeAnswer answer, std::function<void()> onDismissed) {
            ++scopeQuestions;
            if (scopeAnswer)
                answer(*scopeAnswer);
            else if (onDismissed)
                onDismissed();
        }));
        for (state::Override &override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // In place of the time-saved recorder, the last recorded action is kept as it came.
        container->read(userActionRecorderProvider)->record = [providers = container.get()](UserActionEntity action) {
            providers->read(userLastActionProvider)->setValue(std::move(action));
        };
        container->notifier(noticeProvider)->setPresenter([this](const Notice &notice) { notices.append(notice); });
        taskList = container->notifier(taskListControllerProvider);
        calendarTasks = container->notifier(calendarTaskListControllerProvider);
    }

    // Runs the event loop until `done` holds, at most two seconds.
    bool settle(const std::function<bool()> &done)
    {
        return spinUntil(done, std::chrono::seconds(2));
    }

    TaskSession session;
    std::shared_ptr<RecordingTaskSource> remote = std::make_shared<RecordingTaskSource>();
    std::shared_ptr<RecordingCacheSource> cache = std::make_shared<RecordingCacheSource>();
    std::optional<RecurringTaskEditType> scopeAnswer;
    int scopeQuestions = 0;
    QList<Notice> notices;
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<TaskListController> taskList;
    std::shared_ptr<CalendarTaskListController> calendarTasks;
};

// A timed task of one hour.
inline TaskEntity timedTask(const QString &id, const QDateTime &start, const QString &title = QString())
{
    TaskEntity task;
    task.id = id;
    task.ownerId = QStringLiteral("user-ann");
    task.title = title.isEmpty() ? QStringLiteral("Call the plumber") : title;
    task.startAt = start;
    task.endAt = start.addSecs(3600);
    task.isAllDay = false;
    task.createdAt = start.addDays(-1);
    task.updatedAt = task.createdAt;
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    return task;
}

inline TaskEntity recurringTask(const QString &id, const QDateTime &start, const QString &rule)
{
    TaskEntity task = timedTask(id, start, QStringLiteral("Water the plants"));
    task.rrule = RecurrenceRule::fromString(rule);
    return task;
}

// The occurrence of `master` at `slot` as the calendar passes it: the master itself.
inline TaskEntity withTimes(const TaskEntity &task, const QDateTime &start)
{
    TaskChanges changes;
    changes.startAt = start;
    changes.endAt = start.addSecs(3600);
    return copyTask(task, changes);
}

} // namespace quorin::test
