#pragma once

// What the task screens call to create, save, delete and complete a task: the actions
// pick the controller, log the creation and offer "Undo".

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

namespace state {
class ProviderContainer;
}

class CalendarTaskListController;
class NoticeController;
class RecurringTaskHost;
class TaskListController;
struct TaskInboxLinks;

struct CreateTaskOptions {
    std::optional<TaskEntity> previousTask;
    std::optional<QDateTime> slotEnd;
    std::optional<QDateTime> slotStart;
    bool fromChannel = false;
    bool fromGmail = false;
    bool fromSlack = false;
    bool isRepeat = false;
    std::optional<QDateTime> date; // now when unset
    bool showSnack = false;
    // Runs when the calendar's save keeps nothing (a series change whose scope question
    // was dismissed), so a screen that moved the task ahead of the save can put it back.
    std::function<void()> onNotKept;
};

struct ToggleTaskOptions {
    std::optional<QDateTime> slotEnd;
    std::optional<QDateTime> slotStart;
    bool showSnack = false;
    std::function<void(TaskStatus)> onStatus;
};

// The actions over one container's controllers. A copy holds them weakly, so an "Undo"
// that outlives the container does nothing.
class TaskActions {
public:
    explicit TaskActions(state::ProviderContainer &container);

    QCoro::Task<> createTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             CreateTaskOptions options = {});
    QCoro::Task<> deleteTask(CalendarTaskEditSourceType source, TabType tab, TaskEntity task, bool showSnack = false);
    QCoro::Task<> toggleTaskStatus(TabType tab, TaskEntity task, ToggleTaskOptions options = {});

private:
    QCoro::Task<> saveThroughTab(TabType tab, std::optional<TaskEntity> updated, TaskEntity item,
                                 std::optional<QDateTime> slotEnd, std::optional<QDateTime> slotStart);
    // The live list a toggle from `tab` saves through (the task tab's list for the task tab
    // and the global view, else the calendars' list); none once it is gone.
    std::shared_ptr<RecurringTaskHost> listOfTab(TabType tab) const;
    // Puts the series `item` belongs to back as `before` held it in `list`.
    static QCoro::Task<> restoreSeriesOf(std::weak_ptr<RecurringTaskHost> list, QList<TaskEntity> before, TaskEntity item);
    // Takes back a task just made, a new series whole: nothing of it was there before.
    QCoro::Task<> removeCreatedTask(TaskEntity task);
    void notify(const QString &text, std::function<void()> undo) const;

    std::weak_ptr<TaskListController> m_taskList;
    std::weak_ptr<CalendarTaskListController> m_calendarTasks;
    std::weak_ptr<NoticeController> m_notices;
    std::function<void()> m_completionSound;
    std::shared_ptr<TaskInboxLinks> m_inboxLinks;
};

// The status a toggle gives: none for a done task, else cancelled when completed tasks
// are deleted, else done.
TaskStatus toggledTaskStatus(TaskStatus status, bool completedTasksDeleted);

} // namespace quorin
