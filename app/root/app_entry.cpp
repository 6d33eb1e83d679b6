#include "app/root/app_entry.h"

#include "app/core/asset_bundle.h"
#include "app/root/app_root.h"
#include "app/root/splash_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/engine_context.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"

#include <QCryptographicHash>
#include <QLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <memory>

Q_LOGGING_CATEGORY(lcLinks, "quorin.app.links", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModules, "quorin.app.modules", QtInfoMsg)

namespace quorin::root {

namespace {

// Keeps a subscription alive for as long as the engine's view exists.
class LinkTrace : public QObject {
public:
    LinkTrace(engine::DeepLinks &links, QObject *parent) : QObject(parent)
    {
        // Links can carry one-time authorisation codes: the trace names them by digest.
        m_subscription = links.listen([](const QString &link) {
            qCDebug(lcLinks, "incoming link sha256:%s",
                    QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex().constData());
        });
    }

private:
    engine::DeepLinks::Subscription m_subscription;
};

} // namespace

int startApp(engine::EngineContext &context, std::vector<startup::AppModule> modules)
{
    AssetBundle::instance().setRoot(context.project().dataDir);
    QWidget *view = context.view();
    engine::PluginRegistrar &plugins = context.registrar();
    if (auto *links = plugins.plugin<engine::DeepLinks>(QString::fromLatin1(engine::kDeepLinksPluginName)))
        new LinkTrace(*links, view);

    // The gate owns the container on screen; the hooks reach it through this accessor,
    // which answers none until the gate exists and after it has gone.
    auto gate = std::make_shared<QPointer<SplashGate>>();
    startup::AppStart start{plugins, view, view, [gate]() -> startup::AppContainer * {
                                SplashGate *current = gate->data();
                                startup::AppContainer *container = current ? current->currentContainer() : nullptr;
                                return container && !container->isDisposed() ? container : nullptr;
                            }};
    for (const startup::AppModule &module : modules) {
        for (const QString &name : module.plugins) {
            if (!plugins.plugin<engine::Plugin>(name))
                qCInfo(lcModules, "module %s runs without the plug-in %s", qPrintable(module.name), qPrintable(name));
        }
        for (const auto &hook : module.onStart)
            hook(start);
    }

    ui::startDesignSystem(AssetBundle::instance().filePath(QStringLiteral("assets/fonts")));
    // The root host keeps dialogs and overlays above everything, the splash included.
    auto *host = new ui::RootHost(view);
    ui::installRootHost(host);
    SplashGate *root = createAppRoot(modules, host);
    *gate = root;
    host->pushPage(root, QStringLiteral("root"));
    if (QLayout *layout = view->layout())
        layout->addWidget(host);
    return 0;
}

} // namespace quorin::root
