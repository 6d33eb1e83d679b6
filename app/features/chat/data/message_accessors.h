#pragma once

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// ---- members ------------------------------------------------------------------------

// The profile's display name, else its real name (each only when not empty), else the
// member's user name.
std::optional<QString> memberDisplayName(const MessageMemberEntity &member);

// ---- messages -----------------------------------------------------------------------

// The message's ts in microseconds since the epoch; none without a ts. Throws FormatError
// for a ts that is not a number.
std::optional<qint64> messageMicros(const MessageEntity &message);
// The message's local date-time (to the millisecond). While no real user is signed in
// the sample conversations are moved by one fixed offset so that they sit around now.
std::optional<QDateTime> messageDateTime(const MessageEntity &message);
// The instant of messageDateTime, in milliseconds since the epoch (no local time made).
std::optional<qint64> messageMSecs(const MessageEntity &message);
std::optional<QDateTime> createdAtMillis(const MessageEntity &message);
// The moment the sample conversations are written against: 2025-09-11 03:00 UTC. Their ts
// are moments, so the reference is one as well, the same in every zone.
QDateTime chatSampleReferenceTime();
// The fixed shift of the sample conversations' times while nobody is signed in: from the
// reference moment to the first use.
qint64 chatSampleDateOffsetMs();
// Tests pin the shift; none returns to the one fixed at the first use.
void setChatSampleDateOffsetForTesting(std::optional<qint64> offsetMs);
// The ts of a message written now. While nobody is signed in the sample's times are shown
// moved by chatSampleDateOffsetMs, so a message written into it is stamped that much
// earlier and shows at today.
QString currentMessageTs();

QList<MessageReactionEntity> messageReactions(const MessageEntity &message);
QStringList messageReplyUsers(const MessageEntity &message);
QList<MessageBlockEntity> messageBlocks(const MessageEntity &message);
QList<MessageFileEntity> messageFiles(const MessageEntity &message);
QList<MessageFileEntity> imageFiles(const MessageEntity &message);
QList<MessageFileEntity> videoFiles(const MessageEntity &message);
QList<MessageFileEntity> audioFiles(const MessageEntity &message);
QList<MessageFileEntity> otherFiles(const MessageEntity &message);

// What copyMessageWith replaces; an unset value keeps the message's own.
struct MessageCopy {
    std::optional<qint64> replyCount{};
    std::optional<QString> latestReply{};
    std::optional<qint64> replyUsersCount{};
    std::optional<QStringList> replyUsers{};
    std::optional<QList<MessageReactionEntity>> reactions{};
    std::optional<QDateTime> repliesSeenAt{};
    std::optional<QStringList> countedReplyTs{};
};

// A copy with new reply and reaction state. The ts stays the exact text the message was
// received with (it is the message's identity in its conversation); an absent reply count
// becomes 0 and absent reply users and reactions become empty lists.
MessageEntity copyMessageWith(const MessageEntity &message, const MessageCopy &changes);

MessageReactionEntity newReaction(const QString &name, qint64 count, const QStringList &users);

// ---- blocks -------------------------------------------------------------------------

std::optional<MessageBlockEntityType> blockType(const MessageBlockEntity &block);
// None for lists, quotes and preformatted parts, and for an element without a type.
std::optional<MessageBlockRichTextElementEntityType> elementType(const MessageRichTextElementEntity &element);

// ---- files --------------------------------------------------------------------------

// The file's filetype; none when absent or empty.
std::optional<QString> fileType(const MessageFileEntity &file);
bool isImageFile(const MessageFileEntity &file);
bool isVideoFile(const MessageFileEntity &file);
bool isAudioFile(const MessageFileEntity &file);

// ---- conversations ------------------------------------------------------------------

// The read mark: Slack's seconds with microseconds, or the millisecond scale that
// withReadState writes (told apart by the year it would give). Throws FormatError for a
// mark that is not a number.
std::optional<QDateTime> channelLastReadAt(const MessageChannelEntity &channel);

// What withReadState replaces; an unset value keeps the conversation's own.
struct ChannelReadState {
    std::optional<QDateTime> lastUpdated{};
    std::optional<QDateTime> lastRead{};
    std::optional<qint64> unreadCount{};
};

// A copy with new read state: the read mark is written as milliseconds divided by a
// million, both unread counts take the given count (else the old display count, else 0).
// Throws StateError for a union without its conversation.
MessageChannelEntity withReadState(const MessageChannelEntity &channel, const ChannelReadState &changes);

bool channelHasUnread(const MessageChannelEntity &channel);
std::optional<QString> channelName(const MessageChannelEntity &channel);
// Not a direct or group direct message.
bool isChannelConversation(const MessageChannelEntity &channel);
bool isJoinedConversation(const MessageChannelEntity &channel);
bool isDeactivatedDm(const MessageChannelEntity &channel);

} // namespace quorin
