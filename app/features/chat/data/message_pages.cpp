/*
 * Converts result pages, drafts and the two kinds of read-time row for JSON, and prints and hashes
 * pages and drafts. Pages and drafts are driven by field tables, so one list of fields serves
 * reading or writing as well as printing. The rows are converted by hand because their times
 * change form on the way: local time in memory, UTC text in the record. Hashing is also written
 * out by hand and does not follow the tables.
 */
#include "app/features/chat/data/message_pages.h"

#include "app/features/chat/data/chat_record_codecs.h"
#include "app/features/chat/data/slack_ts.h"

namespace quorin {

using namespace record;

namespace {

// Passed to RecordItem as a template argument, so it has to remain a function that takes just the
// message.
QJsonObject messageJson(const MessageEntity &message)
{
    return messageEntityToJson(message);
}

QJsonObject channelJson(const MessageChannelEntity &channel)
{
    return messageChannelEntityToJson(channel);
}

using Message = chat::RecordItem<MessageEntity, messageEntityFromJson, messageJson>;
using Channel = chat::RecordItem<MessageChannelEntity, messageChannelEntityFromJson, channelJson>;

// Message and conversation unions print as their case records.
struct PrintedMessage : Message {
    // Hides the inherited print, while reading and writing stay those of Message. Nothing here is
    // virtual: the choice is made by naming PrintedMessage in the field table.
    static QString print(const MessageEntity &message) { return message.slackMessage.toString(); }
};
struct PrintedChannel : Channel {
    static QString print(const MessageChannelEntity &channel)
    {
        // A union without its conversation has no record to print, so it shows as "null" and is
        // not dereferenced.
        return channel.slackChannel ? channel.slackChannel->toString() : QStringLiteral("null");
    }
};

// Wraps an item codec for a key that must be present.
struct Required {
    template <typename Item>
    struct Of {
        using T = ItemType<Item>;
        static T read(const QJsonObject &json, const QString &key)
        {
            // A missing key gives an undefined value, which is caught here so that the error names
            // the key before the item's own reader runs.
            const QJsonValue value = json.value(key);
            if (isAbsent(value))
                wrongType(key, QStringLiteral("value"), value);
            return Item::read(value, key);
        }
        // Inserts the key whatever the value is, so that the presence check in read can pass when
        // the record is loaded again.
        static void write(QJsonObject &json, const QString &key, const T &value) { json.insert(key, Item::write(value)); }
        static QString print(const T &value) { return Item::print(value); }
    };
};

// F(hasMore, Required::Of<FlagItem>, "has_more") becomes field<&MessageFetchResultEntity::hasMore,
// Required::Of<FlagItem>>("hasMore", "has_more"): the member's name is for printing, the key for
// JSON. R is looked up where F is used, so it must name the record of the table being built. A
// codec with a bare comma in its template arguments would be split into two macro arguments.
#define F(member, Codec, key) field<&R::member, Codec>(#member, key)
#define R MessageFetchResultEntity
// A member left out of this table is not read, written or printed, although the defaulted == still
// compares it.
const Field<R> kPageFields[] = {
    F(messages, Required::Of<ListOf<PrintedMessage>>, "messages"),
    F(hasMore, Required::Of<FlagItem>, "has_more"),
    F(channel, Optional<PrintedChannel>, "channel"),
    F(nextCursor, Optional<TextItem>, "next_cursor"),
    F(hasRecent, Optional<FlagItem>, "has_recent"),
    F(isRateLimited, Optional<FlagItem>, "is_rate_limited"),
    F(nextPageTokens, Optional<MapOf<NullableTextItem>>, "next_page_tokens"),
};
#undef R

#define R ChatDraftEntity
const Field<R> kDraftFields[] = {
    F(id, RequiredText, "id"),
    F(teamId, RequiredText, "team_id"),
    F(channelId, RequiredText, "channel_id"),
    F(threadId, Optional<TextItem>, "thread_id"),
    F(content, RequiredText, "content"),
    F(editingMessageId, Optional<TextItem>, "editing_message_id"),
};
#undef R
#undef F

// A required ISO text read into local time.
QDateTime rowTime(const QJsonObject &json, const QString &key)
{
    const QString text = json::requireString(json, key);
    const QDateTime time = parseIsoDateTime(text);
    // Stops an unreadable time before it enters a row; the error names the key, not the text.
    if (!time.isValid())
        throw FormatError(QStringLiteral("\"%1\" is not an ISO 8601 date-time").arg(key));
    return time.toLocalTime();
}

QString utcText(const QDateTime &time)
{
    // QDateTime holds whole milliseconds, so finer digits cannot pass through here; utcTextOfTs
    // exists for those.
    return isoDateTime(time.toUTC());
}

// "2024-09-11T03:00:00.123456Z": the ts's moment in UTC with all six decimals.
QString utcTextOfTs(const QString &ts)
{
    const qint64 micros = slackTsMicros(ts);
    // In C++ the remainder of a negative number is negative, hence the second step, which brings
    // the fraction into 0 to 999999. For -1 microsecond it gives 999999, the whole part becomes -1
    // second, and the text ends in 23:59:59.999999. With a positive value the extra step changes
    // nothing.
    const qint64 fraction = ((micros % 1'000'000) + 1'000'000) % 1'000'000;
    const QDateTime whole = QDateTime::fromSecsSinceEpoch((micros - fraction) / 1'000'000, Qt::UTC);
    // The fraction is padded to six digits: 400 microseconds must read ".000400", since ".400"
    // would be a different moment.
    return whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

} // namespace

QString MessageFetchResultEntity::toString() const
{
    return printFields<MessageFetchResultEntity>("MessageFetchResultEntity", kPageFields, *this);
}

size_t qHash(const MessageFetchResultEntity &p, size_t seed) noexcept
{
    // Messages are mixed in by order and by their case records, so equal pages get equal hashes.
    size_t hash = combineHash(seed, static_cast<size_t>(p.messages.size()));
    for (const MessageEntity &message : p.messages)
        hash = combineHash(hash, qHash(message.slackMessage, seed));
    hash = hashFields(hash, p.hasMore, p.nextCursor, p.hasRecent, p.isRateLimited, p.nextPageTokens);
    // A page without a channel and one whose channel union is empty skip this step alike. They may
    // share a hash although == tells them apart, which a hash allows.
    if (p.channel && p.channel->slackChannel)
        hash = combineHash(hash, qHash(*p.channel->slackChannel, seed));
    return hash;
}

MessageFetchResultEntity messageFetchResultEntityFromJson(const QJsonObject &json)
{
    MessageFetchResultEntity page;
    readFields<MessageFetchResultEntity>(kPageFields, json, page);
    return page;
}

QJsonObject messageFetchResultEntityToJson(const MessageFetchResultEntity &page)
{
    return writeFields<MessageFetchResultEntity>(kPageFields, page);
}

MessageChannelLastEntity messageChannelLastEntityFromJson(const QJsonObject &json)
{
    MessageChannelLastEntity row;
    row.id = json::requireString(json, QStringLiteral("id"));
    row.channelId = json::requireString(json, QStringLiteral("channel_id"));
    row.teamId = json::requireString(json, QStringLiteral("team_id"));
    row.lastMessageCreatedAt = rowTime(json, QStringLiteral("last_message_created_at"));
    return row;
}

QJsonObject messageChannelLastEntityToJson(const MessageChannelLastEntity &row)
{
    return QJsonObject{{QStringLiteral("id"), row.id},
                       {QStringLiteral("channel_id"), row.channelId},
                       {QStringLiteral("team_id"), row.teamId},
                       {QStringLiteral("last_message_created_at"), utcText(row.lastMessageCreatedAt)}};
}

// Leaves lastMessageUserReadTs unset, so writing a loaded row again takes its time from
// lastMessageUserReadAt, to the millisecond.
MessageUnreadEntity messageUnreadEntityFromJson(const QJsonObject &json)
{
    MessageUnreadEntity row;
    row.id = json::requireString(json, QStringLiteral("id"));
    row.channelId = json::requireString(json, QStringLiteral("channel_id"));
    row.teamId = json::requireString(json, QStringLiteral("team_id"));
    row.userId = json::requireString(json, QStringLiteral("user_id"));
    row.lastMessageUserReadAt = rowTime(json, QStringLiteral("last_message_user_read_at"));
    return row;
}

QJsonObject messageUnreadEntityToJson(const MessageUnreadEntity &row)
{
    // When the Slack ts is set, it alone decides the written time and lastMessageUserReadAt is not
    // looked at.
    return QJsonObject{{QStringLiteral("id"), row.id},
                       {QStringLiteral("channel_id"), row.channelId},
                       {QStringLiteral("team_id"), row.teamId},
                       {QStringLiteral("user_id"), row.userId},
                       {QStringLiteral("last_message_user_read_at"),
                        row.lastMessageUserReadTs ? utcTextOfTs(*row.lastMessageUserReadTs)
                                                  : utcText(row.lastMessageUserReadAt)}};
}

QString messageUnreadRowId(const QString &userId, const QString &teamId, const QString &channelId)
{
    // U1, T1 and C1 give "U1T1C1"; the order of the parts is part of the id.
    return userId + teamId + channelId;
}

QString ChatDraftEntity::toString() const
{
    return printFields<ChatDraftEntity>("ChatDraftEntity", kDraftFields, *this);
}

size_t qHash(const ChatDraftEntity &d, size_t seed) noexcept
{
    return hashFields(seed, d.id, d.teamId, d.channelId, d.threadId, d.content, d.editingMessageId);
}

QString chatDraftId(const QString &teamId, const QString &channelId, const std::optional<QString> &threadId)
{
    // Only an absent thread becomes "null"; an empty threadId would give "T1-C1-", a different id.
    return teamId + QLatin1Char('-') + channelId + QLatin1Char('-') + threadId.value_or(QStringLiteral("null"));
}

// The edited message is not part of the id, so a new message and an edit in the same place share
// one draft id.
ChatDraftEntity newChatDraft(const QString &teamId, const QString &channelId, const std::optional<QString> &threadId,
                             const QString &content, const std::optional<QString> &editingMessageId)
{
    // The values follow the order in which ChatDraftEntity declares its members. Nearly all are
    // strings, so a changed order could compile and fill the wrong ones.
    return ChatDraftEntity{chatDraftId(teamId, channelId, threadId), teamId, channelId, threadId, content,
                           editingMessageId};
}

QJsonObject chatDraftEntityToJson(const ChatDraftEntity &draft)
{
    return writeFields<ChatDraftEntity>(kDraftFields, draft);
}

} // namespace quorin
