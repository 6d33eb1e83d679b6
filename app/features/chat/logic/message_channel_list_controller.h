#pragma once

#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/chat/data/message_pages.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

class MessageRepository;
class ChatWorkspaceCache;

// Conversations by workspace id, each workspace's in the order the data layer gave them.
using ChannelsByTeam = QMap<QString, QList<MessageChannelEntity>>;

// Load progress of the conversation list: loading is true while a load's remote step
// runs; loaded is none while it is pending, then its outcome.
ValueNotifier<std::optional<bool>> &channelListLoadingNotifier();
ValueNotifier<std::optional<bool>> &channelListLoadedNotifier();

// The conversations of every connected workspace (signed out: of the sample workspace),
// first from the local store, then from the service. The members, groups and emoji that
// come with them go into the container's workspace cache, which the screens read.
class MessageChannelListController : public state::Notifier<state::AsyncValue<ChannelsByTeam>> {
public:
    state::AsyncValue<ChannelsByTeam> build() override;

    ChannelsByTeam channels() const;
    // Every conversation of every workspace, flattened in order.
    QList<MessageChannelEntity> allConversations() const;
    std::optional<MessageChannelEntity> findChannel(const QString &channelId) const;
    // The workspace's name; empty when it is not known.
    QString teamName(const QString &teamId) const;
    // The workspace as Slack describes it; none when it is not known.
    std::optional<MessageTeamEntity> team(const QString &teamId) const;

    QCoro::Task<std::optional<ChannelsByTeam>> loadChannels();
    // The user has read the conversation up to `readTs` (the exact ts of the newest message
    // seen): the list shows it read at once; the backend and the service are told
    // kReadMarkDelay later, once per conversation for the reads made meanwhile. A cursor
    // never moves back. Ends when the mark was sent or replaced by a later one.
    QCoro::Task<> setReadCursor(QString channelId, QString readTs);
    static constexpr std::chrono::milliseconds kReadMarkDelay{1000};
    // A message of someone else (its exact ts `ts`) arrived in a conversation the user is
    // not reading: the conversation is marked unread when the message is newer than its
    // read cursor and than the latest message it knows. The mark is one, not a running
    // count: Slack tells the real count when the list loads again.
    void bumpUnread(const QString &channelId, const QString &ts);
    // Another device of the user read the conversation up to `readTs`: the cursor moves
    // there and the conversation stays unread only when `unread` (a later message is
    // known). Nothing is told to the backend or to Slack.
    void applyRemoteReadCursor(const QString &channelId, const QString &readTs, bool unread);

    // A workspace was disconnected: its conversations leave the list at once. Signed
    // out nothing changes (none). Gives the map that remains.
    std::optional<ChannelsByTeam> removeAccountConversations(const QString &teamId);

private:
    void merge(const QMap<QString, MessageTeamDataEntity> &teams);
    // The membership rows of the merged workspaces and the followers of the list.
    void afterMerge(const QMap<QString, MessageTeamDataEntity> &teams);
    std::shared_ptr<MessageRepository> m_repository;
    std::shared_ptr<ChatWorkspaceCache> m_cache;
    QMap<QString, QString> m_teamNames;
    QMap<QString, MessageTeamEntity> m_teams;
    bool m_isRealUser = false;
    // Per conversation, the number of the newest read mark waiting to be sent.
    QHash<QString, quint64> m_pendingMarks;
};

// "messageChannelListControllerProvider"
extern const state::NotifierProvider<MessageChannelListController> messageChannelListControllerProvider;

// What follows the conversation list outside the chat feature, filled by the chat module:
// after each load, merge or removal of a workspace (not after a change of read state
// alone), with the list as it now stands.
struct ChatListFollowers {
    // The device's Slack notification settings, made from the listed workspaces.
    std::function<void(const MessageChannelListController &list)> notificationSettings;
};

// "chatListFollowersProvider"
extern const state::Provider<std::shared_ptr<ChatListFollowers>> chatListFollowersProvider;

// Conversations a person is in: a direct message (its user not deleted), or a channel
// joined and not archived.
bool isActiveConversation(const MessageChannelEntity &channel);

} // namespace quorin
