#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

namespace state {
class ProviderContainer;
}

// Sets the signed-in user's badge counter to 0, for a real user whose session user can
// be read; an unchanged user is not saved again.
void clearUserBadge(state::ProviderContainer &providers);

// The program's focus handling: the taskbar plug-in for the badge, and a focus handler
// that follows the application's active state (the first activation counts as the
// start), clearing both badges on every change; and the contact sync, once for each
// sign-in (a start with a stored session included).
void startFocusAndBadge(startup::AppStart &start);

} // namespace quorin
