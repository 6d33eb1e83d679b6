#include "app/features/auth/module/platform_plugins.h"

#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/notifications/desktop_notifications.h"
#include "app/core/time/time_zones.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/ui/ui_globals.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/notifications.h"
#include "engine/plugins/time_zone.h"
#include "engine/plugins/url_launcher.h"

namespace quorin {

void startPlatformPlugins(startup::AppStart &start)
{
    // The plug-ins live as long as the program.
    auto *launcher = start.plugins.plugin<engine::UrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName));
    if (launcher) {
        setUrlLauncher([launcher](const QUrl &url) { return launcher->launch(url); });
        // Account authorisations open their pages the same way.
        integrations::setBrowserOpener([launcher](const QUrl &url) {
            if (!launcher->launch(url))
                qWarning("The browser could not be started for an account authorisation");
        });
    }
    ui::UiGlobals::setUrlLauncher(launcher);
    setNotificationsPlugin(start.plugins.plugin<engine::Notifications>(QString::fromLatin1(engine::kNotificationsPluginName)));
    setTimeZonePlugin(start.plugins.plugin<engine::TimeZone>(QString::fromLatin1(engine::kTimeZonePluginName)));
}

} // namespace quorin
