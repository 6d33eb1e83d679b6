#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Chat: the chat data of the connected Slack workspaces and its controllers.
startup::AppModule chatModule();

} // namespace quorin
