#pragma once

// The task list as a working context of the user: every open, save, delete and check of a
// task is one user action of kind task, from which the time-saved statistics count the
// switches between contexts.

namespace quorin {

namespace state {
class ProviderContainer;
}

// Records one task action for the user of the task session (identified by the user's
// e-mail) and returns at once; nothing waits for it.
void recordTaskUserAction(state::ProviderContainer &container);

} // namespace quorin
