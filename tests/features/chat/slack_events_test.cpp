// Slack events forwarded by the backend and what the chat logic reads from them.

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/slack_message_event.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

MessageEventEntity event(const char *inner)
{
    const QJsonObject payload{{QStringLiteral("messageEventType"), QStringLiteral("slack")},
                              {QStringLiteral("_messageEvent"), QJsonDocument::fromJson(QByteArray(inner)).object()}};
    return parseSlackEventPayload(payload);
}

MessageChannelEntity planning()
{
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = QStringLiteral("C03PLAN");
    channel.teamId = QStringLiteral("T01HARBOR");
    channel.meId = QStringLiteral("U02LKQ7M3");
    return channel;
}

using Accessor = std::optional<QString> (*)(const MessageEventEntity &);

struct Expectation {
    const char *name;
    Accessor accessor;
    std::optional<QString> value;
};

void expectAll(const MessageEventEntity &e, std::initializer_list<Expectation> expectations, const char *what)
{
    for (const Expectation &x : expectations)
        EXPECT_EQ(x.accessor(e), x.value) << what << ": " << x.name;
}


TEST(SlackEvents, ANewMessageIsReadFromTheEventItself)
{
    const MessageEventEntity e = event(R"({"type": "message", "channel": "C03PLAN", "user": "U04RT19XK", "team": "T01HARBOR",
                                          "ts": "1726023600.123400", "text": "On it", "channel_type": "channel"})");
    expectAll(e,
              {{"team", eventTeamId, QStringLiteral("T01HARBOR")},
               {"channel", eventChannelId, QStringLiteral("C03PLAN")},
               {"message ts", eventMessageTs, QStringLiteral("1726023600.123400")},
               {"thread ts", eventThreadTs, std::nullopt},
               {"inner ts", eventInnerMessageTs, std::nullopt},
               {"user", eventUserId, QStringLiteral("U04RT19XK")}},
              "new message");
    EXPECT_EQ(eventDateTime(e)->toMSecsSinceEpoch(), 1726023600123);

    const MessageEntity message = eventToMessage(e, planning());
    EXPECT_EQ(message.slackMessage.user, QStringLiteral("U04RT19XK"));
    EXPECT_EQ(message.slackMessage.text, QStringLiteral("On it"));
    EXPECT_EQ(message.slackMessage.ts, QStringLiteral("1726023600.123400"));
    EXPECT_EQ(message.slackMessage.channel, QStringLiteral("C03PLAN"));
    EXPECT_THROW((void)eventToMessage(e, MessageChannelEntity{}), Error);
}

TEST(SlackEvents, AChangedMessageIsReadFromItsNewAndOldVersions)
{
    const MessageEventEntity e = event(R"({"type": "message", "subtype": "message_changed", "channel": "C03PLAN",
        "ts": "1726023655.000200",
        "message": {"type": "message", "user": "U02LKQ7M3", "text": "Deck v2 is up", "ts": "1726023600.123400",
                    "thread_ts": "1726023000.000100", "permalink": "https://x"},
        "previous_message": {"user": "U02LKQ7M3", "text": "Deck is up", "ts": "1726023600.123400",
                             "thread_ts": "1726023000.000100"}})");
    expectAll(e,
              {{"message ts", eventMessageTs, QStringLiteral("1726023600.123400")},
               {"thread ts", eventThreadTs, QStringLiteral("1726023000.000100")},
               {"inner ts", eventInnerMessageTs, QStringLiteral("1726023600.123400")},
               {"inner thread", eventMessageThreadTs, QStringLiteral("1726023000.000100")},
               {"user", eventUserId, QStringLiteral("U02LKQ7M3")}},
              "changed message");
    const MessageEntity message = eventToMessage(e, planning());
    EXPECT_EQ(message.slackMessage.text, QStringLiteral("Deck v2 is up"));
    EXPECT_EQ(message.slackMessage.channel, QStringLiteral("C03PLAN"));

    const MessageEventEntity deleted = event(R"({"type": "message", "subtype": "message_deleted",
        "deleted_ts": "1726023600.123400", "previous_message": {"user": "U07MQ2ZTE", "ts": "1726023600.123400"}})");
    EXPECT_EQ(eventUserId(deleted), QStringLiteral("U07MQ2ZTE"));
}

TEST(SlackEvents, AReactionIsAboutItsItem)
{
    const MessageEventEntity e = event(R"({"type": "reaction_added", "user": "U04RT19XK", "reaction": "tada",
        "item_user": "U02LKQ7M3", "item": {"type": "message", "channel": "C03PLAN", "ts": "1726023600.123400"},
        "event_ts": "1726023999.000300", "channel": "CIGNORED"})");
    expectAll(e,
              {{"channel", eventChannelId, QStringLiteral("C03PLAN")},
               {"message ts", eventMessageTs, QStringLiteral("1726023600.123400")},
               {"thread ts", eventThreadTs, QStringLiteral("1726023600.123400")},
               {"inner ts", eventInnerMessageTs, std::nullopt}},
              "reaction");
    EXPECT_FALSE(eventDateTime(e));

    const MessageEventEntity odd = event(R"({"type": "reaction_removed", "item": {"channel": 7}})");
    EXPECT_THROW((void)eventChannelId(odd), TypeError);
}

TEST(SlackEvents, AnEventWithoutATypeAnswersOnlyItsUserAndTime)
{
    const MessageEventEntity e = event(R"({"user": "U1", "team": "T1", "channel": "C1", "ts": "1.5"})");
    expectAll(e,
              {{"team", eventTeamId, std::nullopt},
               {"channel", eventChannelId, std::nullopt},
               {"message ts", eventMessageTs, std::nullopt},
               {"thread ts", eventThreadTs, std::nullopt},
               {"user", eventUserId, QStringLiteral("U1")}},
              "untyped");
    EXPECT_EQ(eventDateTime(e)->toMSecsSinceEpoch(), 1500);
}

TEST(SlackEvents, PayloadsTakeAnyTagButNeedTheirEventAndKnownKinds)
{
    const QJsonObject inner{{QStringLiteral("type"), QStringLiteral("message")}};
    EXPECT_NO_THROW((void)parseSlackEventPayload(QJsonObject{{QStringLiteral("messageEventType"), QStringLiteral("teams")},
                                                             {QStringLiteral("_messageEvent"), inner}}));
    EXPECT_NO_THROW((void)parseSlackEventPayload(QJsonObject{{QStringLiteral("_messageEvent"), inner}}));
    EXPECT_THROW((void)parseSlackEventPayload(QJsonObject{{QStringLiteral("_slackMessageEvent"), inner}}), Error);
    EXPECT_THROW((void)event(R"({"type": "message", "subtype": "huddle"})"), Error);
    EXPECT_THROW((void)event(R"({"type": "channel_created"})"), Error);

    const MessageEventEntity e = event(R"({"type": "reaction_added", "subtype": "bot_message", "junk": 1})");
    const QJsonObject written = messageEventEntityToJson(e);
    EXPECT_EQ(written.value(QStringLiteral("_slackMessageEvent")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("reaction_added")},
                           {QStringLiteral("subtype"), QStringLiteral("bot_message")}}));
    EXPECT_EQ(written.value(QStringLiteral("messageEventType")).toString(), QStringLiteral("slack"));
}

} // namespace
