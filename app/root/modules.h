#pragma once

#include "app/core/startup/app_module.h"

#include <vector>

namespace quorin::root {

// Every module of the program, in the order their warm-up steps, pages and start-up
// hooks apply. Adding a feature adds one line here and nothing else in the root.
std::vector<startup::AppModule> appModules();

} // namespace quorin::root
