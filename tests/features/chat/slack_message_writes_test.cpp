// Writes to Slack against a local peer: posts and edits, deletes and reactions, read
// marks in the backend and in Slack, and sharing uploaded files.

#include "app/core/http_client_factory.h"
#include "app/features/chat/data/slack_message_writes.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::SlackPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("xoxp-harbor-7781");

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

using chat_test::FakeSlackAccounts;

class ReadRows final : public ChatReadStateWriter {
public:
    QList<MessageUnreadEntity> rows;
    bool refuse = false;
    QCoro::Task<> upsertUnread(MessageUnreadEntity row) override
    {
        if (refuse)
            throw Error(QStringLiteral("permission denied for table message_unread"));
        rows.append(row);
        co_return;
    }
};

class SlackWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_saved = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = m_peer.apiUrl();
        setSlackApiSettings(settings);
        m_peer.addToken(kToken);
        auto accounts = std::make_shared<FakeSlackAccounts>();
        SlackAccount account;
        account.email = QStringLiteral("priya@harbor-labs.example");
        MessageTeamEntity team;
        team.slackTeam.id = QStringLiteral("T01HARBOR");
        account.team = team;
        account.accessToken.insert(QStringLiteral("access_token"), kToken);
        accounts->accounts = {account};
        m_rows = std::make_shared<ReadRows>();
        m_writer = std::make_unique<SlackMessageWriter>(std::make_shared<SlackRequestFrame>(accounts, nullptr), m_rows);
        m_planning.slackChannel = SlackMessageChannelEntity{};
        m_planning.slackChannel->id = QStringLiteral("C03PLAN");
        m_planning.teamId = QStringLiteral("T01HARBOR");
        m_planning.meId = QStringLiteral("U02LKQ7M3");
    }
    void TearDown() override { setSlackApiSettings(m_saved); }

    QJsonObject sentBody(qsizetype index = 0) const
    {
        return QJsonDocument::fromJson(m_peer.requests().at(index).body).object();
    }

    SlackPeer m_peer;
    SlackApiSettings m_saved;
    std::shared_ptr<ReadRows> m_rows;
    std::unique_ptr<SlackMessageWriter> m_writer;
    MessageChannelEntity m_planning;
};

MessageEntity draft(const char *json)
{
    MessageEntity message;
    message.slackMessage = slackMessageEntityFromJson(parse(json));
    return message;
}

