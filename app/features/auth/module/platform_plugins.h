#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Hands the program's URL-launcher and notification plug-ins to the sign-in dialog, the
// account authorisations and the desktop notifications; a missing one leaves them
// without (no browser) or on the session bus (notifications).
void startPlatformPlugins(startup::AppStart &start);

} // namespace quorin
