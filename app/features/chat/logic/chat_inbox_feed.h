#pragma once

// What the unified inbox reads of a Slack message: its plain text, whether it mentions
// the user, and the members, user groups and emoji it refers to.

#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_pages.h"

#include <QStringList>

namespace quorin {

// The message's text with mentions resolved and HTML entities decoded.
QString chatMessageInboxTitle(const MessageEntity &message, const MessageChannelEntity &conversation,
                              const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache);
bool chatMessageMentions(const MessageEntity &message, const ChatWorkspaceCache &cache, const QString &memberId);

struct ChatReferences {
    QStringList userIds;
    QStringList groupIds;
    QStringList emojiNames;
};
ChatReferences chatMessageReferences(const MessageEntity &message);

} // namespace quorin

#include "app/core/result.h"
#include "app/core/state/provider.h"

#include <QDateTime>

#include <qcoro/qcorotask.h>

namespace quorin {

// The conversations of every connected workspace as the local cache holds them (signed
// out: the sample workspace's); none when they cannot be read.
QCoro::Task<QList<MessageChannelEntity>> inboxConversations(state::ProviderContainer &container, QString userId);

// One inbox page of chat messages: a day (from `after` to `before`) or a search, with the
// workspaces' inbox filters. Signed out, the sample workspace's messages that qualify by
// the same filters (direct messages from others, channel messages that mention the user).
struct ChatInboxRequest {
    QList<MessageChannelEntity> conversations;
    std::optional<QDateTime> after;
    std::optional<QDateTime> before;
    QString searchText;
    std::optional<QMap<QString, QString>> pageTokens;
    QMap<QString, QString> channelFilters; // team id + account e-mail → "none", "mentions", "all"
    QMap<QString, QString> dmFilters;
    bool sample = false;
};
QCoro::Task<Result<MessageFetchResultEntity>> fetchInboxChatPage(state::ProviderContainer &container,
                                                                 ChatInboxRequest request);

// Makes the members, user groups and emoji the messages refer to known to the
// container's cache: first from the local store, then from Slack.
QCoro::Task<> loadInboxChatReferences(state::ProviderContainer &container, QList<MessageChannelEntity> conversations,
                                      QList<MessageEntity> messages, bool realUser);

} // namespace quorin
