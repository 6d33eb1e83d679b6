#pragma once

// The settings window's reach into the accounts feature: the device-local record, the user
// record, sign-out and account deletion and this device's notification row, filled into
// the container's preference hooks at its warm-up.

#include "app/core/state/provider.h"

namespace quorin {

state::ProviderSubscription fillPreferenceHooksOfAuth(state::ProviderContainer &container);

} // namespace quorin
