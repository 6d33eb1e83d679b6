#pragma once

#include "engine/plugin_registrar.h"

namespace quorin::engine {

inline constexpr char kWindowToFrontPluginName[] = "window_to_front";

// Brings the main window to the front: shown, not minimised, active.
class WindowToFront : public Plugin {
public:
    virtual void bringToFront() = 0;
};

} // namespace quorin::engine
