#pragma once

#include "app/core/startup/app_module.h"

namespace quorin::inbox {

// The inbox: its repository and list controller in every container, the signed-in user
// and account filters it reads, and the seam through which mail reaches it.
startup::AppModule inboxModule();

} // namespace quorin::inbox
