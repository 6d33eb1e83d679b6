/*
 * Describes the window feature to the start-up code: the two plug-ins it uses and one start hook,
 * which installs the screen plug-in before it asks the frame to call back, so that placement can
 * already query it.
 */
#include "app/core/window/window_module.h"

#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/window/screens.h"
#include "app/core/window/window_placement.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/window_frame.h"

#include <QPointer>

namespace quorin::window {

startup::AppModule windowModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("window");
    module.plugins << QString::fromLatin1(engine::kWindowFramePluginName) << QString::fromLatin1(engine::kScreenInfoPluginName);
    module.onStart.push_back([](startup::AppStart &start) {
        setScreenInfoPlugin(start.plugins.plugin<engine::ScreenInfo>(QString::fromLatin1(engine::kScreenInfoPluginName)));
        auto *frame = start.plugins.plugin<engine::WindowFrame>(QString::fromLatin1(engine::kWindowFramePluginName));
        if (!frame)
            return;
        // The callback may come after the owner is gone, hence the QPointer test before the owner
        // becomes the saver's parent.
        frame->whenReady([frame, owner = QPointer<QObject>(start.owner)] {
            if (owner)
                setUpMainWindow(SharedPreferences::instance(), *frame, owner);
        });
    });
    return module;
}

} // namespace quorin::window
