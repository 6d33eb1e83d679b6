#include "app/features/chat/ui/sidebar/sidebar_options.h"

namespace quorin::chat_ui {

const state::Provider<std::shared_ptr<ValueNotifier<SidebarOptions>>> chatSidebarOptionsProvider{
    QStringLiteral("chatSidebarOptionsProvider"),
    [](state::Ref &) { return std::make_shared<ValueNotifier<SidebarOptions>>(); }};

const state::Provider<std::shared_ptr<ChannelListTutorial>> chatChannelListTutorialProvider{
    QStringLiteral("chatChannelListTutorialProvider"), [](state::Ref &) { return std::make_shared<ChannelListTutorial>(); }};

} // namespace quorin::chat_ui
