#include "app/features/chat/data/message_accessors.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/slack_ts.h"

#include <QTimeZone>

#include <array>

namespace quorin {

namespace {

QDateTime shiftedForDemo(const QDateTime &time)
{
    if (signedInNotifier().value())
        return time;
    return time.addMSecs(chatSampleDateOffsetMs());
}

// Duplicates as the lists have always had them; they change nothing.
constexpr std::array kImageExtensions{"apng", "png", "avif", "gif", "jpg", "jpeg", "jfif",
                                      "pjpeg", "pjp", "svg", "webp", "bmp", "ico", "cur"};
constexpr std::array kVideoExtensions{"webm", "mkv", "flv", "vob", "ogv", "ogg", "rrc", "gifv", "mng", "mov",
                                      "avi", "qt", "wmv", "yuv", "rm", "asf", "amv", "mp4", "m4p", "m4v",
                                      "mpg", "mp2", "mpeg", "mpe", "mpv", "m4v", "svi", "3gp", "3g2", "mxf",
                                      "roq", "nsv", "flv", "f4v", "f4p", "f4a", "f4b", "mod"};
constexpr std::array kAudioExtensions{"wav", "bwf", "raw", "aiff", "flac", "m4a", "pac", "tta", "wv", "ast",
                                      "aac", "mp3", "amr", "s3m", "3gp", "act", "au", "dct", "dss", "gsm",
                                      "m4p", "mmf", "mpc", "ogg", "oga", "opus", "ra", "sln", "vox"};

template <std::size_t N>
bool isFileOfKind(const MessageFileEntity &file, const char *word, const std::array<const char *, N> &extensions)
{
    const SlackMessageFileEntity &slack = file.slackMessageFile;
    const std::optional<QString> name =
        slack.name && slack.name->contains(QLatin1Char('.')) ? slack.name : slack.urlPrivate;
    if (slack.mimetype && !slack.mimetype->isEmpty())
        return slack.mimetype->contains(QLatin1String(word));
    const std::optional<QString> type = fileType(file);
    const QString lowerType = type ? type->toLower() : QString();
    const QString lowerName = name ? name->toLower() : QString();
    for (const char *extension : extensions) {
        if (type && lowerType.contains(QLatin1String(extension)))
            return true;
        if (name && lowerName.contains(QLatin1Char('.') + QLatin1String(extension)))
            return true;
    }
    return false;
}

} // namespace

namespace {
std::optional<qint64> &pinnedSampleOffsetMs()
{
    static std::optional<qint64> offset;
    return offset;
}
} // namespace

QDateTime chatSampleReferenceTime()
{
    return QDateTime(QDate(2025, 9, 11), QTime(3, 0), QTimeZone::utc());
}

// Fixed at its first use while nobody is signed in, then kept for the run.
qint64 chatSampleDateOffsetMs()
{
    if (pinnedSampleOffsetMs())
        return *pinnedSampleOffsetMs();
    static const qint64 offset = chatSampleReferenceTime().msecsTo(QDateTime::currentDateTime());
    return offset;
}

void setChatSampleDateOffsetForTesting(std::optional<qint64> offsetMs)
{
    pinnedSampleOffsetMs() = offsetMs;
}

QString currentMessageTs()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return slackTsFromMicros((signedInNotifier().value() ? now : now - chatSampleDateOffsetMs()) * 1000);
}

std::optional<QString> memberDisplayName(const MessageMemberEntity &member)
{
    const SlackMessageMemberEntity &slack = member.slackMember;
    if (slack.profile) {
        if (slack.profile->displayName && !slack.profile->displayName->isEmpty())
            return slack.profile->displayName;
        if (slack.profile->realName && !slack.profile->realName->isEmpty())
            return slack.profile->realName;
    }
    return slack.name;
}

std::optional<qint64> messageMicros(const MessageEntity &message)
{
    if (!message.slackMessage.ts)
        return std::nullopt;
    return slackTsMicros(*message.slackMessage.ts);
}

std::optional<QDateTime> messageDateTime(const MessageEntity &message)
{
    const std::optional<qint64> micros = messageMicros(message);
    if (!micros)
        return std::nullopt;
    return shiftedForDemo(localDateTimeAtMicros(*micros));
}

