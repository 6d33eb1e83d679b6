// The chat records: strict reading, writing without absent keys, the union envelopes,
// value equality and hashes, printable forms and the rich-text walk.

#include "app/core/errors.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"
#include "tests/support/build_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;

namespace {

QJsonObject parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

QJsonObject fixture(const QString &name)
{
    QFile file(quorin::test::buildPath("CHAT_FIXTURES_DIR", "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Reads `json` with one record's reader and writes it back.
using RoundTrip = std::function<QJsonObject(const QJsonObject &)>;

template <typename R>
RoundTrip through(R (*fromJson)(const QJsonObject &), QJsonObject (*toJson)(const R &))
{
    return [=](const QJsonObject &json) { return toJson(fromJson(json)); };
}

struct RecordCodec {
    const char *name;
    RoundTrip roundTrip;
};

const RecordCodec kOptionalOnlyRecords[] = {
    {"message", through(slackMessageEntityFromJson, slackMessageEntityToJson)},
    {"file", through(slackMessageFileEntityFromJson, slackMessageFileEntityToJson)},
    {"reaction", through(slackMessageReactionEntityFromJson, slackMessageReactionEntityToJson)},
    {"attachment", through(slackMessageAttachmentEntityFromJson, slackMessageAttachmentEntityToJson)},
    {"block", through(slackMessageBlockEntityFromJson, slackMessageBlockEntityToJson)},
    {"text object", through(slackMessageBlockTextObjectEntityFromJson, slackMessageBlockTextObjectEntityToJson)},
    {"rich-text part", through(slackMessageBlockElementEntityFromJson, slackMessageBlockElementEntityToJson)},
    {"rich-text element",
     through(slackMessageBlockRichTextElementEntityFromJson, slackMessageBlockRichTextElementEntityToJson)},
    {"conversation", through(slackMessageChannelEntityFromJson, slackMessageChannelEntityToJson)},
    {"member", through(slackMessageMemberEntityFromJson, slackMessageMemberEntityToJson)},
    {"profile", through(slackMessageMemberProfileEntityFromJson, slackMessageMemberProfileEntityToJson)},
    {"group", through(slackMessageGroupEntityFromJson, slackMessageGroupEntityToJson)},
    {"team icon", through(slackMessageTeamIconEntityFromJson, slackMessageTeamIconEntityToJson)},
};

TEST(ChatRecords, RecordsWithOnlyOptionalFieldsReadAnEmptyObjectAndWriteNoKeys)
{
    for (const RecordCodec &codec : kOptionalOnlyRecords) {
        EXPECT_EQ(codec.roundTrip(QJsonObject()), QJsonObject()) << codec.name;
        // Null is absent too: nothing is written back for it.
        EXPECT_EQ(codec.roundTrip(parse(R"({"id": null, "type": null, "text": null, "name": null})")), QJsonObject())
            << codec.name;
    }
}

struct BadRead {
    const char *what;
    RoundTrip roundTrip;
    const char *json;
};

TEST(ChatRecords, AValueOfAnotherKindFailsTheWholeRead)
{
    const auto message = through(slackMessageEntityFromJson, slackMessageEntityToJson);
    const auto file = through(slackMessageFileEntityFromJson, slackMessageFileEntityToJson);
    const auto reaction = through(slackMessageReactionEntityFromJson, slackMessageReactionEntityToJson);
    const auto channel = through(slackMessageChannelEntityFromJson, slackMessageChannelEntityToJson);
    const auto block = through(slackMessageBlockEntityFromJson, slackMessageBlockEntityToJson);
    const auto element = through(slackMessageBlockRichTextElementEntityFromJson,
                                 slackMessageBlockRichTextElementEntityToJson);
    const auto emoji = through(slackMessagEmojiEntityFromJson, slackMessagEmojiEntityToJson);
    const auto team = through(slackMessageTeamEntityFromJson, slackMessageTeamEntityToJson);
    const BadRead cases[] = {
        {"count as text", message, R"({"reply_count": "3"})"},
        {"number among reply users", message, R"({"reply_users": ["U1", 7]})"},
        {"hidden as text", message, R"({"hidden": "true"})"},
        {"edited as list", message, R"({"edited": []})"},
        {"a file that is not an object", message, R"({"files": ["F1"]})"},
        {"flag as text", file, R"({"editable": "true"})"},
        {"number among users", reaction, R"({"users": ["U1", 2]})"},
        {"archived as text", channel, R"({"is_archived": "true"})"},
        {"number among members", channel, R"({"members": ["U1", 3]})"},
        {"a time that does not parse", channel, R"({"last_updated": "yesterday"})"},
        {"a text object that is a text", block, R"({"text": "hello"})"},
        {"a raw element that is not an object", block, R"({"elements": [1]})"},
        {"a list style where flags belong", element, R"({"type": "rich_text_list", "style": "bullet"})"},
        {"a style flag that is not a boolean", element, R"({"style": {"bold": 1}})"},
        {"an emoji without an address", emoji, R"({"name": "shipit"})"},
        {"a workspace without its mail domain", team, R"({"id": "T1", "name": "Harbor", "domain": "harbor"})"},
    };
    for (const BadRead &bad : cases)
        EXPECT_THROW(bad.roundTrip(parse(bad.json)), Error) << bad.what;
}

// A block Slack sends in a shape not read here is left out alone: the message keeps its
// other blocks, and with none left shows its text.
TEST(ChatRecords, AMessageKeepsItsReadableBlocksAndItsTextWhenSomeBlocksAreMalformed)
{
    const SlackMessageEntity mixed = slackMessageEntityFromJson(parse(R"({"ts": "1.000001", "text": "fallback",
        "blocks": [{"type": "carousel"},
                   {"type": "rich_text", "elements": [{"type": "rich_text_section",
                                                       "elements": [{"type": "text", "text": "kept"}]}]},
                   {"type": "rich_text", "elements": [1]}]})"));
    ASSERT_TRUE(mixed.blocks);
    ASSERT_EQ(mixed.blocks->size(), 1);
    EXPECT_EQ(mixed.text, QStringLiteral("fallback"));
    const SlackMessageEntity none = slackMessageEntityFromJson(parse(R"({"ts": "1.000002", "text": "only *text*",
        "blocks": [{"type": "carousel"}]})"));
    ASSERT_TRUE(none.blocks);
    EXPECT_TRUE(none.blocks->isEmpty());
}

TEST(ChatRecords, IntegersKeepTheirWholePartAndRealsKeepTheirFraction)
{
    const SlackMessageEntity message =
        slackMessageEntityFromJson(parse(R"({"ts": "1.5", "reply_count": 2.9, "reply_users_count": 4.0})"));
    EXPECT_EQ(message.replyCount, 2);
    EXPECT_EQ(message.replyUsersCount, 4);
    EXPECT_EQ(slackMessageFileEntityFromJson(parse(R"({"size": 1024.9})")).size, 1024);
    EXPECT_EQ(slackMessageBlockElementEntityFromJson(parse(R"({"indent": -2.9})")).indent, -2);

    const SlackMessageChannelEntity channel =
        slackMessageChannelEntityFromJson(parse(R"({"priority": 1, "created": 1726023600.75})"));
    EXPECT_EQ(channel.created, 1726023600);
    EXPECT_EQ(channel.priority, 1.0);
    EXPECT_TRUE(channel.toString().contains(QStringLiteral("priority: 1.0,"))) << channel.toString().toStdString();
}

TEST(ChatRecords, EnumsReadAndWriteTheirSlackValuesAndPrintTheirNames)
{
    const SlackMessageEntity joined = slackMessageEntityFromJson(parse(R"({"subtype": "channel_join"})"));
    ASSERT_EQ(joined.subtype, SlackMessageEntitySubtype::channelJoin);
    EXPECT_EQ(slackMessageEntityToJson(joined).value(QStringLiteral("subtype")).toString(),
              QStringLiteral("channel_join"));
    EXPECT_EQ(slackMessageEntityFromJson(parse(R"({"subtype": "huddle_thread"})")).subtype,
              SlackMessageEntitySubtype::huddleThread);

    const SlackMessageBlockTextObjectEntity text =
        slackMessageBlockTextObjectEntityFromJson(parse(R"({"type": "mrkdwn", "text": "hi"})"));
    EXPECT_EQ(text.toString(), QStringLiteral("SlackMessageBlockTextObjectEntity(type: "
                                              "SlackMessageBlockTextObjectEntityType.mrkdwn, text: hi, emoji: null, "
                                              "verbatim: null)"));
    const SlackMessageBlockTextObjectEntity plain =
        slackMessageBlockTextObjectEntityFromJson(parse(R"({"type": "plain_text"})"));
    EXPECT_EQ(plain.type, SlackMessageBlockTextObjectEntityType::plainText);
    EXPECT_EQ(slackMessageBlockTextObjectEntityToJson(plain), parse(R"({"type": "plain_text"})"));

    const SlackMessageBlockEntity block = slackMessageBlockEntityFromJson(parse(R"({"type": "rich_text"})"));
    EXPECT_EQ(block.type, SlackMessageBlockEntityType::richText);
    EXPECT_TRUE(block.toString().startsWith(
        QStringLiteral("SlackMessageBlockEntity(type: SlackMessageBlockEntityType.richText, ")));
}

TEST(ChatRecords, AnUnknownSubtypeNamesItselfAndEverySupportedValue)
{
    const char *cases[] = {R"({"subtype": "huddle"})", R"({"subtype": "Channel_join"})", R"({"subtype": 3})"};
    for (const char *json : cases) {
        try {
            (void)slackMessageEntityFromJson(parse(json));
            ADD_FAILURE() << json << " was read";
        } catch (const Error &error) {
            const QString message = error.message();
            EXPECT_TRUE(message.contains(QStringLiteral(" is not one of the supported values: bot_message, "
                                                        "me_message, message_changed")))
                << message.toStdString();
            EXPECT_TRUE(message.endsWith(QStringLiteral("huddle_thread, joiner_notification"))) << message.toStdString();
        }
    }
    try {
        (void)slackMessageEntityFromJson(parse(R"({"subtype": "huddle"})"));
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("`huddle` is not one"))) << error.message().toStdString();
    }
}

TEST(ChatRecords, AHistoryMessageWritesBackWhatItReadWithoutUnknownKeys)
{
    const QJsonObject json = fixture(QStringLiteral("history_message.json"));
    const SlackMessageEntity message = slackMessageEntityFromJson(json);

    QJsonObject expected = json;
    expected.remove(QStringLiteral("permalink"));
    EXPECT_EQ(slackMessageEntityToJson(message), expected);

    // Timestamps stay the texts Slack sent, trailing zeros included.
    EXPECT_EQ(message.ts, QStringLiteral("1726023600.123400"));
    ASSERT_TRUE(message.attachments && message.attachments->size() == 1);
    const SlackMessageAttachmentEntity &attachment = message.attachments->first();
    EXPECT_TRUE(attachment.ts->isDouble());
    EXPECT_EQ(attachment.blocks->size(), 3);
    EXPECT_EQ(slackMessageEntityFromJson(slackMessageEntityToJson(message)), message);
}

TEST(ChatRecords, AttachmentTimesKeepTheKindTheyCameIn)
{
    const QJsonObject asText = parse(R"({"ts": "1726020000.000100"})");
    const QJsonObject asNumber = parse(R"({"ts": 1726020000})");
    EXPECT_EQ(slackMessageAttachmentEntityToJson(slackMessageAttachmentEntityFromJson(asText)), asText);
    EXPECT_EQ(slackMessageAttachmentEntityToJson(slackMessageAttachmentEntityFromJson(asNumber)), asNumber);
    EXPECT_NE(slackMessageAttachmentEntityFromJson(asText), slackMessageAttachmentEntityFromJson(asNumber));
}

TEST(ChatRecords, EqualityAndHashFollowContentNotKeyOrder)
{
    const QJsonObject json = fixture(QStringLiteral("history_message.json"));
    const SlackMessageEntity first = slackMessageEntityFromJson(json);
    const SlackMessageEntity second = slackMessageEntityFromJson(json);
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));

