#include "app/features/task/ui/task_pane_slots.h"

namespace quorin::task {

TaskPaneSlots taskPaneSlots(state::ProviderContainer &)
{
    // No inline form and no details screen yet: the "Add task" row still opens the
    // form's place, and the details side stays closed.
    return {};
}

} // namespace quorin::task
