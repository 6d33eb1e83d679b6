#include "host/plugins.h"

#include "engine/plugin_registrar.h"
#include "engine/plugins/audio_player.h"
#include "engine/plugins/auto_updater.h"
#include "engine/plugins/clipboard.h"
#include "engine/plugins/connectivity.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/embedded_web_view.h"
#include "engine/plugins/file_drop.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/firebase_core.h"
#include "engine/plugins/native_context.h"
#include "engine/plugins/notifications.h"
#include "engine/plugins/screen_brightness.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/share.h"
#include "engine/plugins/sqlite.h"
#include "engine/plugins/taskbar.h"
#include "engine/plugins/time_zone.h"
#include "engine/plugins/url_launcher.h"
#include "engine/plugins/video_libraries.h"
#include "engine/plugins/video_output.h"
#include "engine/plugins/web_view_windows.h"
#include "engine/plugins/window_frame.h"
#include "engine/plugins/window_to_front.h"
#include "host/deep_link_plugin.h"
#include "host/main_window.h"
#include "host/media_plugins.h"
#include "host/notifications_plugin.h"
#include "host/system_plugins.h"
#include "host/taskbar_plugin.h"
#include "host/unavailable_plugins.h"
#include "host/window_frame_layer.h"

#include <array>
#include <memory>

namespace quorin::host {

namespace {

// Later plug-ins may use earlier ones through the registrar.
using Factory = std::unique_ptr<engine::Plugin> (*)(MainWindow &window, engine::PluginRegistrar &registrar);

struct PluginEntry {
    const char *name;
    Factory create;
};

template<typename Implementation>
std::unique_ptr<engine::Plugin> make(MainWindow &, engine::PluginRegistrar &)
{
    return std::make_unique<Implementation>();
}

template<typename Implementation>
std::unique_ptr<engine::Plugin> makeOnWindow(MainWindow &window, engine::PluginRegistrar &)
{
    return std::make_unique<Implementation>(&window);
}

std::unique_ptr<engine::Plugin> makeWindowToFront(MainWindow &, engine::PluginRegistrar &registrar)
{
    return std::make_unique<WindowToFrontPlugin>(
        registrar.plugin<WindowFrameLayer>(QString::fromLatin1(engine::kWindowFramePluginName)));
}

constexpr std::array<PluginEntry, 22> kPlugins{{
    {engine::kDeepLinksPluginName, &make<DeepLinkPlugin>},
    {engine::kAudioPlayerPluginName, &make<AudioPlayerPlugin>},
    {engine::kAutoUpdaterPluginName, &make<AutoUpdaterPlugin>},
    {engine::kWindowFramePluginName, &makeOnWindow<WindowFrameLayer>},
    {engine::kConnectivityPluginName, &make<ConnectivityPlugin>},
    {engine::kFileDropPluginName, &makeOnWindow<FileDropPlugin>},
    {engine::kWebViewWindowsPluginName, &make<WebViewWindowsPlugin>},
    {engine::kFileSelectorPluginName, &makeOnWindow<FileSelectorPlugin>},
    {engine::kFirebaseCorePluginName, &make<FirebaseCorePlugin>},
    {engine::kEmbeddedWebViewPluginName, &make<EmbeddedWebViewPlugin>},
    {engine::kTimeZonePluginName, &make<TimeZonePlugin>},
    {engine::kNativeContextPluginName, &makeOnWindow<NativeContextPlugin>},
    {engine::kVideoLibrariesPluginName, &make<VideoLibrariesPlugin>},
    {engine::kVideoOutputPluginName, &make<VideoOutputPlugin>},
    {engine::kScreenBrightnessPluginName, &make<ScreenBrightnessPlugin>},
    {engine::kScreenInfoPluginName, &make<ScreenInfoPlugin>},
    {engine::kSharePluginName, &make<SharePlugin>},
    {engine::kSqlitePluginName, &make<SqlitePlugin>},
    {engine::kClipboardPluginName, &make<ClipboardPlugin>},
    {engine::kUrlLauncherPluginName, &make<UrlLauncherPlugin>},
    {engine::kWindowToFrontPluginName, &makeWindowToFront},
    {engine::kTaskbarPluginName, &make<TaskbarPlugin>},
}};

// Platform services the app library would otherwise register in its own process; the
// host provides them after the native plug-ins.
constexpr std::array<PluginEntry, 1> kInProcessPlugins{{
    {engine::kNotificationsPluginName, &make<NotificationsPlugin>},
}};

} // namespace

QStringList pluginRegistrationOrder()
{
    QStringList names;
    for (const PluginEntry &entry : kPlugins)
        names << QString::fromLatin1(entry.name);
    return names;
}

QStringList inProcessPluginNames()
{
    QStringList names;
    for (const PluginEntry &entry : kInProcessPlugins)
        names << QString::fromLatin1(entry.name);
    return names;
}

void registerPlugins(engine::PluginRegistrar &registrar, MainWindow &window)
{
    for (const PluginEntry &entry : kPlugins)
        registrar.registerPlugin(QString::fromLatin1(entry.name), entry.create(window, registrar));
    for (const PluginEntry &entry : kInProcessPlugins)
        registrar.registerPlugin(QString::fromLatin1(entry.name), entry.create(window, registrar));
}

} // namespace quorin::host
