#include "app/features/auth/module/auth_module.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/auth_controller_links.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/feedback_store.h"
#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/module/focus_and_badge.h"
#include "app/features/auth/module/integration_account_access.h"
#include "app/features/auth/module/local_pref_integration_prefs.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/module/preference_hooks_of_auth.h"
#include "app/features/auth/module/platform_plugins.h"
#include "app/features/auth/module/slack_account_access_of_prefs.h"
#include "app/features/auth/module/slack_web_sign_in.h"
#include "engine/plugins/taskbar.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/notifications.h"
#include "engine/plugins/time_zone.h"
#include "engine/plugins/url_launcher.h"

#include <QObject>

namespace quorin {

namespace {

// Keeps a deep-link subscription alive for as long as its parent (the engine's view).
class LinkSubscriptionHolder : public QObject {
public:
    LinkSubscriptionHolder(engine::DeepLinks::Subscription subscription, QObject *parent)
        : QObject(parent), m_subscription(std::move(subscription))
    {
    }

private:
    engine::DeepLinks::Subscription m_subscription;
};

// The appearance part of the container's local preferences, followed live: none while
// the record loads; a record that could not be read at all counts as loaded and empty,
// so the window does not stay blank.
class StoredAppearanceOfPrefs final : public startup::AppearanceNotifier {
public:
    explicit StoredAppearanceOfPrefs(state::ProviderContainer &providers) : startup::AppearanceNotifier(std::nullopt)
    {
        m_subscription = providers.listen(localPrefControllerProvider,
                                          [this](const auto *, const auto &next) { setValue(appearanceOf(next)); });
        setValue(appearanceOf(providers.read(localPrefControllerProvider)));
    }

private:
    static std::optional<startup::StoredAppearance> appearanceOf(const state::AsyncValue<LocalPrefEntity> &prefs)
    {
        const LocalPrefEntity *record = prefs.valueOrNull();
        if (!record)
            return prefs.hasError() ? std::optional(startup::StoredAppearance{}) : std::nullopt;
        startup::StoredAppearance appearance;
        if (record->themeMode)
            appearance.themeMode = themeModeName(*record->themeMode);
        appearance.textScaler = record->textScaler;
        appearance.devicePixelRatio = record->devicePixelRatio;
        return appearance;
    }

    static QString themeModeName(ThemeMode mode)
    {
        switch (mode) {
        case ThemeMode::light: return QStringLiteral("light");
        case ThemeMode::dark: return QStringLiteral("dark");
        case ThemeMode::system: break;
        }
        return QStringLiteral("system");
    }

    state::ProviderSubscription m_subscription;
};

std::shared_ptr<startup::AppearanceNotifier> storedAppearance(startup::AppContainer &container)
{
    return std::make_shared<StoredAppearanceOfPrefs>(container.providers());
}

void startAccounts(startup::AppStart &start)
{
    // Automatic error reports go to the backend's feedback table once a shell exists.
    installErrorReports();

    std::function<startup::AppContainer *()> current = start.currentContainer;
    const auto currentClient = [current]() -> QPointer<backend::BackendClient> {
        startup::AppContainer *container = current ? current() : nullptr;
        return container ? backend::startedBackendClient(container->providers()) : nullptr;
    };
    integrations::setBackendClientSource(currentClient);
    // Usage reports read the device id and the signed-in user of the container on screen
    // at the moment they are made; with nobody signed in they go out without a user.
    AnalyticsSources analytics;
    analytics.deviceId = [current]() -> std::optional<QString> {
        startup::AppContainer *container = current ? current() : nullptr;
        if (!container || container->isDisposed())
            return std::nullopt;
        const auto deviceId = container->providers().readIfExists(backend::deviceIdProvider);
        if (!deviceId || !deviceId->valueOrNull())
            return std::nullopt;
        return *deviceId->valueOrNull();
    };
    analytics.sessionUserId = [currentClient]() -> std::optional<QString> {
        const QPointer<backend::BackendClient> client = currentClient();
        if (!client)
            return std::nullopt;
        const std::optional<backend::AuthSession> session = client->auth().currentSession();
        if (!session || session->user.id().isEmpty())
            return std::nullopt;
        return session->user.id();
    };
    setAnalyticsSources(std::move(analytics));
    // Renewed tokens and reconnection marks go into the account lists of the preferences.
    integrations::setIntegrationPrefs(std::make_shared<integrations::LocalPrefIntegrationPrefs>(
        [current]() -> LocalPrefController * {
            startup::AppContainer *container = current ? current() : nullptr;
            if (!container || container->isDisposed())
                return nullptr;
            return container->providers().notifier(localPrefControllerProvider).get();
        }));

    auto *links = start.plugins.plugin<engine::DeepLinks>(QString::fromLatin1(engine::kDeepLinksPluginName));
    if (!links)
        return;
    // The sign-in link (browser sign-in, sign-up confirmation) completes the pending
    // sign-in of the client on screen.
    new LinkSubscriptionHolder(listenForLoginCallbacks(*links, [currentClient] { return currentClient().data(); }),
                               start.owner);
    // Account authorisations wait for their own links on the same stream.
    integrations::setLinkListener(
        [links](integrations::LinkHandler handler) { return links->listen(std::move(handler)); });
}

} // namespace

startup::AppModule authModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("auth");
    module.plugins << QString::fromLatin1(engine::kDeepLinksPluginName) << QString::fromLatin1(engine::kTaskbarPluginName)
                   << QString::fromLatin1(engine::kUrlLauncherPluginName)
                   << QString::fromLatin1(engine::kNotificationsPluginName)
                   << QString::fromLatin1(engine::kTimeZonePluginName);
    // Every container keeps the signed-in user's controller and the local preferences
    // alive from its warm-up on.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(authControllerProvider, [](const UserEntity *, const UserEntity &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(localPrefControllerProvider, [](const auto *, const auto &) {});
    });
    // This device's notification row, its desktop notifications and its deletion at sign-out.
    module.warmUp.keptAlive.push_back(keepNotificationsAlive);
    // The settings window reads and writes these records through its hooks.
    module.warmUp.keptAlive.push_back(fillPreferenceHooksOfAuth);
    // Data sources of other features reach the connected accounts through the container.
    module.warmUp.started.push_back(integrations::handOverAccountAccess);
    module.warmUp.started.push_back(integrations::handOverSlackAccountAccess);
    module.onStart.push_back(startAccounts);
    module.onStart.push_back(startFocusAndBadge);
    module.onStart.push_back(startPlatformPlugins);
    module.onStart.push_back(startSlackWebSignIn);
    module.appearance = storedAppearance;
    return module;
}

} // namespace quorin
