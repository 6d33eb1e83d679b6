#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// The time-saved feature's part of the running program.
startup::AppModule timeSavedModule();

} // namespace quorin
