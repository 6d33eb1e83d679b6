#pragma once

#include "app/core/integrations/message_team_entity.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

// One page of a conversation, a thread or the inbox search, with what the next one needs.
struct MessageFetchResultEntity {
    QList<MessageEntity> messages;
    bool hasMore = false;
    std::optional<MessageChannelEntity> channel{};
    // Slack's cursor for history and replies; the next page number for the search.
    std::optional<QString> nextCursor{};
    // Newer messages remain after a page loaded around a message.
    std::optional<bool> hasRecent{};
    std::optional<bool> isRateLimited{};
    std::optional<QMap<QString, std::optional<QString>>> nextPageTokens{};

    bool operator==(const MessageFetchResultEntity &) const = default;
    QString toString() const;
};

size_t qHash(const MessageFetchResultEntity &page, size_t seed = 0) noexcept;

// "messages" (each a message union) and "has_more" are required.
MessageFetchResultEntity messageFetchResultEntityFromJson(const QJsonObject &json);
QJsonObject messageFetchResultEntityToJson(const MessageFetchResultEntity &page);

// Everything loaded for one workspace. Rebuilt from the local store it has no members,
// groups or emoji, and `me` holds only the member id.
struct MessageTeamDataEntity {
    QList<MessageChannelEntity> channels;
    std::optional<QList<MessageMemberEntity>> members{};
    std::optional<QList<MessageGroupEntity>> groups{};
    std::optional<QList<MessageEmojiEntity>> emojis{};
    MessageMemberEntity me;
    MessageTeamEntity team;
};

// A row of "message_channel_last": when a conversation's newest message was posted.
struct MessageChannelLastEntity {
    QString id;
    QString channelId;
    QString teamId;
    QDateTime lastMessageCreatedAt;

    bool operator==(const MessageChannelLastEntity &) const = default;
};

// A row of "message_unread": up to when a user has read a conversation.
struct MessageUnreadEntity {
    QString id;
    QString channelId;
    QString teamId;
    QString userId;
    QDateTime lastMessageUserReadAt;
    // The same moment as the Slack ts it was written from, when it was: the row then
    // carries its microseconds.
    std::optional<QString> lastMessageUserReadTs{};

    bool operator==(const MessageUnreadEntity &) const = default;
};

// Times are read with their offset into local time and written in UTC with "Z".
MessageChannelLastEntity messageChannelLastEntityFromJson(const QJsonObject &json);
QJsonObject messageChannelLastEntityToJson(const MessageChannelLastEntity &row);
MessageUnreadEntity messageUnreadEntityFromJson(const QJsonObject &json);
QJsonObject messageUnreadEntityToJson(const MessageUnreadEntity &row);
// The row id of a user's read time: user, workspace and conversation ids, no separator.
QString messageUnreadRowId(const QString &userId, const QString &teamId, const QString &channelId);

// The unsent composer content of a conversation or thread.
struct ChatDraftEntity {
    QString id;
    QString teamId;
    QString channelId;
    // The thread parent's ts; none for the conversation itself.
    std::optional<QString> threadId{};
    // HTML; empty once the message was sent.
    QString content;
    // The ts of the message being edited.
    std::optional<QString> editingMessageId{};

    bool operator==(const ChatDraftEntity &) const = default;
    QString toString() const;
};

size_t qHash(const ChatDraftEntity &draft, size_t seed = 0) noexcept;

// "T1-C1-1726023600.123400", or "T1-C1-null" for a conversation's own draft.
QString chatDraftId(const QString &teamId, const QString &channelId, const std::optional<QString> &threadId);
// A draft with its id built from its keys.
ChatDraftEntity newChatDraft(const QString &teamId, const QString &channelId, const std::optional<QString> &threadId,
                             const QString &content, const std::optional<QString> &editingMessageId);
QJsonObject chatDraftEntityToJson(const ChatDraftEntity &draft);

} // namespace quorin
