#include "app/features/mail/module/mail_tab_glue.h"

#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/mail/ui/tab/mail_tab_prefs.h"

namespace quorin {

namespace {

// The local preferences as stored now; none while they load or once the container is gone.
std::optional<LocalPrefEntity> storedPrefs(state::ProviderContainer *container)
{
    if (container->isDisposed())
        return std::nullopt;
    const LocalPrefEntity *record = container->notifier(localPrefControllerProvider)->state().valueOrNull();
    return record ? std::optional<LocalPrefEntity>(*record) : std::nullopt;
}

void storePrefs(state::ProviderContainer *container, LocalPrefUpdate fields, const char *what)
{
    if (!container->isDisposed())
        startTask(container->notifier(localPrefControllerProvider)->update(std::move(fields)), what);
}

} // namespace

void fillMailTabPrefs(state::ProviderContainer &providers)
{
    const std::shared_ptr<mail_ui::MailTabPrefs> prefs = providers.read(mail_ui::mailTabPrefsProvider);
    state::ProviderContainer *container = &providers;
    prefs->sidebarWidth = [container] {
        const std::optional<LocalPrefEntity> record = storedPrefs(container);
        return record ? record->mailSidebarWidth : std::nullopt;
    };
    prefs->storeSidebarWidth = [container](double width) {
        storePrefs(container, {.mailSidebarWidth = width}, "storing the mail sidebar width");
    };
    prefs->listWidth = [container] {
        const std::optional<LocalPrefEntity> record = storedPrefs(container);
        return record ? record->mailListWidth : std::nullopt;
    };
    prefs->storeListWidth = [container](double width) {
        storePrefs(container, {.mailListWidth = width}, "storing the mail list width");
    };
    // The account colours are the signed-in user's (signed out: the sample user's).
    prefs->accountColors = [container] {
        QHash<QString, QString> colors;
        if (container->isDisposed())
            return colors;
        const QMap<QString, QString> stored = container->read(authControllerProvider).mailColors.value_or(QMap<QString, QString>{});
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            colors.insert(it.key(), it.value());
        return colors;
    };
    prefs->listenAccountColors = [container](std::function<void()> changed) -> std::shared_ptr<void> {
        if (container->isDisposed())
            return nullptr;
        return std::make_shared<state::ProviderSubscription>(
            container->listen(authControllerProvider, [changed](const UserEntity *before, const UserEntity &after) {
                if (!before || before->mailColors != after.mailColors)
                    changed();
            }));
    };
}

} // namespace quorin
