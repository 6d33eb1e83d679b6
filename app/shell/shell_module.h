#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// The main window shell: the pages of the routes "/" and "/auth".
startup::AppModule shellModule();

} // namespace quorin