std::optional<qint64> messageMSecs(const MessageEntity &message)
{
    const std::optional<qint64> micros = messageMicros(message);
    if (!micros)
        return std::nullopt;
    // Rounded down, as localDateTimeAtMicros does.
    const qint64 msecs = *micros >= 0 ? *micros / 1000 : -((-*micros + 999) / 1000);
    return signedInNotifier().value() ? msecs : msecs + chatSampleDateOffsetMs();
}

std::optional<QDateTime> createdAtMillis(const MessageEntity &message)
{
    // Qt's date-times keep milliseconds, so both readings are the same instant.
    return messageDateTime(message);
}

QList<MessageReactionEntity> messageReactions(const MessageEntity &message)
{
    QList<MessageReactionEntity> reactions;
    if (const auto &list = message.slackMessage.reactions) {
        reactions.reserve(list->size());
        for (const SlackMessageReactionEntity &reaction : *list)
            reactions.append(MessageReactionEntity{reaction});
    }
    return reactions;
}

QStringList messageReplyUsers(const MessageEntity &message)
{
    return message.slackMessage.replyUsers.value_or(QStringList());
}

QList<MessageBlockEntity> messageBlocks(const MessageEntity &message)
{
    QList<MessageBlockEntity> blocks;
    if (const auto &list = message.slackMessage.blocks) {
        blocks.reserve(list->size());
        for (const SlackMessageBlockEntity &block : *list)
            blocks.append(MessageBlockEntity{block});
    }
    return blocks;
}

QList<MessageFileEntity> messageFiles(const MessageEntity &message)
{
    QList<MessageFileEntity> files;
    if (const auto &list = message.slackMessage.files) {
        files.reserve(list->size());
        for (const SlackMessageFileEntity &file : *list)
            files.append(MessageFileEntity{file});
    }
    return files;
}

QList<MessageFileEntity> imageFiles(const MessageEntity &message)
{
    QList<MessageFileEntity> files = messageFiles(message);
    files.removeIf([](const MessageFileEntity &file) { return !isImageFile(file); });
    return files;
}

QList<MessageFileEntity> videoFiles(const MessageEntity &message)
{
    QList<MessageFileEntity> files = messageFiles(message);
    files.removeIf([](const MessageFileEntity &file) { return !isVideoFile(file); });
    return files;
}

QList<MessageFileEntity> audioFiles(const MessageEntity &message)
{
    QList<MessageFileEntity> files = messageFiles(message);
    files.removeIf([](const MessageFileEntity &file) { return !isAudioFile(file); });
    return files;
}

QList<MessageFileEntity> otherFiles(const MessageEntity &message)
{
    QList<MessageFileEntity> files = messageFiles(message);
    files.removeIf([](const MessageFileEntity &file) {
        return isImageFile(file) || isVideoFile(file) || isAudioFile(file);
    });
    return files;
}

MessageEntity copyMessageWith(const MessageEntity &message, const MessageCopy &changes)
{
    const SlackMessageEntity &source = message.slackMessage;
    if (!source.ts)
        throw FormatError(QStringLiteral("a message without a ts cannot be copied"));
    // The ts must read as a number, as for every message that is shown.
    (void)slackTsMicros(*source.ts);

    MessageEntity copy = message;
    SlackMessageEntity &slack = copy.slackMessage;
    slack.replyCount = changes.replyCount.value_or(source.replyCount.value_or(0));
    if (changes.latestReply)
        slack.latestReply = changes.latestReply;
    if (changes.replyUsersCount)
        slack.replyUsersCount = changes.replyUsersCount;
    slack.replyUsers = changes.replyUsers ? *changes.replyUsers : messageReplyUsers(message);
    QList<SlackMessageReactionEntity> reactions;
    for (const MessageReactionEntity &reaction : changes.reactions ? *changes.reactions : messageReactions(message))
        reactions.append(reaction.slackMessageReaction);
    slack.reactions = reactions;
    if (changes.repliesSeenAt)
        copy.repliesSeenAt = changes.repliesSeenAt;
    if (changes.countedReplyTs)
        copy.countedReplyTs = changes.countedReplyTs;
    return copy;
}

MessageReactionEntity newReaction(const QString &name, qint64 count, const QStringList &users)
{
    return MessageReactionEntity{SlackMessageReactionEntity{name, count, users}};
}

