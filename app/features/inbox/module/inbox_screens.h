#pragma once

#include "app/core/startup/app_module.h"

namespace quorin::inbox {

// What the inbox screens add to the inbox module (routes, hooks of the tabs).
void addInboxScreens(startup::AppModule &module);

} // namespace quorin::inbox
