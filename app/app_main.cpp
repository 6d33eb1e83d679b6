#include "app/core/app_root/app_root.h"
#include "app/core/asset_bundle.h"
#include "app/core/http_client_factory.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/window/window_placement.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/auth_controller_links.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/feedback_store.h"
#include "app/features/auth/integrations/authorization_flow.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/local_pref_integration_prefs.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/engine_context.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/window_frame.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcLinks, "quorin.app.links", QtInfoMsg)

namespace {

// Keeps a subscription alive for as long as the engine's view exists.
class LinkTrace : public QObject {
public:
    LinkTrace(quorin::engine::DeepLinks &links, QObject *parent) : QObject(parent)
    {
        // Links can carry one-time authorisation codes: the trace names them by digest.
        m_subscription = links.listen([](const QString &link) {
            qCDebug(lcLinks, "incoming link sha256:%s",
                    QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex().constData());
        });
    }

private:
    quorin::engine::DeepLinks::Subscription m_subscription;
};

// The sign-in link (browser sign-in, sign-up confirmation) completes the pending sign-in
// for as long as the engine's view exists.
class LoginCallbacks : public QObject {
public:
    LoginCallbacks(quorin::engine::DeepLinks &links, QObject *parent)
        : QObject(parent), m_subscription(quorin::listenForLoginCallbacks(links))
    {
    }

private:
    quorin::engine::DeepLinks::Subscription m_subscription;
};

// Sign-out and account deletion reset the device-local preferences first.
QCoro::Task<> resetLocalPreferences(quorin::state::ProviderContainer &container)
{
    const auto controller = container.notifier(quorin::localPrefControllerProvider);
    auto reset = controller->reset();
    co_await reset;
}

// The container of the signed-in state on screen: each container records itself when
// it is warmed up and forgets itself when disposed (the old one goes after the new one).
quorin::state::ProviderContainer *g_currentContainer = nullptr;
const quorin::state::Provider<int> currentContainerTracker{
    QStringLiteral("currentContainerTracker"), [](quorin::state::Ref &ref) {
        quorin::state::ProviderContainer *container = &ref.container();
        g_currentContainer = container;
        ref.onDispose([container] {
            if (g_currentContainer == container)
                g_currentContainer = nullptr;
        });
        return 0;
    }};

quorin::LocalPrefController *currentLocalPrefController()
{
    if (!g_currentContainer || g_currentContainer->isDisposed())
        return nullptr;
    return g_currentContainer->notifier(quorin::localPrefControllerProvider).get();
}

// Until the main window shell exists, the signed-out route is its plain page with the
// sign-in dialog opened over it, as the shell would open it.
void setUpSignedOutRoute(quorin::startup::AppRouter &router, quorin::startup::AppContainer &container)
{
    const QString path = QStringLiteral("/auth");
    router.setPageBuilder(path, [path, providers = &container.providers()](QWidget *parent) {
        QWidget *page = quorin::startup::makeRoutePlaceholder(path, QStringLiteral("auth"), parent);
        QTimer::singleShot(0, page, [providers] {
            if (!providers->isDisposed())
                quorin::showSignInDialog(*providers);
        });
        return page;
    });
}

} // namespace

// The application's entry point, called by the program once its window and engine view
// exist. The arguments are not used here; later links arrive on the deep-link stream.
// The root (the splash gate over the start-up sequence) is built into the view; the
// entry returns without waiting for the start.
extern "C" __attribute__((visibility("default"))) int quorin_app_main(quorin::engine::EngineContext *context)
{
    using namespace quorin::engine;
    quorin::AssetBundle::instance().setRoot(context->project().dataDir);

    QWidget *view = context->view();
    PluginRegistrar &plugins = context->registrar();
    if (auto *links = plugins.plugin<DeepLinks>(QString::fromLatin1(kDeepLinksPluginName))) {
        new LinkTrace(*links, view);
        new LoginCallbacks(*links, view);
        // Account authorisations wait for their own links on the same stream.
        quorin::integrations::setLinkListener(
            [links](quorin::integrations::LinkHandler handler) { return links->listen(std::move(handler)); });
    }

    quorin::SharedPreferences &store = quorin::SharedPreferences::instance();
    // Without a window layer (another platform) the app runs unplaced.
    if (auto *frame = plugins.plugin<WindowFrame>(QString::fromLatin1(kWindowFramePluginName))) {
        frame->whenReady([&store, frame, guard = QPointer<QWidget>(view)] {
            if (guard)
                quorin::window::setUpMainWindow(store, *frame, guard);
        });
    }

    // Automatic error reports go to the backend's feedback table once a shell exists.
    quorin::installErrorReports();
    // Every container keeps the signed-in user's controller alive from its warm-up on.
    quorin::addAuthControllerToWarmUp();
    quorin::startup::warmUpPlan().keptAlive.push_back([](quorin::state::ProviderContainer &container) {
        return container.listen(quorin::localPrefControllerProvider, [](const auto *, const auto &) {});
    });
    quorin::setLocalPrefReset(resetLocalPreferences);
    quorin::startup::warmUpPlan().keptAlive.push_back([](quorin::state::ProviderContainer &container) {
        return container.listen(currentContainerTracker, [](const int *, const int &) {});
    });
    // Renewed tokens and reconnection marks go into the account lists of the preferences.
    quorin::integrations::setIntegrationPrefs(
        std::make_shared<quorin::integrations::LocalPrefIntegrationPrefs>(currentLocalPrefController));
    quorin::app_root::appServices().setUpRoutes = setUpSignedOutRoute;
    quorin::ui::startDesignSystem(quorin::AssetBundle::instance().filePath(QStringLiteral("assets/fonts")));
    // The root host keeps dialogs and overlays above everything, the splash included.
    auto *root = new quorin::ui::RootHost(view);
    quorin::ui::installRootHost(root);
    root->pushPage(quorin::app_root::createAppRoot(root), QStringLiteral("root"));
    if (QLayout *layout = view->layout())
        layout->addWidget(root);
    return 0;
}
