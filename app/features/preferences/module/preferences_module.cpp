#include "app/features/preferences/module/preferences_module.h"

#include "app/core/flags/preference_window_flag.h"
#include "app/core/start_task.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "app/features/preferences/application/time_zone_entries.h"
#include "app/features/preferences/ui/preference_window.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/url_launcher.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorin {

namespace {

void installOpener(startup::AppStart &start)
{
    preferences::setPreferenceUrlLauncher(
        start.plugins.plugin<engine::UrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName)));
    const std::function<startup::AppContainer *()> current = start.currentContainer;
    const QPointer<QWidget> view = start.view;
    setPreferenceWindowOpener([current, view](const std::optional<QString> &page) {
        startup::AppContainer *container = current ? current() : nullptr;
        if (!container || container->isDisposed() || !view)
            return;
        std::optional<preferences::PreferenceScreenType> initial;
        if (page)
            initial = preferences::preferenceScreenFromName(*page);
        preferences::openPreferenceWindow(container->providers(), initial, view->window());
    });
    // The zone rules the time-zone picker lists are read once, off the first frame.
    QTimer::singleShot(0, start.owner, [] { preferences::loadTimeZoneDatabase(); });
}

} // namespace

startup::AppModule preferencesModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("preferences");
    module.plugins << QString::fromLatin1(engine::kUrlLauncherPluginName);
    module.onStart.push_back(installOpener);
    // The Integrations page loads the inbox again once a mail or chat account came or went.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
        state::ProviderContainer *providers = &container;
        hooks->reloadInbox = [providers]() -> QCoro::Task<> {
            if (providers->isDisposed())
                co_return;
            const std::shared_ptr<inbox::InboxListController> inbox = providers->notifier(inbox::inboxListControllerProvider);
            if (!inbox)
                co_return;
            auto loading = inbox->load();
            co_await loading;
        };
        return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
    });
    return module;
}

} // namespace quorin
