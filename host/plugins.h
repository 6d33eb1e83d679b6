#pragma once

#include <QStringList>

namespace quorin::engine {
class PluginRegistrar;
}

namespace quorin::host {

class MainWindow;

// Registration names of the native plug-ins, in the order they are registered.
QStringList pluginRegistrationOrder();

// Registers every native plug-in that this program provides with the engine, in the
// order above.
void registerPlugins(engine::PluginRegistrar &registrar, MainWindow &window);

} // namespace quorin::host
