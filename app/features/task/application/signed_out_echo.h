#pragma once

// Signed out, nothing comes back from the backend: a change one task list makes in memory
// reaches the other live list the way the backend's push of the row does when signed in,
// so a task created or deleted in one place shows in the other.

#include "app/features/task/data/task_entity.h"

namespace quorin::state {
class ProviderContainer;
class NotifierBase;
} // namespace quorin::state

namespace quorin {

// The row as it now stands (a cancelled row included), to every live task list but `writer`.
void echoSignedOutRow(state::ProviderContainer &providers, const state::NotifierBase *writer, const TaskEntity &row);
// The row a recurring task's removal leaves: cancelled, its end moved to its start.
TaskEntity cancelledTask(const TaskEntity &task);
// The row `id` is gone.
void echoSignedOutDeletion(state::ProviderContainer &providers, const state::NotifierBase *writer, const QString &id);

} // namespace quorin
