#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// The settings window's part of the running program.
startup::AppModule preferencesModule();

} // namespace quorin
