#pragma once

#include "engine_stub.h"

#include <windows.h>

namespace quorin::host::win32 {

// Registers the native plug-ins of this build with the engine, in the host's order: the
// deep-link plug-in (first) and the window-frame layer (fourth). The others need Qt,
// which this build has no Windows form of.
void RegisterPlugins(engine::Engine &engine, HWND topLevelWindow);

} // namespace quorin::host::win32
