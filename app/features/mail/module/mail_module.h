#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Mail: the repository and the list controllers in every container.
startup::AppModule mailModule();

} // namespace quorin
