#pragma once

#include "app/features/chat/data/chat_enums.h"
#include "app/features/chat/data/slack_message_block.h"
#include "app/features/chat/data/slack_message_parts.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// One Slack message with Slack's own keys. Timestamps (`ts`, `deletedTs`, `eventTs`,
// `threadTs`, `latestReply`) stay the exact texts Slack sent: they identify messages and
// carry microseconds, which a date-time would lose.
struct SlackMessageEntity {
    std::optional<QString> type;
    std::optional<QString> user;
    std::optional<QString> text;
    std::optional<QString> team;
    std::optional<QString> ts;
    std::optional<QString> channel;
    std::optional<SlackMessageEntitySubtype> subtype;
    std::optional<QString> deletedTs;
    std::optional<QString> eventTs;
    std::optional<QString> threadTs;
    std::optional<QString> latestReply;
    std::optional<qint64> replyCount;
    std::optional<qint64> replyUsersCount;
    std::optional<QStringList> replyUsers;
    std::optional<bool> isStarred;
    std::optional<bool> hidden;
    std::optional<bool> isLocked;
    std::optional<bool> subscribed;
    std::optional<QStringList> pinnedTo;
    std::optional<QList<SlackMessageAttachmentEntity>> attachments;
    std::optional<QJsonObject> edited;
    std::optional<QList<SlackMessageReactionEntity>> reactions;
    std::optional<QString> clientMsgId;
    std::optional<QString> parentUserId;
    std::optional<QList<SlackMessageFileEntity>> files;
    std::optional<QList<SlackMessageBlockEntity>> blocks;
    std::optional<QString> botId;
    std::optional<bool> isLocalTempMessage;
    std::optional<QString> link;

    bool operator==(const SlackMessageEntity &) const = default;
    QString toString() const;
};

size_t qHash(const SlackMessageEntity &message, size_t seed = 0) noexcept;

// Strict: a value of the wrong JSON kind or a subtype outside the table throws.
SlackMessageEntity slackMessageEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageEntityToJson(const SlackMessageEntity &message);

// A chat message. `pageToken`, `repliesSeenAt` and `countedReplyTs` belong to this
// program (the inbox search's next page; reply state kept by the chat logic) and never
// travel in JSON.
struct MessageEntity {
    SlackMessageEntity slackMessage;
    std::optional<QString> pageToken{};
    std::optional<QDateTime> repliesSeenAt{};
    std::optional<QStringList> countedReplyTs{};

    MessageEntityType type() const { return MessageEntityType::slack; }
    const std::optional<QString> &text() const { return slackMessage.text; }
    const std::optional<QString> &threadTs() const { return slackMessage.threadTs; }
    bool operator==(const MessageEntity &) const = default;
};

} // namespace quorin

// A message holds nothing that points into itself, so lists of thousands move by memory
// block when one is inserted or removed near the top.
Q_DECLARE_TYPEINFO(quorin::MessageEntity, Q_RELOCATABLE_TYPE);

namespace quorin {

// {"type": "slack", "_slackMessage": {...}}; any tag reads as the Slack case.
QJsonObject messageEntityToJson(const MessageEntity &message);
MessageEntity messageEntityFromJson(const QJsonObject &json);

} // namespace quorin
