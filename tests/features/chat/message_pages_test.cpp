// Pages of messages, the two read-state rows of the backend and composer drafts.

#include "app/core/errors.h"
#include "app/features/chat/data/message_pages.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Invalid text becomes an empty object, which lacks both required keys. The literals here must be
// valid JSON, or a rejection case would pass for another reason than the one it shows.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Both the message list and the more flag are required, and fields that are present must have the
// right type.
TEST(MessagePages, APageNeedsItsMessagesAndItsMoreFlag)
{
    // In turn: no flag, no list, a null list, an entry that is no object, a flag given as text, a
    // page token given as a number, and a channel without its data. Expecting Error leaves open
    // which kind of error each one raises.
    for (const char *bad : {R"({"messages": []})", R"({"has_more": false})", R"({"messages": null, "has_more": false})",
                            R"({"messages": ["m"], "has_more": false})", R"({"messages": [], "has_more": "no"})",
                            R"({"messages": [], "has_more": false, "next_page_tokens": {"a": 3}})",
                            R"({"messages": [], "has_more": false, "channel": {"type": "slack"}})"})
        EXPECT_THROW((void)messageFetchResultEntityFromJson(parse(bad)), Error) << bad;

    // The smallest valid page. Writing it must give back just these two keys, so unset optional
    // fields are left out and not written as null.
    const QJsonObject minimal = parse(R"({"messages": [], "has_more": false})");
    const MessageFetchResultEntity empty = messageFetchResultEntityFromJson(minimal);
    EXPECT_TRUE(empty.messages.isEmpty());
    EXPECT_EQ(messageFetchResultEntityToJson(empty), minimal);
    // For the optional channel a null means the same as a missing key, unlike the null message
    // list refused above.
    EXPECT_FALSE(messageFetchResultEntityFromJson(parse(R"({"messages": [], "has_more": true, "channel": null})")).channel);
}

TEST(MessagePages, APageWritesBackWhatItRead)
{
    // Includes explicit nulls, in customName and in one page token, because a missing key and a
    // null key make two JSON objects unequal.
    const QJsonObject json = parse(R"({
        "messages": [{"type": "slack", "_slackMessage": {"ts": "1726023600.123400", "text": "Deck is up"}},
                     {"type": "slack", "_slackMessage": {"ts": "1726023700.000100", "user": "U04RT19XK"}}],
        "has_more": true,
        "channel": {"type": "slack", "_slackChannel": {"id": "C03PLAN", "name": "planning"}, "teamId": "T01HARBOR",
                    "meId": "U02LKQ7M3", "customName": null},
        "next_cursor": "bmV4dF90czoxNzI2MDIzNjAw",
        "has_recent": false,
        "is_rate_limited": false,
        "next_page_tokens": {"T01HARBOR-priya@harbor-labs.example": "2", "T09NORTH-priya@harbor-labs.example": null}
    })");
    const MessageFetchResultEntity page = messageFetchResultEntityFromJson(json);
    ASSERT_EQ(page.messages.size(), 2);
    EXPECT_EQ(page.messages[0].slackMessage.ts, QStringLiteral("1726023600.123400"));
    ASSERT_TRUE(page.nextPageTokens);
    EXPECT_EQ(page.nextPageTokens->value(QStringLiteral("T09NORTH-priya@harbor-labs.example")), std::nullopt);
    // value() also gives an empty optional for a key that is not there, so the check above cannot
    // tell a null token from a lost one; contains() can.
    EXPECT_TRUE(page.nextPageTokens->contains(QStringLiteral("T09NORTH-priya@harbor-labs.example")));
    EXPECT_EQ(messageFetchResultEntityToJson(page), json);
    // Reads the same JSON a second time to get an independent but equal page. Equal pages must
    // have equal hashes, or they could not serve as keys in a hash container.
    const MessageFetchResultEntity again = messageFetchResultEntityFromJson(json);
    EXPECT_EQ(again, page);
    EXPECT_EQ(qHash(again), qHash(page));
    // The type shows as null because the text prints the Slack record's own type, which the JSON
    // leaves out; "slack" stands in the wrapper around it.
    EXPECT_TRUE(page.toString().startsWith(QStringLiteral("MessageFetchResultEntity(messages: [SlackMessageEntity(type: null")))
        << page.toString().toStdString();
}

