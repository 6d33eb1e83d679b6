#pragma once

namespace quorin::state {
class ProviderContainer;
}

namespace quorin {

// Hands the event editor what it reads of the auth state's user and the device
// preferences, and how it stores its recent calendars and its last creation type.
void handSessionToEventEditor(state::ProviderContainer &container);

} // namespace quorin
