#pragma once

#include "app/core/state/value_notifier.h"

namespace quorin {

// True while the settings window exists: the window sets it when it is made and clears it
// when it goes, so that a second request to open it does nothing.
ValueNotifier<bool> &preferenceWindowOpen();

} // namespace quorin
