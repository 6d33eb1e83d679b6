#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Tasks: the home-screen widget's "mark done" in the widget's background entry, and the
// onboarding tasks a new account receives.
startup::AppModule taskModule();

} // namespace quorin
