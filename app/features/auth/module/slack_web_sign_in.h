#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Gives the Slack connection its in-app sign-in window, a child window of the program's
// main window sized from the engine's view.
void startSlackWebSignIn(startup::AppStart &start);

} // namespace quorin
