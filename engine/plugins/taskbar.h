#pragma once

#include "engine/plugin_registrar.h"

#include <QString>

namespace quorin::engine {

inline constexpr char kTaskbarPluginName[] = "taskbar";

// The program's entry in the system's task bar or dock.
class Taskbar : public Plugin {
public:
    // Marks the entry with the overlay icon `iconFile` (an absolute path) and `tooltip`;
    // a system that draws a number on the entry instead shows `count`.
    virtual void setOverlayIcon(const QString &iconFile, const QString &tooltip, int count) = 0;
    virtual void resetOverlayIcon() = 0;
};

} // namespace quorin::engine