TEST_F(SlackWrites, ANewMessageSendsItsChannelAndTextAndComesBackAsSlackHoldsIt)
{
    m_peer.setAnswers(QStringLiteral("chat.postMessage"), {{parse(R"({"ok": true, "channel": "C03PLAN", "ts": "1726030000.000200",
        "message": {"type": "message", "user": "U02LKQ7M3", "text": "Standup moved to 9:30", "ts": "1726030000.000200"}})")}});
    const MessageEntity posted = runAsync(m_writer->postOrUpdateMessage(
        m_planning, false, draft(R"({"text": "Standup moved to 9:30", "ts": "1726029999.990000", "is_local_temp_message": true})"),
        std::nullopt));
    EXPECT_EQ(posted.slackMessage.ts, QStringLiteral("1726030000.000200"));
    EXPECT_EQ(sentBody(), parse(R"({"channel": "C03PLAN", "text": "Standup moved to 9:30"})"));
    EXPECT_EQ(m_peer.requests().first().path, QStringLiteral("/api/chat.postMessage"));
}

TEST_F(SlackWrites, AnEditedReplyCarriesItsTsBlocksAndAttachmentsButNoThread)
{
    m_peer.setAnswers(QStringLiteral("chat.update"), {{parse(R"({"ok": true, "message": {"ts": "1726027211.004100", "text": "v2"}})")}});
    const MessageEntity edited = draft(R"({"ts": "1726027211.004100", "text": "v2",
        "attachments": [{"text": "Revenue model FY25", "color": "#0F9D58"}],
        "blocks": [{"type": "rich_text", "elements": [{"type": "rich_text_section", "junk": null,
                    "elements": [{"type": "text", "text": "v2", "style": null}, null, [null, 1]]}]}]})");
    (void)runAsync(m_writer->postOrUpdateMessage(m_planning, true, edited, QStringLiteral("1726023600.123400")));
    const QJsonObject body = sentBody();
    EXPECT_EQ(m_peer.requests().first().path, QStringLiteral("/api/chat.update"));
    EXPECT_EQ(body.value(QStringLiteral("ts")).toString(), QStringLiteral("1726027211.004100"));
    // Slack's chat.update refuses "thread_ts": the ts names the reply.
    EXPECT_FALSE(body.contains(QStringLiteral("thread_ts")));
    EXPECT_TRUE(m_peer.refusals().isEmpty()) << m_peer.refusals().join(", ").toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(body.value(QStringLiteral("attachments")).toString().toUtf8()).array(),
              (QJsonArray{parse(R"({"text": "Revenue model FY25", "color": "#0F9D58"})")}));
    // Nulls are gone from objects and from lists of objects; a list inside a list keeps them.
    EXPECT_EQ(QJsonDocument::fromJson(body.value(QStringLiteral("blocks")).toString().toUtf8()).array(),
              QJsonDocument::fromJson(R"([{"type": "rich_text", "elements": [{"type": "rich_text_section",
                  "elements": [{"type": "text", "text": "v2"}, [null, 1]]}]}])").array());
}

TEST_F(SlackWrites, AMessageSlackTookIsNotReportedAsFailedWhenItsCopyDoesNotRead)
{
    m_peer.setAnswers(QStringLiteral("chat.postMessage"), {{parse(R"({"ok": true, "ts": "1726030000.000200",
        "message": {"ts": "1726030000.000200", "text": "Huddle notes", "subtype": "huddle_summary"}})")}});
    const MessageEntity posted = runAsync(m_writer->postOrUpdateMessage(
        m_planning, false, draft(R"({"text": "Huddle notes", "ts": "1726029999.990000", "is_local_temp_message": true})"),
        std::nullopt));
    EXPECT_EQ(posted.slackMessage.ts, QStringLiteral("1726030000.000200"));
    EXPECT_EQ(posted.slackMessage.text, QStringLiteral("Huddle notes"));
    EXPECT_FALSE(posted.slackMessage.isLocalTempMessage);
    EXPECT_EQ(m_peer.requestsTo(QStringLiteral("/api/chat.postMessage")), 1);

    m_peer.setAnswers(QStringLiteral("chat.postMessage"), {{parse(R"({"ok": false, "error": "not_in_channel"})")}});
    EXPECT_THROW((void)runAsync(m_writer->postOrUpdateMessage(m_planning, false, draft(R"({"text": "x"})"), std::nullopt)),
                 TypeError);
}

TEST_F(SlackWrites, DeletesAndReactionsGiveSlacksOk)
{
    m_peer.setAnswers(QStringLiteral("chat.delete"), {{parse(R"({"ok": false, "error": "cant_delete_message"})")},
                                                      {parse(R"({"error": "odd"})")}});
    EXPECT_FALSE(runAsync(m_writer->deleteSlackMessage(QStringLiteral("C03PLAN"), QStringLiteral("1.5"), QStringLiteral("T01HARBOR"))));
    EXPECT_EQ(sentBody(), parse(R"({"channel": "C03PLAN", "ts": "1.5"})"));
    EXPECT_THROW((void)runAsync(m_writer->deleteSlackMessage(QStringLiteral("C03PLAN"), QStringLiteral("1.5"),
                                                             QStringLiteral("T01HARBOR"))),
                 TypeError);

    m_peer.setAnswers(QStringLiteral("reactions.add"), {{parse(R"({"ok": true})")}});
    EXPECT_TRUE(runAsync(m_writer->addSlackReaction(QStringLiteral("C03PLAN"), QStringLiteral("tada"),
                                                    QStringLiteral("1726023600.123400"), QStringLiteral("T01HARBOR"))));
    EXPECT_EQ(sentBody(2), parse(R"({"channel": "C03PLAN", "name": "tada", "timestamp": "1726023600.123400"})"));
    EXPECT_THROW((void)runAsync(m_writer->removeSlackReaction(QStringLiteral("C1"), QStringLiteral("tada"), QStringLiteral("1.5"),
                                                              QStringLiteral("T09NORTH"))),
                 Error);
    EXPECT_EQ(m_peer.requests().size(), 3);
}

// The read ts reaches the backend row and Slack exactly, microseconds included, and the
// row carries what was read, not a newer message the user has not seen.
TEST_F(SlackWrites, AReadMarkCarriesTheExactReadTsToTheRowAndToSlack)
{
    m_peer.setAnswers(QStringLiteral("conversations.mark"), {{parse(R"({"ok": true})")}});
    runAsync(m_writer->markConversationRead(QStringLiteral("C03PLAN"), QStringLiteral("1726023600.123456"),
                                            QStringLiteral("T01HARBOR"), QStringLiteral("user-1")));
    ASSERT_EQ(m_rows->rows.size(), 1);
    EXPECT_EQ(m_rows->rows.first().id, QStringLiteral("user-1T01HARBORC03PLAN"));
    EXPECT_EQ(messageUnreadEntityToJson(m_rows->rows.first()).value(QStringLiteral("last_message_user_read_at")).toString(),
              QStringLiteral("2024-09-11T03:00:00.123456Z"));
    EXPECT_EQ(sentBody(), parse(R"({"channel": "C03PLAN", "ts": "1726023600.123456"})"));
}

TEST_F(SlackWrites, AReadMarkThatEitherSideRefusesIsAFailure)
{
    const QString readTs = QStringLiteral("1757583000.250000");
    m_peer.setAnswers(QStringLiteral("conversations.mark"), {{parse(R"({"ok": false, "error": "channel_not_found"})")}});
    EXPECT_THROW(runAsync(m_writer->markConversationRead(QStringLiteral("C03PLAN"), readTs, QStringLiteral("T01HARBOR"),
                                                         QStringLiteral("user-1"))),
                 Error);
    EXPECT_EQ(sentBody().value(QStringLiteral("ts")).toString(), QStringLiteral("1757583000.250000"));

    m_rows->refuse = true;
    const qsizetype before = m_peer.requests().size();
    EXPECT_THROW(runAsync(m_writer->markConversationRead(QStringLiteral("C03PLAN"), readTs, QStringLiteral("T01HARBOR"),
                                                         QStringLiteral("user-1"))),
                 Error);
    // Slack's cursor is not moved when the backend did not store the read time.
    EXPECT_EQ(m_peer.requests().size(), before);
}

TEST_F(SlackWrites, FilesUploadToTheAddressSlackGivesAndAreSharedAfterwards)
{
    QUrl uploadUrl = m_peer.url();
    uploadUrl.setPath(QStringLiteral("/upload/CwABAAAAXw"));
    m_peer.setAnswers(QStringLiteral("files.getUploadURLExternal"),
                      {{QJsonObject{{"ok", true}, {"upload_url", uploadUrl.toString()}, {"file_id", "F07N2BD5K1L"}}}});
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const std::optional<QString> fileId =
        runAsync(m_writer->uploadFileToSlack(QStringLiteral("whiteboard.jpg"), png, QStringLiteral("T01HARBOR")));
    EXPECT_EQ(fileId, QStringLiteral("F07N2BD5K1L"));
    const QUrlQuery asked(m_peer.requests().at(0).query);
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("filename")), QStringLiteral("whiteboard.jpg"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("length")), QString::number(png.size()));
    const SlackPeer::Request &upload = m_peer.requests().at(1);
    EXPECT_EQ(upload.path, QStringLiteral("/upload/CwABAAAAXw"));
    EXPECT_TRUE(upload.body.contains("Content-Type: image/png")) << upload.body.constData();

    m_peer.setUploadStatus(500);
    EXPECT_FALSE(runAsync(m_writer->uploadFileToSlack(QStringLiteral("notes.txt"), "notes", QStringLiteral("T01HARBOR"))));

    m_peer.setAnswers(QStringLiteral("files.completeUploadExternal"),
                      {{parse(R"({"ok": true, "files": [{"id": "F07N2BD5K1L", "name": "whiteboard.jpg"}, "odd", {"id": 4}]})")}});
    const QList<MessageFileEntity> shared = runAsync(m_writer->completeFileUpload(
        QStringLiteral("C03PLAN"), {{QStringLiteral("F07N2BD5K1L"), QStringLiteral("whiteboard.jpg")}},
        draft(R"({"text": "Whiteboard from today"})"), QStringLiteral("T01HARBOR"), std::nullopt));
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared.first().id(), QStringLiteral("F07N2BD5K1L"));
    const QJsonObject body = QJsonDocument::fromJson(m_peer.requests().last().body).object();
    EXPECT_EQ(body.value(QStringLiteral("initial_comment")).toString(), QStringLiteral("Whiteboard from today"));
    EXPECT_EQ(body.value(QStringLiteral("files")).toString(), QStringLiteral(R"([{"id":"F07N2BD5K1L","title":"whiteboard.jpg"}])"));
}

TEST(UploadContentTypes, LeadingBytesThenTheNameThenPng)
{
    EXPECT_EQ(uploadContentType(QStringLiteral("report.pdf"), QByteArray::fromHex("89504e470d0a1a0a")), QStringLiteral("image/png"));
    EXPECT_EQ(uploadContentType(QStringLiteral("deck.pdf"), QByteArray::fromHex("00010203")), QStringLiteral("application/pdf"));
    EXPECT_EQ(uploadContentType(QStringLiteral("blob.zzqq"), QByteArray::fromHex("00010203")), QStringLiteral("image/png"));
}

} // namespace