    QJsonObject reordered = json;
    reordered.insert(QStringLiteral("reply_users"), QJsonArray{QStringLiteral("U02LKQ7M3"), QStringLiteral("U04RT19XK")});
    EXPECT_NE(slackMessageEntityFromJson(reordered), first);

    const SlackMessageEntity editedA = slackMessageEntityFromJson(parse(R"({"edited": {"user": "U1", "ts": "2.0"}})"));
    const SlackMessageEntity editedB = slackMessageEntityFromJson(parse(R"({"edited": {"ts": "2.0", "user": "U1"}})"));
    EXPECT_EQ(editedA, editedB);
    EXPECT_EQ(qHash(editedA), qHash(editedB));

    const SlackMessageAttachmentEntity fieldsA =
        slackMessageAttachmentEntityFromJson(parse(R"({"fields": [{"title": "Owner", "value": "Priya"}]})"));
    const SlackMessageAttachmentEntity fieldsB =
        slackMessageAttachmentEntityFromJson(parse(R"({"fields": [{"value": "Priya", "title": "Owner"}]})"));
    EXPECT_EQ(fieldsA, fieldsB);
    EXPECT_EQ(qHash(fieldsA), qHash(fieldsB));

    const SlackMessageChannelEntity membersA = slackMessageChannelEntityFromJson(parse(R"({"members": ["U1", "U2"]})"));
    const SlackMessageChannelEntity membersB = slackMessageChannelEntityFromJson(parse(R"({"members": ["U2", "U1"]})"));
    EXPECT_NE(membersA, membersB);
}

