#pragma once

// "Create task" on a chat message opens the task popups, which live in another feature:
// the program fills the chat screens' hook here, once per container.

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

void handChatTasksToTasks(state::ProviderContainer &container);

} // namespace quorin::shell
