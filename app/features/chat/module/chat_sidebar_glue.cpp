#include "app/features/chat/module/chat_sidebar_glue.h"

#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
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

} // namespace quorin