struct Envelope {
    const char *what;
    QJsonObject written;
    const char *tagKey;
    const char *caseKey;
};

TEST(ChatRecords, UnionsWriteTheirTagAndTheirCaseOnly)
{
    const SlackMessageReactionEntity reaction{QStringLiteral("tada"), 1, QStringList{QStringLiteral("U1")}};
    SlackMessageAttachmentEntity attachment;
    attachment.text = QStringLiteral("hi");
    SlackMessageBlockTextObjectEntity text;
    text.text = QStringLiteral("hi");
    const Envelope cases[] = {
        {"message", messageEntityToJson(MessageEntity{slackMessageEntityFromJson(parse(R"({"ts": "1.000001"})"))}),
         "type", "_slackMessage"},
        {"member", messageMemberEntityToJson(MessageMemberEntity{}), "memberType", "_slackMember"},
        {"emoji", messageEmojiEntityToJson(MessageEmojiEntity{{QStringLiteral("shipit"), QStringLiteral("https://e/s.png")}}),
         "emojiType", "_slackEmoji"},
        {"group", messageGroupEntityToJson(MessageGroupEntity{}), "type", "_slackGroup"},
        {"team", messageTeamEntityToJson(MessageTeamEntity{}), "type", "_slackTeam"},
        {"reaction", messageReactionEntityToJson(MessageReactionEntity{reaction}), "messageReactionType",
         "_slackMessageReaction"},
        {"file", messageFileEntityToJson(MessageFileEntity{}), "messageFileType", "_slackMessageFile"},
        {"attachment", messageAttachmentEntityToJson(MessageAttachmentEntity{attachment}), "messageAttachmentType",
         "_slackMessageAttachment"},
        {"block", messageBlockEntityToJson(MessageBlockEntity{}), "type", "_slackMessageBlock"},
        {"rich-text part", messageRichTextEntityToJson(MessageRichTextEntity{}), "type", "_slackRichText"},
        {"rich-text element", messageRichTextElementEntityToJson(MessageRichTextElementEntity{}), "type",
         "_slackRichTextElement"},
        {"text object", messageObjectEntityToJson(MessageObjectEntity{text}), "type", "_slackObject"},
    };
    for (const Envelope &envelope : cases) {
        EXPECT_EQ(envelope.written.size(), 2) << envelope.what;
        EXPECT_EQ(envelope.written.value(QLatin1String(envelope.tagKey)), QJsonValue(QStringLiteral("slack")))
            << envelope.what;
        EXPECT_TRUE(envelope.written.value(QLatin1String(envelope.caseKey)).isObject()) << envelope.what;
    }
    EXPECT_EQ(messageAttachmentEntityToJson(MessageAttachmentEntity{attachment}),
              parse(R"({"messageAttachmentType": "slack", "_slackMessageAttachment": {"text": "hi"}})"));
}

