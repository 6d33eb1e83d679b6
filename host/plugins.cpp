#include "host/plugins.h"

#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/taskbar.h"
#include "engine/plugins/window_frame.h"
#include "host/deep_link_plugin.h"
#include "host/main_window.h"
#include "host/taskbar_plugin.h"
#include "host/window_frame_layer.h"

#include <array>
#include <functional>
#include <memory>

namespace quorin::host {

namespace {

using Factory = std::unique_ptr<engine::Plugin> (*)(MainWindow &window);

struct PluginEntry {
    const char *name;
    Factory create; // null: not provided on this platform yet
};

std::unique_ptr<engine::Plugin> makeDeepLinks(MainWindow &) { return std::make_unique<DeepLinkPlugin>(); }

std::unique_ptr<engine::Plugin> makeTaskbar(MainWindow &) { return std::make_unique<TaskbarPlugin>(); }

std::unique_ptr<engine::Plugin> makeWindowFrame(MainWindow &window)
{
    return std::make_unique<WindowFrameLayer>(&window);
}

constexpr std::array<PluginEntry, 22> kPlugins{{
    {engine::kDeepLinksPluginName, &makeDeepLinks},
    {"audio_player", nullptr},
    {"auto_updater", nullptr},
    {engine::kWindowFramePluginName, &makeWindowFrame},
    {"connectivity", nullptr},
    {"file_drop", nullptr},
    {"web_view_windows", nullptr},
    {"file_selector", nullptr},
    {"firebase_core", nullptr},
    {"embedded_web_view", nullptr},
    {"time_zone", nullptr},
    {"native_context", nullptr},
    {"video_libraries", nullptr},
    {"video_output", nullptr},
    {"screen_brightness", nullptr},
    {"screen_info", nullptr},
    {"share", nullptr},
    {"sqlite", nullptr},
    {"clipboard", nullptr},
    {"url_launcher", nullptr},
    {"window_to_front", nullptr},
    {engine::kTaskbarPluginName, &makeTaskbar},
}};

} // namespace

QStringList pluginRegistrationOrder()
{
    QStringList names;
    for (const PluginEntry &entry : kPlugins)
        names << QString::fromLatin1(entry.name);
    return names;
}

void registerPlugins(engine::PluginRegistrar &registrar, MainWindow &window)
{
    for (const PluginEntry &entry : kPlugins) {
        if (entry.create)
            registrar.registerPlugin(QString::fromLatin1(entry.name), entry.create(window));
    }
}

} // namespace quorin::host
