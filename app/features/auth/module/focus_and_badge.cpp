#include "app/features/auth/module/focus_and_badge.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/desktop/window_focus.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/taskbar.h"

#include <QGuiApplication>

namespace quorin {

void clearUserBadge(state::ProviderContainer &providers)
{
    if (providers.isDisposed())
        return;
    const UserEntity user = providers.read(authControllerProvider);
    if (!isRealUser(user))
        return;
    const QPointer<backend::BackendClient> client = backend::startedBackendClient(providers);
    if (!client || !client->auth().currentUser())
        return;
    UserEntity cleared = user;
    cleared.badge = 0;
    providers.notifier(authControllerProvider)->updateUser(std::move(cleared), true);
}

void startFocusAndBadge(startup::AppStart &start)
{
    desktop::setTaskbarPlugin(start.plugins.plugin<engine::Taskbar>(QString::fromLatin1(engine::kTaskbarPluginName)));

    std::function<startup::AppContainer *()> current = start.currentContainer;
    desktop::WindowFocusHooks hooks;
    hooks.clearUserBadge = [current] {
        if (startup::AppContainer *container = current ? current() : nullptr)
            clearUserBadge(container->providers());
    };
    hooks.isSignedIn = [current] {
        startup::AppContainer *container = current ? current() : nullptr;
        return container && !container->isDisposed() && isRealUser(container->providers().read(authControllerProvider));
    };
    hooks.trackEvent = [](const QString &event) { startTask(trackEvent(event), "usage event"); };
    // The address completion's contacts, Google and Outlook side by side; a failure is
    // the next start's to repair.
    hooks.startContactSync = [] {
        startTask(integrations::syncGoogleContacts(), "syncing the Google contacts");
        startTask(integrations::syncOutlookContacts(), "syncing the Outlook contacts");
    };
    hooks.clearPendingNavigation = [] { pendingNavigationPayload().setValue(std::nullopt); };
    auto *handler = new desktop::WindowFocusHandler(std::move(hooks), start.owner);

    // The application's lifecycle as the handler expects it: (true, true) once, then
    // (false, false) on leaving the active state and (true, false) on coming back.
    auto started = std::make_shared<bool>(false);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, handler,
                     [handler, started](Qt::ApplicationState state) {
                         const bool active = state == Qt::ApplicationActive;
                         if (!*started) {
                             if (!active)
                                 return;
                             *started = true;
                             handler->onWindowFocusChanged(true, true);
                             return;
                         }
                         handler->onWindowFocusChanged(active, false);
                     });
}

} // namespace quorin
