#pragma once

// The tasks of the task tab: loaded through the repository (or the sample file while
// nobody is signed in), merged by id, expanded into occurrences with the sidebar labels,
// changed optimistically and cached.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/task/application/recurring_task_edit.h"
#include "app/features/task/application/task_list_steps.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/data/task_expansion.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QObject;

namespace quorin {

class TaskRepository;

class TaskListController : public state::Notifier<TaskList>, public RecurringTaskHost {
public:
    TaskListController();
    ~TaskListController() override;

    TaskList build() override;

    // After the next turn of the event loop: the cached list, then a refresh (the module
    // starts this once the container is warm).
    void startAfterFirstFrame();

    QCoro::Task<> refresh();
    QCoro::Task<> load(bool replace, std::optional<QDateTime> from, QDateTime to);
    QCoro::Task<> preloadFromCache();
    // The further load of the list pane: the window after the last section date.
    QCoro::Task<> loadMore();

    void applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt) override;
    QCoro::Task<Result<TaskList>> upsertTask(std::optional<TaskEntity> previous, TaskEntity updated,
                                             bool skipStateUpdate = false,
                                             std::optional<TaskList> restoreList = std::nullopt) override;
    QCoro::Task<Result<TaskList>> removeTask(TaskEntity task, bool deleteRow, bool skipStateUpdate,
                                             std::optional<TaskList> restoreList) override;
    QCoro::Task<Result<TaskList>> saveTaskInList(std::optional<TaskEntity> task, std::optional<TaskEntity> item,
                                                 std::optional<QDateTime> slotEnd, std::optional<QDateTime> slotStart,
                                                 bool skipScopeQuestion = false);
    QCoro::Task<Result<TaskList>> editRecurringTask(std::optional<TaskEntity> task, TaskEntity item,
                                                    RecurringTaskEditType scope, QDateTime slotEnd, QDateTime slotStart);
    // The home-screen widget's completion of a task or of one occurrence.
    QCoro::Task<> markDoneFromWidget(qint64 endAtMs, QString recurringTaskId, qint64 startAtMs, QString id);

    // Task rows the backend pushed.
    void applyPushedDeletion(const QString &id);
    void applyPushedTask(const TaskEntity &task);

    TaskList tasks() const override;
    const TaskList &visibleTasks() const { return m_visible; }
    ValueNotifier<QList<std::optional<QDateTime>>> &sectionDates() { return m_sectionDates; }
    ValueNotifier<QList<TaskLabel>> &labels() { return m_labels; }
    ValueNotifier<TaskLabel> &selectedLabel() { return m_selectedLabel; }

    // RecurringTaskHost
    bool isCalendarList() const override { return false; }
    QDateTime now() override { return m_clock.now(); }
    QDateTime lastApplyAt() const override { return m_lastApplyAt; }
    QDateTime markApplied() override;
    bool askScope(std::optional<TaskEntity> updated, TaskEntity item, QDateTime slotEnd, QDateTime slotStart,
                  std::function<void()> onDismissed) override;

protected:
    void dispose() override;

private:
    TaskSession session() const;
    // The apply step; what it changes in the shown list counts as known from `knownAt`.
    void publish(bool fromCache, TaskList tasks, QDateTime requestedAt, QDateTime knownAt);
    QCoro::Task<Result<TaskList>> saveThroughRepository(TaskEntity task);

    std::unique_ptr<QObject> m_context;
    std::shared_ptr<TaskRepository> m_repository;
    TaskSessionReader m_session;
    TaskScopeQuestion m_scopeQuestion;
    StepClock m_clock;
    ShownTimes m_shownTimes;
    bool m_remoteAnswered = false;
    TaskList m_visible;
    ValueNotifier<QList<std::optional<QDateTime>>> m_sectionDates;
    ValueNotifier<QList<TaskLabel>> m_labels;
    ValueNotifier<TaskLabel> m_selectedLabel;
    QString m_requestId;
    QDateTime m_lastApplyAt;
    int m_windowDays = 60;
};

// "taskListControllerProvider"
extern const state::NotifierProvider<TaskListController> taskListControllerProvider;

class SignedOutTaskStore;

// The signed-out session's tasks, the sample file read into them on first use (local
// form; a linked event kept only on the sample event's task).
QCoro::Task<std::shared_ptr<SignedOutTaskStore>> signedOutTasks(state::ProviderContainer &providers);

} // namespace quorin
