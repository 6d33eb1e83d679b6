#pragma once

// The calendar screens and the task popups open event and task editing that lives in
// other features: the program fills their hooks here, once per container.

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the calendar's editing hooks with the event popup, the event editor and the task
// popups, and the task popups' event side with the event popup and editor.
void handEditingToCalendarAndTasks(state::ProviderContainer &container);

} // namespace quorin::shell
