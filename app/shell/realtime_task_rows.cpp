/*
 * Feeds pushed task rows and deletions straight into the task list controllers that are alive, and
 * refreshes the task tab's list after a resubscription. Both push functions go through one helper
 * that visits the two controllers. No controller is called once the container is disposed or the
 * controller is unmounted.
 */
#include "app/shell/realtime_task_rows.h"

#include "app/core/errors.h"
#include "app/core/state/provider.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/data/task_entity.h"

#include <QLoggingCategory>

namespace quorin::shell {

namespace {

Q_LOGGING_CATEGORY(lcTaskRows, "quorin.shell.realtime")

template<typename Step>
void forEachLiveList(state::ProviderContainer &providers, Step step)
{
    // Checked first, so nothing is asked of a disposed container. A missing list is simply passed
    // over.
    if (providers.isDisposed())
        return;
    if (const auto list = providers.notifierIfExists(taskListControllerProvider); list && list->mounted())
        step(*list);
    if (const auto calendar = providers.notifierIfExists(calendarTaskListControllerProvider); calendar && calendar->mounted())
        step(*calendar);
}

} // namespace

bool applyTaskRow(state::ProviderContainer &providers, const QJsonObject &row)
{
    TaskEntity task;
    // The row is parsed before either list is touched, so an unreadable one changes neither. Only
    // Error is caught here; other exceptions reach the caller.
    try {
        task = taskFromJson(row, false);
    } catch (const Error &error) {
        qCWarning(lcTaskRows).noquote() << "dropped a task row that could not be read:" << error.message();
        return false;
    }
    forEachLiveList(providers, [&](auto &list) { list.applyPushedTask(task); });
    return true;
}

void removeTaskRow(state::ProviderContainer &providers, const QString &id)
{
    forEachLiveList(providers, [&](auto &list) { list.applyPushedDeletion(id); });
}

QCoro::Task<> refreshTaskTabAfterSubscribe(state::ProviderContainer &providers)
{
    // Weak: the container may be disposed while this waits.
    std::weak_ptr<TaskListController> taskList = providers.notifierIfExists(taskListControllerProvider);
    try {
        // The locked pointer stays in the coroutine's frame until the refresh ends, which keeps
        // the controller alive across the wait.
        if (const auto list = taskList.lock(); list && list->mounted()) {
            auto refreshing = list->refresh();
            co_await refreshing;
        }
    } catch (...) {
        // Logged and not rethrown, so whoever awaits this task sees a normal end.
        qCInfo(lcTaskRows).noquote() << "the refresh after a resubscription ended:" << describeException(std::current_exception());
    }
}

} // namespace quorin::shell