std::optional<MessageBlockEntityType> blockType(const MessageBlockEntity &block)
{
    const auto &type = block.slackMessageBlock.type;
    if (!type)
        return std::nullopt;
    // The two enumerations list the same kinds in the same order.
    static_assert(EnumNames<MessageBlockEntityType>::names.size() == EnumNames<SlackMessageBlockEntityType>::names.size());
    return static_cast<MessageBlockEntityType>(*type);
}

std::optional<MessageBlockRichTextElementEntityType> elementType(const MessageRichTextElementEntity &element)
{
    const auto &type = element.slackRichTextElement.type;
    if (!type)
        return std::nullopt;
    using S = SlackMessageBlockRichTextElementEntityType;
    using M = MessageBlockRichTextElementEntityType;
    switch (*type) {
    case S::channel: return M::channel;
    case S::emoji: return M::emoji;
    case S::link: return M::link;
    case S::text: return M::text;
    case S::user: return M::user;
    case S::usergroup: return M::usergroup;
    case S::broadcast: return M::broadcast;
    case S::richTextSection: return M::richTextSection;
    case S::date: return M::date;
    case S::color: return M::color;
    case S::richTextPreformatted:
    case S::richTextList:
    case S::richTextQuote: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> fileType(const MessageFileEntity &file)
{
    const auto &type = file.slackMessageFile.filetype;
    if (!type || type->isEmpty())
        return std::nullopt;
    return type;
}

bool isImageFile(const MessageFileEntity &file)
{
    return isFileOfKind(file, "image", kImageExtensions);
}

bool isVideoFile(const MessageFileEntity &file)
{
    return isFileOfKind(file, "video", kVideoExtensions);
}

bool isAudioFile(const MessageFileEntity &file)
{
    return isFileOfKind(file, "audio", kAudioExtensions);
}

std::optional<QDateTime> channelLastReadAt(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel || !channel.slackChannel->lastRead)
        return std::nullopt;
    const qint64 scaled = slackTsMicros(*channel.slackChannel->lastRead);
    const QDateTime asMicros = localDateTimeAtMicros(scaled);
    if (asMicros.date().year() == 1970)
        return QDateTime::fromMSecsSinceEpoch(scaled, Qt::LocalTime);
    return asMicros;
}

MessageChannelEntity withReadState(const MessageChannelEntity &channel, const ChannelReadState &changes)
{
    if (!channel.slackChannel)
        throw StateError(QStringLiteral("a conversation union without its conversation"));
    MessageChannelEntity copy = channel;
    SlackMessageChannelEntity &slack = *copy.slackChannel;
    if (changes.lastUpdated)
        slack.lastUpdated = changes.lastUpdated;
    const std::optional<QDateTime> lastRead = changes.lastRead ? changes.lastRead : channelLastReadAt(channel);
    slack.lastRead = lastRead ? std::optional<QString>(shortestDecimal(lastRead->toMSecsSinceEpoch(), 6))
                              : std::nullopt;
    const qint64 unread = changes.unreadCount ? *changes.unreadCount
                                              : channel.slackChannel->unreadCountDisplay.value_or(0);
    slack.unreadCount = unread;
    slack.unreadCountDisplay = unread;
    return copy;
}

bool channelHasUnread(const MessageChannelEntity &channel)
{
    return channel.slackChannel && channel.slackChannel->unreadCountDisplay.value_or(0) > 0;
}

std::optional<QString> channelName(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel)
        return std::nullopt;
    return channel.slackChannel->name;
}

bool isChannelConversation(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel)
        return true;
    return !(channel.slackChannel->isIm.value_or(false) || channel.slackChannel->isMpim.value_or(false));
}

bool isJoinedConversation(const MessageChannelEntity &channel)
{
    if (!channel.slackChannel)
        return false;
    if (channel.slackChannel->isIm.value_or(false))
        return true;
    return channel.slackChannel->isMember.value_or(false);
}

bool isDeactivatedDm(const MessageChannelEntity &channel)
{
    return channel.slackChannel && channel.slackChannel->isIm.value_or(false)
        && channel.slackChannel->isUserDeleted.value_or(false);
}

} // namespace quorin
