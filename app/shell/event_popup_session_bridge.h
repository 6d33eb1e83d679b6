#pragma once

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the event popup's session of a container from the auth state's user, the local
// preference record and its contacts.
void handSessionToEventPopup(state::ProviderContainer &container);

} // namespace quorin::shell
