#include "app/features/auth/module/platform_plugins.h"

#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/notifications/desktop_notifications.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/notifications.h"
#include "engine/plugins/url_launcher.h"

namespace quorin {

void startPlatformPlugins(startup::AppStart &start)
{
    // Both plug-ins live as long as the program.
    if (auto *launcher = start.plugins.plugin<engine::UrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName))) {
        setUrlLauncher([launcher](const QUrl &url) { return launcher->launch(url); });
        // Account authorisations open their pages the same way.
        integrations::setBrowserOpener([launcher](const QUrl &url) {
            if (!launcher->launch(url))
                qWarning("The browser could not be started for an account authorisation");
        });
    }
    setNotificationsPlugin(start.plugins.plugin<engine::Notifications>(QString::fromLatin1(engine::kNotificationsPluginName)));
}

} // namespace quorin
