#pragma once

// The tasks the calendars show: loaded by month around the shown date, kept with their
// linked events and unexpanded, changed optimistically, cached under their own key, and
// the source of the task reminder rows.

#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/features/task/application/recurring_task_edit.h"
#include "app/features/task/application/task_list_steps.h"
#include "app/features/task/application/task_session.h"

#include <QDate>
#include <QDateTime>
#include <QMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace quorin {

class TaskRepository;

class CalendarTaskListController : public state::Notifier<TaskList>, public RecurringTaskHost {
public:
    // The calendar waits this long before it asks the scope of a recurring change, so the
    // popup that started it has closed.
    static constexpr int kScopeQuestionDelayMs = 300;

    CalendarTaskListController();
    ~CalendarTaskListController() override;

    TaskList build() override;

    // After the next turn of the event loop: the cached list.
    void startAfterFirstFrame();

    QCoro::Task<> load(bool showLoading, QDateTime date);
    // Forgets the loaded months and tasks, then loads around the current focus date.
    QCoro::Task<> reloadCalendarTasks(bool showLoading = false);
    QCoro::Task<> preloadFromCache();

    void applyFetchedTasks(bool fromCache, TaskList tasks, QDateTime requestedAt) override;
    QCoro::Task<Result<TaskList>> upsertTask(std::optional<TaskEntity> previous, TaskEntity updated,
                                             bool skipStateUpdate = false,
                                             std::optional<TaskList> restoreList = std::nullopt) override;
    QCoro::Task<Result<TaskList>> removeTask(TaskEntity task, bool deleteRow = false, bool skipStateUpdate = false,
                                             std::optional<TaskList> restoreList = std::nullopt) override;
    // `onNotKept`: see saveTaskByScope.
    QCoro::Task<Result<TaskList>> saveTask(std::optional<TaskEntity> task, std::optional<TaskEntity> item,
                                           std::optional<QDateTime> slotEnd, std::optional<QDateTime> slotStart,
                                           bool skipScopeQuestion = false, std::function<void()> onNotKept = {});
    QCoro::Task<Result<TaskList>> editRecurringTask(std::optional<TaskEntity> task, TaskEntity item,
                                                    RecurringTaskEditType scope, QDateTime slotEnd, QDateTime slotStart);

    void applyPushedDeletion(const QString &id);
    void applyPushedTask(const TaskEntity &task);

    // Builds the reminder rows of the list for this device and saves them once the list
    // has settled; only while the calendar shows the current month.
    void syncTaskReminders();

    TaskList tasks() const override;
    QDateTime focusDate() const { return m_focusDate; }
    const QMap<QDate, bool> &loadedMonths() const { return m_loadedMonths; }
    const TaskList &sampleGuideTasks() const { return m_sampleGuideTasks; }

    // RecurringTaskHost
    bool isCalendarList() const override { return true; }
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

    std::unique_ptr<QObject> m_context;
    std::shared_ptr<TaskRepository> m_repository;
    TaskSessionReader m_session;
    TaskScopeQuestion m_scopeQuestion;
    TaskReminderSaver m_reminderSaver;
    StepClock m_clock;
    QDateTime m_focusDate;
    QMap<QDate, bool> m_loadedMonths;
    // Per month, when the request whose answer it shows was sent.
    QMap<QDate, QDateTime> m_monthAskedAt;
    ShownTimes m_shownTimes;
    bool m_remoteAnswered = false;
    TaskList m_sampleGuideTasks;
    QString m_requestId;
    QDateTime m_lastApplyAt;
};

// The task at one occurrence of its series: a copy whose in-memory occurrence start and
// end are the pair; nothing for nothing. A linked event stays as stored, since an
// occurrence is never stored: the calendar side copies the event at the task's pair.
std::optional<TaskEntity> taskWithOccurrence(const std::optional<TaskEntity> &task,
                                             const std::pair<QDateTime, QDateTime> &occurrence);

// "calendarTaskListControllerProvider"
extern const state::NotifierProvider<CalendarTaskListController> calendarTaskListControllerProvider;

} // namespace quorin
