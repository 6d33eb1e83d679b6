#pragma once

#include <QStringList>

namespace quorin::engine {
class PluginRegistrar;
}

namespace quorin::host {

class MainWindow;

// Registration names of the native plug-ins, in the order they are registered.
QStringList pluginRegistrationOrder();

// Platform services registered after the native plug-ins, which the app would
// otherwise provide in its own process (desktop notifications).
QStringList inProcessPluginNames();

// Registers every native plug-in with the engine, in the order above, then the
// in-process ones. Where this platform has no service the plug-in says so
// (`unavailableReason`) and fails every call.
void registerPlugins(engine::PluginRegistrar &registrar, MainWindow &window);

} // namespace quorin::host
