#include "app/features/auth/module/focus_and_badge.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/desktop/window_focus.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/taskbar.h"

#include <QGuiApplication>
#include <QTimer>

namespace quorin {

namespace {

// Starts the contact sync once for each sign-in, a start with a stored session included:
// as soon as the container on screen holds the real user and its preference record (the
// sync reads the connected accounts from there). The flag turning false (a sign-out) makes
// the next sign-in sync again. While the flag is set and the container is not there yet
// (it is being replaced after the sign-in, or its record still loads) it looks again
// every 100 ms.
class ContactSyncPerSignIn : public QObject {
public:
    ContactSyncPerSignIn(std::function<startup::AppContainer *()> current, std::function<void()> sync, QObject *parent)
        : QObject(parent), m_current(std::move(current)), m_sync(std::move(sync))
    {
        m_retry.setInterval(100);
        connect(&m_retry, &QTimer::timeout, this, [this] { tryStart(); });
        m_flag = signedInNotifier().listen([this] {
            if (!signedInNotifier().value())
                m_synced = false;
            tryStart();
        });
        tryStart();
    }

private:
    void tryStart()
    {
        if (m_synced || !signedInNotifier().value()) {
            m_retry.stop();
            return;
        }
        startup::AppContainer *container = m_current ? m_current() : nullptr;
        if (container && !container->isDisposed() && isRealUser(container->providers().read(authControllerProvider))
            && container->providers().read(localPrefControllerProvider).valueOrNull()) {
            m_synced = true;
            m_retry.stop();
            m_sync();
            return;
        }
        if (!m_retry.isActive())
            m_retry.start();
    }

    std::function<startup::AppContainer *()> m_current;
    std::function<void()> m_sync;
    QTimer m_retry;
    ValueNotifier<bool>::Subscription m_flag;
    bool m_synced = false;
};

} // namespace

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
    hooks.trackEvent = [](const QString &event) { startTask(trackEvent(event), "usage event"); };
    hooks.clearPendingNavigation = [] { pendingNavigationPayload().setValue(std::nullopt); };
    auto *handler = new desktop::WindowFocusHandler(std::move(hooks), start.owner);
    // The address completion's contacts, Google and Outlook side by side; a failure is
    // the next sign-in's or start's to repair.
    new ContactSyncPerSignIn(current, [] {
        startTask(integrations::syncGoogleContacts(), "syncing the Google contacts");
        startTask(integrations::syncOutlookContacts(), "syncing the Outlook contacts");
    }, start.owner);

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
