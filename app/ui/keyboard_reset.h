#pragma once

#include "app/core/state/value_notifier.h"

namespace quorin::ui {

// Takes a new value (below 100,000) every time the shell re-attaches the keyboard after
// a web view, a native dialog or the window took it. The key router listens and puts its
// handler back in front, so keys reach the scopes again.
ValueNotifier<int> &keyboardResetNotifier();

// Gives keyboardResetNotifier a new random value, different from the one it holds.
void bumpKeyboardReset();

} // namespace quorin::ui