TEST(ChatRecords, UnionReadersTakeAnyTagButNeedTheirCase)
{
    for (const char *tag : {R"("type": "teams",)", R"("type": "",)", ""}) {
        const QString json = QStringLiteral("{%1 \"_slackMessage\": {\"ts\": \"1.5\"}}").arg(QLatin1String(tag));
        EXPECT_EQ(messageEntityFromJson(parse(json.toUtf8().constData())).slackMessage.ts, QStringLiteral("1.5")) << tag;
    }
    EXPECT_THROW((void)messageEntityFromJson(parse(R"({"type": "slack"})")), Error);
    EXPECT_THROW((void)messageEntityFromJson(parse(R"({"type": "slack", "_slackMessage": null})")), Error);
    EXPECT_THROW((void)messageEntityFromJson(parse(R"({"type": "slack", "_slackMessage": "m"})")), Error);
    EXPECT_THROW((void)messageMemberEntityFromJson(parse(R"({"memberType": "slack", "_slackMember": {"deleted": 1}})")),
                 Error);
}

TEST(ChatRecords, AConversationUnionWritesEveryKeyAndNeedsItsWorkspaceAndMember)
{
    MessageChannelEntity channel;
    channel.slackChannel = slackMessageChannelEntityFromJson(parse(R"({"id": "C03PLAN", "name": "planning"})"));
    channel.teamId = QStringLiteral("T01HARBOR");
    channel.meId = QStringLiteral("U02LKQ7M3");
    const QJsonObject json = messageChannelEntityToJson(channel);
    EXPECT_EQ(json, parse(R"({"type": "slack", "_slackChannel": {"id": "C03PLAN", "name": "planning"},
                              "teamId": "T01HARBOR", "meId": "U02LKQ7M3", "customName": null})"));
    const MessageChannelEntity back = messageChannelEntityFromJson(json);
    EXPECT_EQ(back, channel);
    EXPECT_FALSE(back.customName);

    MessageChannelEntity without;
    without.teamId = QStringLiteral("T1");
    EXPECT_TRUE(messageChannelEntityToJson(without).value(QStringLiteral("_slackChannel")).isNull());
    EXPECT_THROW((void)without.id(), Error);

    QJsonObject noTeam = json;
    noTeam.remove(QStringLiteral("teamId"));
    EXPECT_THROW((void)messageChannelEntityFromJson(noTeam), Error);
    QJsonObject numericMe = json;
    numericMe.insert(QStringLiteral("meId"), 4);
    EXPECT_THROW((void)messageChannelEntityFromJson(numericMe), Error);
}

