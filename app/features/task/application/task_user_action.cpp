/*
 * Records one task action under the task session's e-mail, which may be unset, and drops it
 * silently when the container is disposed or provides no session reader.
 */
#include "app/features/task/application/task_user_action.h"

#include "app/features/task/application/task_session.h"
#include "app/features/time_saved/application/user_action_recording.h"

namespace quorin {

void recordTaskUserAction(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const TaskSessionReader reader = container.read(taskSessionProvider);
    if (!reader)
        return;
    const TaskSession session = reader();
    recordUserAction(container, newUserAction(UserActionType::task, std::nullopt, session.userEmail));
}

} // namespace quorin
