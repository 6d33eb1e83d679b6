#pragma once

#include "app/core/startup/app_module.h"

namespace quorin::window {

// The main window's placement: restored from the last run once the window is ready,
// then saved while it moves. Runs unplaced where the program has no window frame layer.
startup::AppModule windowModule();

} // namespace quorin::window
