#pragma once

// "Create task" on a chat message opens the task popups, which live in another feature:
// the chat module fills the chat screens' hook here, once per container.

namespace quorin::state {
class ProviderContainer;
}

namespace quorin {

void handChatTasksToTasks(state::ProviderContainer &container);

} // namespace quorin
