/*
 * Defines the enumerations of the chat data layer and gives each of them two compile-time string
 * tables, one of value names and one of JSON values. A table is indexed by the value's position in
 * its enumeration, so the declaration order and the order of the strings must match. Two local
 * macros fill the tables, check their lengths as the header compiles, and are undefined at the
 * end. enumJsonValue turns a value into its JSON text and takes the names table wherever no
 * separate JSON table is given.
 */
#pragma once

#include "app/core/record/enum_names.h"
#include "app/core/record/message_entity_type.h"

#include <QString>

#include <array>
#include <cstddef>

namespace quorin {

// The tags of the chat unions; Slack is the only provider.
enum class MessageChannelEntityType { slack };
enum class MessageMemberEntityType { slack };
enum class MessageEmojiEntityType { slack };
enum class MessageGroupEntityType { slack };
enum class MessageReactionEntityType { slack };
enum class MessageFileEntityType { slack };
enum class MessageAttachmentEntityType { slack };
enum class MessageEventEntityType { slack };
enum class MessageBlockInegrationType { slack };

// A layout block's kind and a rich-text element's kind as the provider-neutral code sees them.
enum class MessageBlockEntityType { actions, context, divider, file, header, image, input, richText, section, video };
// Its numbers do not line up with SlackMessageBlockRichTextElementEntityType, which has extra
// kinds in between: date is 8 here and 9 there, where 8 is richTextPreformatted. Convert between
// the two value by value, never by casting the number. The kinds richTextPreformatted,
// richTextList and richTextQuote have no counterpart here.
enum class MessageBlockRichTextElementEntityType {
    channel,
    emoji,
    link,
    text,
    user,
    usergroup,
    broadcast,
    richTextSection,
    date,
    color,
};
// The kind of a mention target.
enum class MessageTagEntityType { member, memberGroup, channel, broadcastChannel, broadcastHere };

// The two JSON forms follow different patterns, "plain_text" with an underscore and "mrkdwn"
// unchanged, so this type has a JSON table of its own.
enum class SlackMessageBlockTextObjectEntityType { plainText, mrkdwn };
// Same kinds in the same order as MessageBlockEntityType, but the JSON text differs for one of
// them: richText is "rich_text" here and "richText" there.
enum class SlackMessageBlockEntityType { actions, context, divider, file, header, image, input, richText, section, video };
// The order is part of the contract with the two string lists further down. A kind inserted in the
// middle has to be inserted at the same place in both lists, because the length checks do not
// notice swapped strings.
enum class SlackMessageBlockRichTextElementEntityType {
    channel,
    emoji,
    link,
    text,
    user,
    usergroup,
    broadcast,
    richTextSection,
    richTextPreformatted,
    date,
    color,
    richTextList,
    richTextQuote,
};
// Shares four rich-text kinds with the enumeration above under other numbers (richTextSection is 0
// here and 7 there), so the two are not interchangeable as integers.
enum class SlackMessageBlockElementEntityType { richTextSection, richTextList, richTextPreformatted, richTextQuote, image, mrkdwn };
// The JSON values are "message", "reaction_added" and "reaction_removed", so the table of names
// alone would not serve for JSON.
enum class SlackMessageEventEntityType { message, reactionAdded, reactionRemoved };
// Has 37 values, numbered 0 to 36, each with an entry in both the names list and the JSON list.
enum class SlackMessageEntitySubtype {
    botMessage,
    meMessage,
    messageChanged,
    messageDeleted,
    messageReplied,
    threadBroadcast,
    channelJoin,
    channelLeave,
    channelTopic,
    channelPurpose,
    channelName,
    channelArchive,
    channelUnarchive,
    groupJoin,
    groupLeave,
    groupTopic,
    groupPurpose,
    groupName,
    groupArchive,
    groupUnarchive,
    fileShare,
    fileComment,
    fileMention,
    pinnedItem,
    unpinnedItem,
    ekmAccessDenied,
    channelPostingPermissions,
    reminderAdd,
    botRemove,
    slackbotResponse,
    botAdd,
    tombstone,
    joinerNotificationForInviter,
    appConversationJoin,
    channelConvertToPrivate,
    huddleThread,
    // The names list is measured against this last value. A value added after it must also become
    // the Last argument of the macro call; otherwise the length check still passes with the old
    // lists and the new value has no string.
    joinerNotification,
};

// The JSON value of each enumeration value, in declaration order. Enumerations whose JSON
// values are their value names use those names.
template <typename E>
struct EnumJsonValues {
    // A reference to the names table, not a copy. A specialization made by QUORIN_CHAT_ENUM_JSON
    // replaces it for types whose JSON text differs.
    static constexpr const auto &values = EnumNames<E>::names;
};

// The JSON value of `value` ("rich_text_section").
template <typename E>
QString enumJsonValue(E value)
{
    // The underlying number is the table index, which works because none of these enumerations
    // assigns explicit numbers. A negative number would become a huge index and fail the range
    // check below.
    const auto index = static_cast<std::size_t>(value);
    const auto &values = EnumJsonValues<E>::values;
    // A number outside the table, such as one cast from an integer, comes back as decimal text
    // instead of reading past the array. For example,
    // SlackMessageBlockRichTextElementEntityType::richTextSection is index 7 and gives
    // "rich_text_section", while 40 cast to that type gives "40".
    return index < values.size() ? QString(QLatin1String(values[index])) : QString::number(index);
}

// Last must be the final enumerator, as its number plus one is the expected count of names: with
// video at 9, ten strings are required. The check covers the count only, not spelling or order.
// typeName is the type argument turned into text, so it follows the enumeration's spelling.
#define QUORIN_CHAT_ENUM_NAMES(Type, Last, ...)                                                    \
    template <>                                                                                    \
    struct EnumNames<Type> {                                                                       \
        static constexpr const char *typeName = #Type;                                             \
        static constexpr std::array names{__VA_ARGS__};                                            \
    };                                                                                             \
    static_assert(EnumNames<Type>::names.size() == static_cast<std::size_t>(Type::Last) + 1);
// Used only for types whose JSON text differs from the value names. The check compares against
// EnumNames of the same type, so the names call has to come first.
#define QUORIN_CHAT_ENUM_JSON(Type, ...)                                                           \
    template <>                                                                                    \
    struct EnumJsonValues<Type> {                                                                  \
        static constexpr std::array values{__VA_ARGS__};                                           \
    };                                                                                             \
    static_assert(EnumJsonValues<Type>::values.size() == EnumNames<Type>::names.size());

// Without a matching JSON call, the types from here to MessageTagEntityType have their value names
// as JSON values. Both kinds of specialization must stand before anything uses the tables of that
// type.
QUORIN_CHAT_ENUM_NAMES(MessageChannelEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageMemberEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageEmojiEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageGroupEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageReactionEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageFileEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageAttachmentEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageEventEntityType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageBlockInegrationType, slack, "slack")
QUORIN_CHAT_ENUM_NAMES(MessageBlockEntityType, video, "actions", "context", "divider", "file", "header", "image",
                       "input", "richText", "section", "video")
QUORIN_CHAT_ENUM_NAMES(MessageBlockRichTextElementEntityType, color, "channel", "emoji", "link", "text", "user",
                       "usergroup", "broadcast", "richTextSection", "date", "color")
QUORIN_CHAT_ENUM_NAMES(MessageTagEntityType, broadcastHere, "member", "memberGroup", "channel", "broadcastChannel",
                       "broadcastHere")

QUORIN_CHAT_ENUM_NAMES(SlackMessageBlockTextObjectEntityType, mrkdwn, "plainText", "mrkdwn")
QUORIN_CHAT_ENUM_JSON(SlackMessageBlockTextObjectEntityType, "plain_text", "mrkdwn")
QUORIN_CHAT_ENUM_NAMES(SlackMessageBlockEntityType, video, "actions", "context", "divider", "file", "header", "image",
                       "input", "richText", "section", "video")
QUORIN_CHAT_ENUM_JSON(SlackMessageBlockEntityType, "actions", "context", "divider", "file", "header", "image", "input",
                      "rich_text", "section", "video")
QUORIN_CHAT_ENUM_NAMES(SlackMessageBlockRichTextElementEntityType, richTextQuote, "channel", "emoji", "link", "text",
                       "user", "usergroup", "broadcast", "richTextSection", "richTextPreformatted", "date", "color",
                       "richTextList", "richTextQuote")
QUORIN_CHAT_ENUM_JSON(SlackMessageBlockRichTextElementEntityType, "channel", "emoji", "link", "text", "user",
                      "usergroup", "broadcast", "rich_text_section", "rich_text_preformatted", "date", "color",
                      "rich_text_list", "rich_text_quote")
QUORIN_CHAT_ENUM_NAMES(SlackMessageBlockElementEntityType, mrkdwn, "richTextSection", "richTextList",
                       "richTextPreformatted", "richTextQuote", "image", "mrkdwn")
QUORIN_CHAT_ENUM_JSON(SlackMessageBlockElementEntityType, "rich_text_section", "rich_text_list",
                      "rich_text_preformatted", "rich_text_quote", "image", "mrkdwn")
QUORIN_CHAT_ENUM_NAMES(SlackMessageEventEntityType, reactionRemoved, "message", "reactionAdded", "reactionRemoved")
QUORIN_CHAT_ENUM_JSON(SlackMessageEventEntityType, "message", "reaction_added", "reaction_removed")
QUORIN_CHAT_ENUM_NAMES(SlackMessageEntitySubtype, joinerNotification, "botMessage", "meMessage", "messageChanged",
                       "messageDeleted", "messageReplied", "threadBroadcast", "channelJoin", "channelLeave",
                       "channelTopic", "channelPurpose", "channelName", "channelArchive", "channelUnarchive",
                       "groupJoin", "groupLeave", "groupTopic", "groupPurpose", "groupName", "groupArchive",
                       "groupUnarchive", "fileShare", "fileComment", "fileMention", "pinnedItem", "unpinnedItem",
                       "ekmAccessDenied", "channelPostingPermissions", "reminderAdd", "botRemove",
                       "slackbotResponse", "botAdd", "tombstone", "joinerNotificationForInviter",
                       "appConversationJoin", "channelConvertToPrivate", "huddleThread", "joinerNotification")
QUORIN_CHAT_ENUM_JSON(SlackMessageEntitySubtype, "bot_message", "me_message", "message_changed", "message_deleted",
                      "message_replied", "thread_broadcast", "channel_join", "channel_leave", "channel_topic",
                      "channel_purpose", "channel_name", "channel_archive", "channel_unarchive", "group_join",
                      "group_leave", "group_topic", "group_purpose", "group_name", "group_archive",
                      "group_unarchive", "file_share", "file_comment", "file_mention", "pinned_item",
                      "unpinned_item", "ekm_access_denied", "channel_posting_permissions", "reminder_add",
                      "bot_remove", "slackbot_response", "bot_add", "tombstone", "joiner_notification_for_inviter",
                      "app_conversation_join", "channel_convert_to_private", "huddle_thread", "joiner_notification")

#undef QUORIN_CHAT_ENUM_NAMES
#undef QUORIN_CHAT_ENUM_JSON

} // namespace quorin
