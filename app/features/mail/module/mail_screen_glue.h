#pragma once

#include "app/core/state/provider.h"

namespace quorin {

// The mail screens' Create task opens the task editor with the mail linked, and a thread
// opened records work in its account.
void fillMailScreenHooks(state::ProviderContainer &container);

} // namespace quorin
