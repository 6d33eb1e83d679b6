#include "app/features/chat/data/slack_message_entity.h"

#include "app/features/chat/data/slack_message_items.h"

namespace quorin {

using namespace record;
using chat::JsonEnum;
using chat::JsonObjectItem;
using chat::RecordItem;

namespace {

using Txt = chat::OptionalText;
using Int = chat::OptionalInt;
using Bool = chat::OptionalFlag;
using Texts = chat::OptionalTexts;
using Attachment = chat::AttachmentItem;
using Reaction = chat::ReactionItem;
using File = chat::FileItem;
using Block = chat::BlockItem;

// The blocks of a message, each read on its own: a block Slack sent in a shape not read
// here is left out, and the message still shows its other blocks (or, with none left,
// its text) instead of being lost whole.
struct ReadableBlocks {
    using T = QList<SlackMessageBlockEntity>;
    static T read(const QJsonValue &value, const QString &where)
    {
        const QJsonArray array = arrayFrom(value, where);
        T list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            try {
                list.append(Block::read(array.at(i), itemPath(where, i)));
            } catch (const std::exception &error) {
                qWarning("A Slack message block was left out: %s", error.what());
            }
        }
        return list;
    }
    static QJsonValue write(const T &list) { return ListOf<Block>::write(list); }
    static QString print(const T &list) { return ListOf<Block>::print(list); }
};

#define F(member, Codec, key) field<&R::member, Codec>(#member, key)
#define R SlackMessageEntity
const Field<R> kMessageFields[] = {
    F(type, Txt, "type"),
    F(user, Txt, "user"),
    F(text, Txt, "text"),
    F(team, Txt, "team"),
    F(ts, Txt, "ts"),
    F(channel, Txt, "channel"),
    F(subtype, Optional<JsonEnum<SlackMessageEntitySubtype>>, "subtype"),
    F(deletedTs, Txt, "deleted_ts"),
    F(eventTs, Txt, "event_ts"),
    F(threadTs, Txt, "thread_ts"),
    F(latestReply, Txt, "latest_reply"),
    F(replyCount, Int, "reply_count"),
    F(replyUsersCount, Int, "reply_users_count"),
    F(replyUsers, Texts, "reply_users"),
    F(isStarred, Bool, "is_starred"),
    F(hidden, Bool, "hidden"),
    F(isLocked, Bool, "is_locked"),
    F(subscribed, Bool, "subscribed"),
    F(pinnedTo, Texts, "pinned_to"),
    F(attachments, Optional<ListOf<Attachment>>, "attachments"),
    F(edited, Optional<JsonObjectItem>, "edited"),
    F(reactions, Optional<ListOf<Reaction>>, "reactions"),
    F(clientMsgId, Txt, "client_msg_id"),
    F(parentUserId, Txt, "parent_user_id"),
    F(files, Optional<ListOf<File>>, "files"),
    F(blocks, Optional<ReadableBlocks>, "blocks"),
    F(botId, Txt, "bot_id"),
    F(isLocalTempMessage, Bool, "is_local_temp_message"),
    F(link, Txt, "link"),
};
#undef R
#undef F

} // namespace

QString SlackMessageEntity::toString() const
{
    return printFields<SlackMessageEntity>("SlackMessageEntity", kMessageFields, *this);
}

size_t qHash(const SlackMessageEntity &m, size_t seed) noexcept
{
    return hashFields(seed, m.type, m.user, m.text, m.team, m.ts, m.channel, m.subtype, m.deletedTs, m.eventTs,
                      m.threadTs, m.latestReply, m.replyCount, m.replyUsersCount, m.replyUsers, m.isStarred,
                      m.hidden, m.isLocked, m.subscribed, m.pinnedTo, m.attachments, m.edited, m.reactions,
                      m.clientMsgId, m.parentUserId, m.files, m.blocks, m.botId, m.isLocalTempMessage, m.link);
}

SlackMessageEntity slackMessageEntityFromJson(const QJsonObject &json)
{
    SlackMessageEntity message;
    readFields<SlackMessageEntity>(kMessageFields, json, message);
    return message;
}

QJsonObject slackMessageEntityToJson(const SlackMessageEntity &message)
{
    return writeFields<SlackMessageEntity>(kMessageFields, message);
}

QJsonObject messageEntityToJson(const MessageEntity &message)
{
    return chat::unionJson(QStringLiteral("type"), QStringLiteral("_slackMessage"),
                           slackMessageEntityToJson(message.slackMessage));
}

MessageEntity messageEntityFromJson(const QJsonObject &json)
{
    MessageEntity message;
    message.slackMessage = chat::readCase(json, QStringLiteral("_slackMessage"), slackMessageEntityFromJson);
    return message;
}

} // namespace quorin
