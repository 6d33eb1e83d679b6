#include "app/features/time_saved/module/time_saved_module.h"

#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/features/time_saved/ui/time_saved_platform.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/clipboard.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/url_launcher.h"

namespace quorin {

namespace {

void takeSharePlatform(startup::AppStart &start)
{
    TimeSavedPlatform &platform = timeSavedPlatform();
    platform.clipboard = start.plugins.plugin<engine::Clipboard>(QString::fromLatin1(engine::kClipboardPluginName));
    platform.urlLauncher = start.plugins.plugin<engine::UrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName));
    platform.fileSelector = start.plugins.plugin<engine::FileSelector>(QString::fromLatin1(engine::kFileSelectorPluginName));
}

} // namespace

startup::AppModule timeSavedModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("time_saved");
    module.plugins << QString::fromLatin1(engine::kClipboardPluginName) << QString::fromLatin1(engine::kUrlLauncherPluginName)
                   << QString::fromLatin1(engine::kFileSelectorPluginName);
    module.onStart.push_back(takeSharePlatform);
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) { return installTimeSavedRecording(container); });
    return module;
}

} // namespace quorin
