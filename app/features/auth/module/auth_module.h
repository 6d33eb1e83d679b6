#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Accounts: the signed-in user's controller and the device-local preferences in every
// container, the sign-in link and the account authorisations on the deep-link stream,
// automatic error reports, and the signed-out page with the sign-in dialog over it.
startup::AppModule authModule();

} // namespace quorin
