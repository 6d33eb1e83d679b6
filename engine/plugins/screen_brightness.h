#pragma once

#include "engine/plugin_registrar.h"
#include <optional>

namespace quorin::engine {

inline constexpr char kScreenBrightnessPluginName[] = "screen_brightness";

// The brightness of the built-in screen, from 0 to 1.
class ScreenBrightness : public Plugin {
public:
    // None when the screen's brightness cannot be read.
    virtual std::optional<double> brightness() const = 0;
    // False when it could not be changed.
    virtual bool setBrightness(double brightness) = 0;
};

} // namespace quorin::engine
