#pragma once

// The calendar screens' hooks of one container, filled from the features around the
// calendar: the device's preferences and the user's settings, the calendar task list and
// the task actions, and the least forms of event editing where no editor is given.

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the container's calendar hooks (preferences, tasks, editing) unless already done.
void installCalendarTabHooks(state::ProviderContainer &providers);

} // namespace quorin::shell