TEST(MessagePages, ReadStateRowsReadInLocalTimeAndWriteUtc)
{
    // The time carries an offset of two hours: 05:00:00.250+02:00 is 03:00:00.250 UTC.
    const MessageUnreadEntity unread = messageUnreadEntityFromJson(
        parse(R"({"id": "u1T1C1", "channel_id": "C1", "team_id": "T1", "user_id": "u1",
                  "last_message_user_read_at": "2025-09-11T05:00:00.250+02:00"})"));
    EXPECT_EQ(unread.lastMessageUserReadAt.timeSpec(), Qt::LocalTime);
    // Compares moments, not clock readings, so the test holds in whatever zone the machine runs.
    EXPECT_EQ(unread.lastMessageUserReadAt.toMSecsSinceEpoch(),
              QDateTime(QDate(2025, 9, 11), QTime(3, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch());
    const QJsonObject written = messageUnreadEntityToJson(unread);
    EXPECT_EQ(written.value(QStringLiteral("last_message_user_read_at")).toString(),
              QStringLiteral("2025-09-11T03:00:00.250Z"));
    // Reading back what was written must give an equal row, although the text changed from an
    // offset to "Z".
    EXPECT_EQ(messageUnreadEntityFromJson(written), unread);
    // The row id is user, workspace and conversation joined in that order with nothing between
    // them: u1, T1 and C1 give "u1T1C1".
    EXPECT_EQ(messageUnreadRowId(QStringLiteral("u1"), QStringLiteral("T1"), QStringLiteral("C1")), QStringLiteral("u1T1C1"));

    // A missing time, an unreadable time and a number as id are all refused; the id is not
    // converted to text.
    for (const char *bad : {R"({"id": "r", "channel_id": "C1", "team_id": "T1"})",
                            R"({"id": "r", "channel_id": "C1", "team_id": "T1", "last_message_created_at": "soon"})",
                            R"({"id": 4, "channel_id": "C1", "team_id": "T1", "last_message_created_at": "2025-09-11T03:00:00Z"})"})
        EXPECT_THROW((void)messageChannelLastEntityFromJson(parse(bad)), Error) << bad;
    const MessageChannelLastEntity last = messageChannelLastEntityFromJson(
        parse(R"({"id": "r", "channel_id": "C1", "team_id": "T1", "last_message_created_at": "2025-09-11T03:00:00Z"})"));
    // The milliseconds are written even when they are zero, so "03:00:00Z" comes back as
    // "03:00:00.000Z".
    EXPECT_EQ(messageChannelLastEntityToJson(last).value(QStringLiteral("last_message_created_at")).toString(),
              QStringLiteral("2025-09-11T03:00:00.000Z"));
}

TEST(MessagePages, DraftsAreKeyedByWorkspaceConversationAndThread)
{
    // The arguments are workspace, conversation, thread, content and the message being edited.
    // Without a thread the id ends in the word "null", which keeps the conversation's own draft
    // apart from those of its threads.
    const ChatDraftEntity conversation = newChatDraft(QStringLiteral("T1"), QStringLiteral("C1"), std::nullopt,
                                                      QStringLiteral("<p>see you at 3</p>"), std::nullopt);
    EXPECT_EQ(conversation.id, QStringLiteral("T1-C1-null"));
    // The unset thread and edited message leave no key in the JSON, though the missing thread does
    // show in the id.
    EXPECT_EQ(chatDraftEntityToJson(conversation),
              parse(R"({"id": "T1-C1-null", "team_id": "T1", "channel_id": "C1", "content": "<p>see you at 3</p>"})"));

    // A draft with empty content is still valid and keeps its thread and edited message.
    const ChatDraftEntity reply = newChatDraft(QStringLiteral("T1"), QStringLiteral("C1"),
                                               QStringLiteral("1726023600.123400"), QString(),
                                               QStringLiteral("1726023700.000100"));
    // The edited message is not part of the id, so a new reply and an edit in the same thread
    // share one draft key. The thread's ts goes in as text with its trailing zeros.
    EXPECT_EQ(reply.id, QStringLiteral("T1-C1-1726023600.123400"));
    EXPECT_EQ(chatDraftEntityToJson(reply).value(QStringLiteral("editing_message_id")).toString(),
              QStringLiteral("1726023700.000100"));
    EXPECT_EQ(reply.toString(), QStringLiteral("ChatDraftEntity(id: T1-C1-1726023600.123400, teamId: T1, channelId: C1, "
                                               "threadId: 1726023600.123400, content: , editingMessageId: "
                                               "1726023700.000100)"));
}

} // namespace
