#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Hands the program's URL-launcher, notification and time-zone plug-ins to the sign-in
// dialog, the account authorisations, the file opening of the screens, the desktop
// notifications and the time services. A missing one leaves them without (no browser for
// the sign-in and authorisations), on the desktop's own handler (files), on the session
// bus (notifications) or on the system's zone.
void startPlatformPlugins(startup::AppStart &start);

} // namespace quorin
