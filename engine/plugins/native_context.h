#pragma once

#include "engine/plugin_registrar.h"

class QWidget;

namespace quorin::engine {

inline constexpr char kNativeContextPluginName[] = "native_context";

// What the native clipboard and drag-and-drop extensions need of the program: its
// top-level window, the owner of drags and the target of drops.
class NativeContext : public Plugin {
public:
    virtual QWidget *topLevelWindow() const = 0;
};

} // namespace quorin::engine
