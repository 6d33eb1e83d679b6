#pragma once

#include "app/core/startup/app_module.h"

#include <vector>

namespace quorin::engine {
class EngineContext;
}

namespace quorin::root {

// Builds the application into the engine's view: runs every module's start-up hook,
// then the splash gate over the start-up sequence. Returns without waiting for the
// start; later links arrive on the deep-link stream.
int startApp(engine::EngineContext &context, std::vector<startup::AppModule> modules);

} // namespace quorin::root
