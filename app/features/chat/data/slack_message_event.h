#pragma once

#include "app/features/chat/data/chat_enums.h"
#include "app/features/chat/data/slack_message_block.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_message_parts.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// One Slack event forwarded by the backend: a new, changed or deleted message, or a
// reaction added or removed.
struct SlackMessageEventEntity {
    std::optional<QString> token;
    std::optional<SlackMessageEventEntityType> type;
    std::optional<SlackMessageEntitySubtype> subtype;
    std::optional<QString> channel;
    std::optional<QString> user;
    std::optional<QString> team;
    std::optional<QString> text;
    std::optional<QString> ts;
    std::optional<QString> threadTs;
    std::optional<QString> eventTs;
    std::optional<QString> clientMsgId;
    std::optional<QString> parentUserId;
    std::optional<QString> channelType;
    std::optional<QString> reaction;
    std::optional<QString> itemUser;
    std::optional<bool> hidden;
    std::optional<QList<SlackMessageAttachmentEntity>> attachments;
    std::optional<QList<SlackMessageFileEntity>> files;
    // The message as it now is, as it was, and the reacted item.
    std::optional<QJsonObject> message;
    std::optional<QJsonObject> previousMessage;
    std::optional<QJsonObject> item;
    std::optional<QString> deletedTs;
    std::optional<QString> latestReply;
    std::optional<qint64> replyCount;
    std::optional<qint64> replyUsersCount;
    std::optional<QStringList> replyUsers;
    std::optional<bool> isStarred;
    std::optional<bool> isLocked;
    std::optional<bool> subscribed;
    std::optional<QStringList> pinnedTo;
    std::optional<QJsonObject> edited;
    std::optional<QList<SlackMessageReactionEntity>> reactions;
    std::optional<QList<SlackMessageBlockEntity>> blocks;
    std::optional<QString> botId;

    bool operator==(const SlackMessageEventEntity &) const = default;
    QString toString() const;
};

size_t qHash(const SlackMessageEventEntity &event, size_t seed = 0) noexcept;

SlackMessageEventEntity slackMessageEventEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageEventEntityToJson(const SlackMessageEventEntity &event);

struct MessageEventEntity {
    SlackMessageEventEntity slackMessageEvent;

    MessageEventEntityType type() const { return MessageEventEntityType::slack; }
    bool operator==(const MessageEventEntity &) const = default;
};

// {"messageEventType": "slack", "_slackMessageEvent": {...}}
QJsonObject messageEventEntityToJson(const MessageEventEntity &event);
// The backend's broadcast form {"messageEventType": ..., "_messageEvent": {...}}; any tag
// is the Slack case. Throws when "_messageEvent" is not an object or the event does not read.
MessageEventEntity parseSlackEventPayload(const QJsonObject &payload);

// What an event is about. Values read from the event's message, previous message and
// item must be texts (another kind throws TypeError).
std::optional<QString> eventTeamId(const MessageEventEntity &event);
std::optional<QString> eventChannelId(const MessageEventEntity &event);
std::optional<QString> eventMessageTs(const MessageEventEntity &event);
std::optional<QString> eventThreadTs(const MessageEventEntity &event);
std::optional<QString> eventInnerMessageTs(const MessageEventEntity &event);
std::optional<QString> eventMessageThreadTs(const MessageEventEntity &event);
std::optional<QString> eventUserId(const MessageEventEntity &event);
// The local date-time of the event's ts (reaction events have none).
std::optional<QDateTime> eventDateTime(const MessageEventEntity &event);

// The message an event carries (a changed message's new version), in `channel`.
// Throws when the conversation has no id or the message does not read.
MessageEntity eventToMessage(const MessageEventEntity &event, const MessageChannelEntity &channel);

} // namespace quorin
