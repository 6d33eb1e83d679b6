#include "tests/shell/task_list_probe.h"

#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/data/task_entity.h"

namespace quorin::test {

TaskListsSeen taskListsSee(state::ProviderContainer &providers, const QString &id)
{
    TaskListsSeen seen;
    for (const TaskEntity &task : providers.notifier(taskListControllerProvider)->tasks()) {
        if (task.id == id) {
            seen.taskTabTitle = task.title;
            ++seen.taskTabCopies;
        }
    }
    for (const TaskEntity &task : providers.notifier(calendarTaskListControllerProvider)->tasks()) {
        if (task.id == id)
            seen.calendarTitle = task.title;
    }
    return seen;
}

QJsonObject plannedTaskRow(const QString &id, const QString &owner, const QString &title)
{
    TaskEntity task;
    task.id = id;
    task.ownerId = owner;
    task.title = title;
    task.startAt = QDateTime::currentDateTime().addSecs(3600);
    task.endAt = task.startAt->addSecs(1800);
    task.recurrenceEndAt = task.endAt;
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    return taskToJson(task, false);
}

} // namespace quorin::test
