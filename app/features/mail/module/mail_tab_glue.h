#pragma once

#include "app/core/state/provider.h"

namespace quorin {

// Fills the mail tab's reads and stores of what the auth feature keeps: the sidebar and
// list widths in the device's local preferences, the account colours of the user.
void fillMailTabPrefs(state::ProviderContainer &container);

} // namespace quorin