TEST(ChatRecords, WorkspaceRecordsReadOnlyTheirOwnKeys)
{
    const SlackMessageMemberEntity member = slackMessageMemberEntityFromJson(
        parse(R"({"id": "U1", "has_2fa": true, "profile": {"status_text": "Out", "stats_text": "x"}})"));
    EXPECT_FALSE(member.has2fa);
    ASSERT_TRUE(member.profile);
    EXPECT_EQ(member.profile->statsText, QStringLiteral("x"));
    EXPECT_FALSE(slackMessageMemberEntityFromJson(parse(R"({"profile": null})")).profile);

    const SlackMessagEmojiEntity emoji = slackMessagEmojiEntityFromJson(parse(R"({"name": "shipit", "url": ""})"));
    EXPECT_EQ(emoji.toString(), QStringLiteral("SlackMessagEmojiEntity(name: shipit, url: )"));

    const SlackMessageTeamEntity team =
        slackMessageTeamEntityFromJson(parse(R"({"id": "T1", "name": "Harbor", "domain": "harbor", "email_domain": ""})"));
    EXPECT_EQ(slackMessageTeamEntityToJson(team),
              parse(R"({"id": "T1", "name": "Harbor", "domain": "harbor", "email_domain": ""})"));

    const SlackMessageChannelEntity channel =
        slackMessageChannelEntityFromJson(parse(R"({"last_updated": "2025-09-11T03:00:00.250Z"})"));
    const SlackMessageChannelEntity back = slackMessageChannelEntityFromJson(slackMessageChannelEntityToJson(channel));
    EXPECT_EQ(back.lastUpdated->toMSecsSinceEpoch(), channel.lastUpdated->toMSecsSinceEpoch());
}

