#include "app/features/task/application/signed_out_echo.h"

#include "app/core/state/provider.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"

namespace quorin {

namespace {

template<typename Step>
void forOtherLiveLists(state::ProviderContainer &providers, const state::NotifierBase *writer, Step step)
{
    if (providers.isDisposed())
        return;
    if (const auto list = providers.notifierIfExists(taskListControllerProvider);
        list && list->mounted() && list.get() != writer)
        step(*list);
    if (const auto calendar = providers.notifierIfExists(calendarTaskListControllerProvider);
        calendar && calendar->mounted() && calendar.get() != writer)
        step(*calendar);
}

} // namespace

TaskEntity cancelledTask(const TaskEntity &task)
{
    TaskChanges cancelling;
    cancelling.status = TaskStatus::cancelled;
    cancelling.startAt = taskStartAt(task);
    cancelling.endAt = taskStartAt(task);
    return copyTask(task, cancelling);
}

void echoSignedOutRow(state::ProviderContainer &providers, const state::NotifierBase *writer, const TaskEntity &row)
{
    forOtherLiveLists(providers, writer, [&](auto &list) { list.applyPushedTask(row); });
}

void echoSignedOutDeletion(state::ProviderContainer &providers, const state::NotifierBase *writer, const QString &id)
{
    forOtherLiveLists(providers, writer, [&](auto &list) { list.applyPushedDeletion(id); });
}

} // namespace quorin
