#include "app/features/chat/module/chat_account_actions.h"

#include "app/core/start_task.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/preferences/application/preference_hooks.h"

#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcChatAccounts, "quorin.chat.accounts")

using preferences::PreferenceHooks;
using preferences::SettingsAccount;

std::shared_ptr<MessageChannelListController> existingList(state::ProviderContainer *providers)
{
    if (providers->isDisposed())
        return nullptr;
    try {
        return providers->notifierIfExists(messageChannelListControllerProvider);
    } catch (const std::exception &) {
        return nullptr;
    }
}

QCoro::Task<bool> connectAndList(state::ProviderContainer *providers, std::weak_ptr<const bool> lifetime,
                                 std::function<QCoro::Task<bool>(QString)> connect, QString provider)
{
    auto connecting = connect(provider);
    const bool connected = co_await connecting;
    if (!connected || lifetime.expired())
        co_return connected;
    if (const std::shared_ptr<MessageChannelListController> list = existingList(providers)) {
        auto loading = list->loadChannels();
        co_await loading;
    }
    co_return connected;
}

QCoro::Task<std::optional<QString>> disconnectAndUnlist(state::ProviderContainer *providers,
                                                        std::weak_ptr<const bool> lifetime,
                                                        std::function<QCoro::Task<std::optional<QString>>(SettingsAccount)> disconnect,
                                                        SettingsAccount account)
{
    auto disconnecting = disconnect(account);
    const std::optional<QString> failure = co_await disconnecting;
    if (failure || lifetime.expired() || account.teamId.isEmpty())
        co_return failure;
    if (const std::shared_ptr<MessageChannelListController> list = existingList(providers)) {
        if (list->mounted() && list->removeAccountConversations(account.teamId))
            qCDebug(lcChatAccounts) << "a disconnected workspace's conversations left the list";
    }
    co_return failure;
}

QList<preferences::SettingsChatWorkspace> workspacesOf(const MessageChannelListController &list)
{
    QList<preferences::SettingsChatWorkspace> workspaces;
    const ChannelsByTeam byTeam = list.channels();
    for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it) {
        preferences::SettingsChatWorkspace workspace;
        workspace.id = it.key();
        if (const std::optional<MessageTeamEntity> team = list.team(it.key())) {
            workspace.name = team->name();
            if (team->slackTeam.icon)
                workspace.iconUrl = team->slackTeam.icon->image_44.value_or(QString());
        }
        for (const MessageChannelEntity &conversation : *it) {
            if (workspace.meId.isEmpty())
                workspace.meId = conversation.meId;
            if (!conversation.slackChannel || !isChannelConversation(conversation))
                continue;
            workspace.channels.append({conversation.slackChannel->id.value_or(QString()), conversation.customName.value_or(QString())});
        }
        workspaces.append(workspace);
    }
    return workspaces;
}

} // namespace

state::ProviderSubscription handChatWorkspacesToSettings(state::ProviderContainer &container)
{
    const std::shared_ptr<PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
    state::ProviderContainer *providers = &container;
    hooks->chatWorkspaces = [providers]() -> QList<preferences::SettingsChatWorkspace> {
        const std::shared_ptr<MessageChannelListController> list = existingList(providers);
        return list && list->mounted() ? workspacesOf(*list) : QList<preferences::SettingsChatWorkspace>();
    };
    hooks->watchChatWorkspaces = [providers](std::function<void()> onChange) -> std::shared_ptr<void> {
        if (providers->isDisposed())
            return {};
        auto listening = std::make_shared<state::ProviderSubscription>(
            providers->listen(messageChannelListControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        return std::shared_ptr<void>(nullptr, [listening](void *) { listening->close(); });
    };
    return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
}

state::ProviderSubscription followChatListWithNotifications(state::ProviderContainer &container)
{
    const std::shared_ptr<ChatListFollowers> followers = container.read(chatListFollowersProvider);
    state::ProviderContainer *providers = &container;
    followers->notificationSettings = [providers](const MessageChannelListController &list) {
        if (providers->isDisposed())
            return;
        const std::shared_ptr<PreferenceHooks> hooks = providers->read(preferences::preferenceHooksProvider);
        if (hooks && hooks->syncChatNotifications)
            startTask(hooks->syncChatNotifications(workspacesOf(list)), "refreshing the chat notification settings");
    };
    return container.listen(chatListFollowersProvider, [](const auto *, const auto &) {});
}

state::ProviderSubscription followChatAccountActions(state::ProviderContainer &container)
{
    const std::shared_ptr<PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
    const PreferenceHooks::AccountActions stored = hooks->accountActions.value(QStringLiteral("chat"));
    if (stored.connect && stored.disconnect) {
        state::ProviderContainer *providers = &container;
        const std::weak_ptr<const bool> lifetime = container.lifetime();
        PreferenceHooks::AccountActions followed;
        followed.connect = [providers, lifetime, connect = stored.connect](QString provider) {
            return connectAndList(providers, lifetime, connect, std::move(provider));
        };
        followed.disconnect = [providers, lifetime, disconnect = stored.disconnect](SettingsAccount account) {
            return disconnectAndUnlist(providers, lifetime, disconnect, std::move(account));
        };
        hooks->accountActions.insert(QStringLiteral("chat"), followed);
    }
    return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
}

} // namespace quorin
