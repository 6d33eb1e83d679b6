#include "app/features/chat/module/chat_sidebar_glue.h"

#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/chat/logic/chat_app_hooks.h"
#include "app/core/analytics/analytics.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/features/chat/ui/sidebar/sidebar_options.h"

namespace quorin {

chat_ui::SidebarOptions sidebarOptionsOf(const UserEntity &user)
{
    chat_ui::SidebarOptions options;
    options.hiddenIds = user.excludedChannelIds.value_or(QStringList());
    options.unreadChannelsOnly = user.showUnreadChannelsOnly.value_or(false);
    options.unreadDmsOnly = user.showUnreadDmsOnly.value_or(false);
    options.channelsByRecent = user.sortChannelType.value_or(SortChannelType::alphabetically) == SortChannelType::mostRecent;
    return options;
}

state::ProviderSubscription handSidebarOptionsToChat(state::ProviderContainer &container)
{
    const std::shared_ptr<ValueNotifier<chat_ui::SidebarOptions>> options = container.read(chat_ui::chatSidebarOptionsProvider);
    options->setValue(sidebarOptionsOf(container.read(authControllerProvider)));
    return container.listen(authControllerProvider,
                            [options](const UserEntity *, const UserEntity &next) { options->setValue(sidebarOptionsOf(next)); });
}

state::ProviderSubscription handChannelListTutorialToChat(state::ProviderContainer &container)
{
    const std::shared_ptr<chat_ui::ChannelListTutorial> tutorial = container.read(chat_ui::chatChannelListTutorialProvider);
    const auto pendingIn = [](const state::AsyncValue<LocalPrefEntity> &prefs) {
        const LocalPrefEntity *record = prefs.valueOrNull();
        return record && !record->isMessageIntegrationTutorialCompleted.value_or(false);
    };
    tutorial->pending.setValue(pendingIn(container.read(localPrefControllerProvider)));
    state::ProviderContainer *providers = &container;
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    tutorial->complete = [providers, lifetime] {
        if (!state::ProviderContainer::isLive(lifetime, *providers))
            return;
        // Stored for a signed-in user; signed out the record lives for the session.
        startTask(providers->notifier(localPrefControllerProvider)->update({.isMessageIntegrationTutorialCompleted = true}),
                  "completing the channel list tutorial");
    };
    return container.listen(localPrefControllerProvider, [tutorial, pendingIn](const auto *, const auto &next) {
        tutorial->pending.setValue(pendingIn(next));
    });
}

state::ProviderSubscription handAppHooksToChat(state::ProviderContainer &container)
{
    const std::shared_ptr<ChatAppHooks> hooks = container.read(chatAppHooksProvider);
    const auto idsIn = [](const state::AsyncValue<LocalPrefEntity> &prefs) {
        const LocalPrefEntity *record = prefs.valueOrNull();
        return record ? record->frequentlyUsedEmojiIds.value_or(QStringList()) : QStringList();
    };
    hooks->frequentEmojiIds.setValue(idsIn(container.read(localPrefControllerProvider)));
    state::ProviderContainer *providers = &container;
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    hooks->storeFrequentEmoji = [providers, lifetime](QStringList ids) {
        if (!state::ProviderContainer::isLive(lifetime, *providers))
            return;
        startTask(providers->notifier(localPrefControllerProvider)->update({.frequentlyUsedEmojiIds = std::move(ids)}),
                  "keeping the frequently used emoji");
    };
    hooks->storeNotificationPayload = [providers, lifetime](QMap<QString, QString> payload) {
        if (!state::ProviderContainer::isLive(lifetime, *providers))
            return;
        startTask(providers->notifier(localPrefControllerProvider)->update({.notificationPayload = std::move(payload)}),
                  "keeping the navigation request");
    };
    hooks->recordMessageUserAction = [providers, lifetime](QString teamId) {
        if (state::ProviderContainer::isLive(lifetime, *providers))
            recordMessageUserAction(*providers, teamId);
    };
    hooks->trackEvent = [](QString event) { startTask(trackEvent(std::move(event)), "usage event"); };
    return container.listen(localPrefControllerProvider, [hooks, idsIn](const auto *, const auto &next) {
        hooks->frequentEmojiIds.setValue(idsIn(next));
    });
}

} // namespace quorin
