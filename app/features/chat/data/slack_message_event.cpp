#include "app/features/chat/data/slack_message_event.h"

#include "app/features/chat/data/chat_record_codecs.h"
#include "app/features/chat/data/slack_ts.h"

namespace quorin {

using namespace record;
using chat::JsonEnum;
using chat::JsonObjectItem;
using chat::RecordItem;

namespace {

using Txt = Optional<TextItem>;
using Int = Optional<Integer>;
using Bool = Optional<FlagItem>;
using Texts = Optional<TextListItem>;
using Map = Optional<JsonObjectItem>;
using Attachment = RecordItem<SlackMessageAttachmentEntity, slackMessageAttachmentEntityFromJson,
                              slackMessageAttachmentEntityToJson>;
using Reaction = RecordItem<SlackMessageReactionEntity, slackMessageReactionEntityFromJson,
                            slackMessageReactionEntityToJson>;
using File = RecordItem<SlackMessageFileEntity, slackMessageFileEntityFromJson, slackMessageFileEntityToJson>;
using Block = RecordItem<SlackMessageBlockEntity, slackMessageBlockEntityFromJson, slackMessageBlockEntityToJson>;

#define F(member, Codec, key) field<&R::member, Codec>(#member, key)
#define R SlackMessageEventEntity
const Field<R> kEventFields[] = {
    F(token, Txt, "token"),
    F(type, Optional<JsonEnum<SlackMessageEventEntityType>>, "type"),
    F(subtype, Optional<JsonEnum<SlackMessageEntitySubtype>>, "subtype"),
    F(channel, Txt, "channel"),
    F(user, Txt, "user"),
    F(team, Txt, "team"),
    F(text, Txt, "text"),
    F(ts, Txt, "ts"),
    F(threadTs, Txt, "thread_ts"),
    F(eventTs, Txt, "event_ts"),
    F(clientMsgId, Txt, "client_msg_id"),
    F(parentUserId, Txt, "parent_user_id"),
    F(channelType, Txt, "channel_type"),
    F(reaction, Txt, "reaction"),
    F(itemUser, Txt, "item_user"),
    F(hidden, Bool, "hidden"),
    F(attachments, Optional<ListOf<Attachment>>, "attachments"),
    F(files, Optional<ListOf<File>>, "files"),
    F(message, Map, "message"),
    F(previousMessage, Map, "previous_message"),
    F(item, Map, "item"),
    F(deletedTs, Txt, "deleted_ts"),
    F(latestReply, Txt, "latest_reply"),
    F(replyCount, Int, "reply_count"),
    F(replyUsersCount, Int, "reply_users_count"),
    F(replyUsers, Texts, "reply_users"),
    F(isStarred, Bool, "is_starred"),
    F(isLocked, Bool, "is_locked"),
    F(subscribed, Bool, "subscribed"),
    F(pinnedTo, Texts, "pinned_to"),
    F(edited, Map, "edited"),
    F(reactions, Optional<ListOf<Reaction>>, "reactions"),
    F(blocks, Optional<ListOf<Block>>, "blocks"),
    F(botId, Txt, "bot_id"),
};
#undef R
#undef F

// A text of one of the event's maps; absent when the map or the key is absent or null.
std::optional<QString> textIn(const std::optional<QJsonObject> &map, const char *key)
{
    if (!map)
        return std::nullopt;
    return json::optionalString(*map, QLatin1String(key));
}

bool isReaction(const SlackMessageEventEntity &event)
{
    return event.type == SlackMessageEventEntityType::reactionAdded
        || event.type == SlackMessageEventEntityType::reactionRemoved;
}

} // namespace

QString SlackMessageEventEntity::toString() const
{
    return printFields<SlackMessageEventEntity>("SlackMessageEventEntity", kEventFields, *this);
}

size_t qHash(const SlackMessageEventEntity &e, size_t seed) noexcept
{
    return hashFields(seed, e.token, e.type, e.subtype, e.channel, e.user, e.team, e.text, e.ts, e.threadTs,
                      e.eventTs, e.clientMsgId, e.parentUserId, e.channelType, e.reaction, e.itemUser, e.hidden,
                      e.attachments, e.files, e.message, e.previousMessage, e.item, e.deletedTs, e.latestReply,
                      e.replyCount, e.replyUsersCount, e.replyUsers, e.isStarred, e.isLocked, e.subscribed,
                      e.pinnedTo, e.edited, e.reactions, e.blocks, e.botId);
}

SlackMessageEventEntity slackMessageEventEntityFromJson(const QJsonObject &json)
{
    SlackMessageEventEntity event;
    readFields<SlackMessageEventEntity>(kEventFields, json, event);
    return event;
}

QJsonObject slackMessageEventEntityToJson(const SlackMessageEventEntity &event)
{
    return writeFields<SlackMessageEventEntity>(kEventFields, event);
}

QJsonObject messageEventEntityToJson(const MessageEventEntity &event)
{
    return chat::unionJson(QStringLiteral("messageEventType"), QStringLiteral("_slackMessageEvent"),
                           slackMessageEventEntityToJson(event.slackMessageEvent));
}

MessageEventEntity parseSlackEventPayload(const QJsonObject &payload)
{
    return MessageEventEntity{chat::readCase(payload, QStringLiteral("_messageEvent"), slackMessageEventEntityFromJson)};
}

std::optional<QString> eventTeamId(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    return e.type ? e.team : std::nullopt;
}

std::optional<QString> eventChannelId(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (!e.type)
        return std::nullopt;
    return isReaction(e) ? textIn(e.item, "channel") : e.channel;
}

std::optional<QString> eventMessageTs(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (!e.type)
        return std::nullopt;
    if (isReaction(e))
        return textIn(e.item, "ts");
    const std::optional<QString> inner = textIn(e.message, "ts");
    return inner ? inner : e.ts;
}

std::optional<QString> eventThreadTs(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (!e.type)
        return std::nullopt;
    if (isReaction(e))
        return textIn(e.item, "ts");
    const std::optional<QString> inner = textIn(e.message, "thread_ts");
    return inner ? inner : e.threadTs;
}

std::optional<QString> eventInnerMessageTs(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (e.type != SlackMessageEventEntityType::message)
        return std::nullopt;
    return textIn(e.previousMessage, "ts");
}

std::optional<QString> eventMessageThreadTs(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (e.type != SlackMessageEventEntityType::message)
        return std::nullopt;
    return textIn(e.previousMessage, "thread_ts");
}

std::optional<QString> eventUserId(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (e.user)
        return e.user;
    if (std::optional<QString> previous = textIn(e.previousMessage, "user"))
        return previous;
    return textIn(e.message, "user");
}

std::optional<QDateTime> eventDateTime(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (!e.ts)
        return std::nullopt;
    return localDateTimeAtMicros(slackTsMicros(*e.ts));
}

MessageEntity eventToMessage(const MessageEventEntity &event, const MessageChannelEntity &channel)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    QJsonObject json = e.message ? *e.message : slackMessageEventEntityToJson(e);
    json.insert(QStringLiteral("channel"), channel.id());
    MessageEntity message;
    message.slackMessage = slackMessageEntityFromJson(json);
    return message;
}

} // namespace quorin