TEST(ChatRecords, GroupCreationTimesComeFromWholeSeconds)
{
    MessageGroupEntity group{slackMessageGroupEntityFromJson(parse(R"({"date_create": 0})"))};
    ASSERT_TRUE(group.createdAt());
    EXPECT_EQ(group.createdAt()->toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(MessageGroupEntity{}.createdAt());
    MessageGroupEntity far{slackMessageGroupEntityFromJson(parse(R"({"date_create": 8640000000001})"))};
    EXPECT_THROW((void)far.createdAt(), Error);
}

TEST(ChatRecords, NormalizingAStyleTurnsAListStyleIntoFlagsAndLeavesTheRestAlone)
{
    const QJsonObject list = parse(R"({"type": "rich_text_list", "style": "bullet", "indent": 1, "elements": []})");
    const QJsonObject normalized = normalizeElementStyle(list);
    EXPECT_EQ(normalized.value(QStringLiteral("style")), QJsonValue(parse(R"({"bullet": true})")));
    EXPECT_EQ(list.value(QStringLiteral("style")), QJsonValue(QStringLiteral("bullet")));
    EXPECT_EQ(slackMessageBlockRichTextElementEntityFromJson(normalized).style,
              (QMap<QString, bool>{{QStringLiteral("bullet"), true}}));

    const QJsonObject flags = parse(R"({"type": "text", "style": {"bold": true}})");
    const QJsonObject none = parse(R"({"type": "text"})");
    EXPECT_EQ(normalizeElementStyle(flags), flags);
    EXPECT_EQ(normalizeElementStyle(none), none);

    const SlackMessageBlockElementEntity part = slackMessageBlockElementEntityFromJson(list);
    EXPECT_EQ(part.style, QStringLiteral("bullet"));
    EXPECT_EQ(part.indent, 1);
}

TEST(ChatRecords, TheRichTextWalkReadsPartsAndNestedElements)
{
    const SlackMessageEntity message = slackMessageEntityFromJson(fixture(QStringLiteral("history_message.json")));
    const MessageBlockEntity block{message.blocks->first()};
    const QList<MessageRichTextEntity> parts = block.elements();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].slackRichText.type, SlackMessageBlockElementEntityType::richTextSection);
    const QList<MessageRichTextElementEntity> runs = parts[0].elements();
    ASSERT_EQ(runs.size(), 6);
    EXPECT_EQ(runs[1].userId(), QStringLiteral("U04RT19XK"));
    EXPECT_EQ(runs[3].slackRichTextElement.style, (QMap<QString, bool>{{QStringLiteral("bold"), true}}));

    ASSERT_EQ(parts[1].slackRichText.type, SlackMessageBlockElementEntityType::richTextList);
    const QList<MessageRichTextElementEntity> items = parts[1].elements();
    ASSERT_EQ(items.size(), 2);
    const QList<MessageRichTextElementEntity> link = items[1].elements();
    ASSERT_EQ(link.size(), 1);
    EXPECT_EQ(link[0].slackRichTextElement.url, QStringLiteral("https://harbor-labs.example/cohorts"));

    EXPECT_TRUE(MessageBlockEntity{}.elements().isEmpty());
    EXPECT_TRUE(MessageRichTextEntity{}.elements().isEmpty());
    EXPECT_TRUE(MessageRichTextElementEntity{}.elements().isEmpty());
    EXPECT_EQ(MessageRichTextEntity{}.text(), QString());

    // A context block's parts are not rich-text parts.
    const MessageBlockEntity context{slackMessageBlockEntityFromJson(
        parse(R"({"type": "context", "elements": [{"type": "plain_text", "text": "Posted by Jira"}]})"))};
    EXPECT_THROW((void)context.elements(), Error);

    EXPECT_EQ(MessageRichTextEntity{parts[0].slackRichText}, parts[0]);
}

} // namespace
