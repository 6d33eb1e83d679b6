#include "app/features/chat/module/chat_sidebar_glue.h"

#include "app/features/auth/application/auth_controller.h"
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

} // namespace quorin
