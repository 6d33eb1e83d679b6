/*
 * Tests the Graph batch request and the helpers that build its parts. Parts are JSON objects;
 * graphBatchRequest cuts a list of them into posts, sends these in order and joins the answers
 * into one list. The fixture's peer unpacks each post, applies the parts to its mailbox and
 * records them, so a test can compare the answers, the post sizes and the stored messages. An
 * answer is matched to its part by id, since the order may differ. The last test needs no peer and
 * compares the built parts as plain JSON.
 */
#include "app/features/mail/data/graph/graph_batch.h"
#include "app/features/mail/data/graph/graph_http.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("graph-mail-token");

QJsonObject message(const QString &id, const QString &conversationId, const QString &folder = QStringLiteral("inbox-id"))
{
    return QJsonObject{{"id", id},
                       {"conversationId", conversationId},
                       {"parentFolderId", folder},
                       {"subject", "Quarterly figures"},
                       {"isRead", false},
                       {"flag", QJsonObject{{"flagStatus", "notFlagged"}}},
                       {"receivedDateTime", "2025-09-09T11:20:00Z"}};
}

QJsonArray folders()
{
    return QJsonArray{QJsonObject{{"id", "inbox-id"}, {"wellKnownName", "inbox"}, {"displayName", "Inbox"}},
                      QJsonObject{{"id", "archive-id"}, {"wellKnownName", "archive"}, {"displayName", "Archive"}},
                      QJsonObject{{"id", "deleted-id"}, {"wellKnownName", "deleteditems"}, {"displayName", "Deleted Items"}}};
}

// Gives each test a fresh peer with a token and folders but no messages; tests that need some set
// them first.
class GraphBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken(kToken);
        peer.setFolders(folders());
    }
    QList<QJsonObject> send(const QList<QJsonObject> &parts)
    {
        return runAsync(graphBatchRequest(peer.graphRoot(), kToken, parts));
    }
    // The parts are the same request apart from their ids, so a lost or misplaced answer can be
    // told by its id alone.
    static QList<QJsonObject> folderParts(int count)
    {
        QList<QJsonObject> parts;
        for (int i = 0; i < count; ++i)
            parts << QJsonObject{{"id", QStringLiteral("part-%1").arg(i)}, {"method", "GET"}, {"url", "/me/mailFolders/inbox"}};
        return parts;
    }
    // Keeps the order of the answers, which the order test relies on.
    static QStringList ids(const QList<QJsonObject> &answers)
    {
        QStringList list;
        for (const QJsonObject &answer : answers)
            list << answer.value("id").toString();
        return list;
    }

    GraphMailPeer peer;
};

} // namespace

TEST_F(GraphBatchTest, PartsGoOutTwentyToAPostInOrderAndEveryAnswerComesBack)
{
    // The sizes sit around the limit: no parts send no post, 20 just fill one, and 21 spill a
    // single part into a second.
    const std::pair<int, QList<int>> cases[] = {
        {0, {}}, {1, {1}}, {20, {20}}, {21, {20, 1}}, {45, {20, 20, 5}},
    };
    for (const auto &[count, sizes] : cases) {
        peer.clear();
        const QList<QJsonObject> answers = send(folderParts(count));
        EXPECT_EQ(peer.batchSizes(), sizes) << count << " parts";
        // The peer answers each POST last part first: Graph's order is kept, chunk by chunk.
        QStringList expected;
        // Builds the ids in the order they should come back. For 21 parts that is part-19 down to
        // part-0, then part-20: reversed within a post, while the posts themselves stay in
        // sequence.
        for (int from = 0; from < count; from += kGraphBatchSize) {
            for (int i = std::min(count, from + kGraphBatchSize) - 1; i >= from; --i)
                expected << QStringLiteral("part-%1").arg(i);
        }
        EXPECT_EQ(ids(answers), expected) << count << " parts";
        for (const QJsonObject &answer : answers) {
            EXPECT_EQ(answer.value("status").toInt(), 200);
            EXPECT_EQ(answer.value("body").toObject().value("id").toString(), "inbox-id");
        }
    }
}

TEST_F(GraphBatchTest, TheTokenTravelsOnlyInTheOuterRequest)
{
    peer.setMessages(QJsonArray{message("m1", "c1"), message("m2", "c1")});
    QJsonObject handMade = graphMovePart("m2", "archive");
    // Replaces the headers the helper made with a set that holds the token, under a key in lower
    // case, so removing it must not depend on the spelling of the name.
    handMade.insert("headers", QJsonObject{{"Content-Type", "application/json"}, {"authorization", QString("Bearer " + kToken)}});
    const QList<QJsonObject> answers = send({graphMovePart("m1", "archive"), handMade});
    ASSERT_EQ(answers.size(), 2);
    for (const QJsonObject &answer : answers)
        EXPECT_EQ(answer.value("status").toInt(), 201) << answer.value("id").toString().toStdString();
    ASSERT_EQ(peer.requests().size(), 2);
    for (const GraphMailPeer::Request &request : peer.requests()) {
        // The peer records one request per part, and the token seen with each comes from the outer
        // post; the part's own headers are down to the content type.
        EXPECT_EQ(request.authorization, "Bearer " + kToken.toUtf8());
        EXPECT_EQ(request.headers, QJsonObject({{"Content-Type", "application/json"}})) << request.partId.toStdString();
    }
    ASSERT_EQ(peer.batchBodies().size(), 1);
    // The raw body is searched as well, so the token could not hide in some other place in the
    // post.
    EXPECT_FALSE(peer.batchBodies().first().contains(kToken.toUtf8()));
}

TEST_F(GraphBatchTest, ARefusedPostAddsNothingAndTheLaterPostsStillGo)
{
    // Posts are counted from 0, so this refuses the second one, which holds part-20 to part-39. Of
    // 45 parts 25 are answered, and the call does not throw: a caller finds the refused parts by
    // their absent ids.
    peer.refuseBatch(1, 429);
    const QList<QJsonObject> answers = send(folderParts(45));
    EXPECT_EQ(peer.batchSizes(), (QList<int>{20, 20, 5}));
    const QStringList answered = ids(answers);
    EXPECT_EQ(answered.size(), 25);
    EXPECT_TRUE(answered.contains("part-0"));
    EXPECT_FALSE(answered.contains("part-20"));
    EXPECT_FALSE(answered.contains("part-39"));
    EXPECT_TRUE(answered.contains("part-40"));
}

TEST_F(GraphBatchTest, AnAnswerThatIsNotJsonOrNoAnswerAtAllFails)
{
    // Unlike a refused post, an unreadable answer fails the whole call, and the 20 answers of the
    // first post are lost to the caller with it.
    peer.garbleBatch(1);
    EXPECT_THROW(send(folderParts(30)), ServiceRequestError);
    EXPECT_EQ(peer.batchSizes(), (QList<int>{20, 10}));

    // Listening for a moment gets a free port from the system; once closed, nothing answers there,
    // so the connection itself fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/v1.0").arg(closed.serverPort()));
    closed.close();
    EXPECT_THROW(runAsync(graphBatchRequest(nowhere, kToken, folderParts(1))), ServiceRequestError);
}

TEST_F(GraphBatchTest, EachPartKindReachesItsMessageWhateverItsIdHolds)
{
    // Each id would break a URL in its own way if put in as it is: a slash splits the segment, ?
    // and # end the path, two dots climb a level, and a percent sign starts an escape. The
    // apostrophe matters in the filter, where it would close the quoted text.
    const QStringList awkward = {"AAMkAGI2/THVbAAA=", "it's", "a&b#c?d", "..", "100% sure"};
    QJsonArray mailbox;
    for (const QString &id : awkward)
        mailbox.append(message(id, QStringLiteral("conv ") + id));
    peer.setMessages(mailbox);

    QList<QJsonObject> parts;
    // The conversation id goes into the filter and the message id becomes the part's id. As each
    // message has a conversation of its own, exactly one must be found, and its id must equal that
    // of the answer.
    for (const QString &id : awkward)
        parts << graphConversationPart(id, QStringLiteral("conv ") + id);
    QList<QJsonObject> answers = send(parts);
    ASSERT_EQ(answers.size(), awkward.size());
    for (const QJsonObject &answer : answers) {
        const QJsonArray value = answer.value("body").toObject().value("value").toArray();
        ASSERT_EQ(value.size(), 1) << answer.value("id").toString().toStdString();
        EXPECT_EQ(value.first().toObject().value("id").toString(), answer.value("id").toString());
    }

    parts.clear();
    // Two parts for each of the five messages make ten, which still fit into one post.
    for (const QString &id : awkward)
        parts << graphReadPart(peer.graphRoot(), id, true) << graphFlagPart(peer.graphRoot(), id, true);
    answers = send(parts);
    ASSERT_EQ(answers.size(), 2 * awkward.size());
    for (const QJsonObject &answer : answers)
        EXPECT_EQ(answer.value("status").toInt(), 200) << answer.value("id").toString().toStdString();
    for (const QJsonValue &value : peer.messages()) {
        EXPECT_TRUE(value.toObject().value("isRead").toBool());
        EXPECT_EQ(value.toObject().value("flag").toObject().value("flagStatus").toString(), "flagged");
    }

    // Drops what was recorded but keeps the messages, which the next parts work on.
    peer.clear();
    parts.clear();
    parts << graphMovePart(awkward.at(0), "deleteditems") << graphPermanentDeletePart(awkward.at(1))
          << graphDeletePart(awkward.at(2)) << graphWellKnownFolderPart("archive");
    answers = send(parts);
    // Statuses are looked up by id because the peer answers in reverse. A move gives 201, both
    // kinds of deletion give 204 and have no body, and reading the folder gives 200.
    QHash<QString, int> statuses;
    for (const QJsonObject &answer : answers)
        statuses.insert(answer.value("id").toString(), answer.value("status").toInt());
    EXPECT_EQ(statuses.value(awkward.at(0)), 201);
    EXPECT_EQ(statuses.value(awkward.at(1)), 204);
    EXPECT_EQ(statuses.value(awkward.at(2)), 204);
    EXPECT_EQ(statuses.value("archive"), 200);
    // DELETE only moves a message to Deleted Items; permanentDelete removes it.
    EXPECT_EQ(peer.messages().size(), awkward.size() - 1);
    // The first message was moved here by name. The second of the list is gone for good, so index
    // 1 now holds the third, which the plain DELETE put into the same folder.
    EXPECT_EQ(peer.messages().at(0).toObject().value("parentFolderId").toString(), "deleted-id");
    EXPECT_EQ(peer.messages().at(1).toObject().value("parentFolderId").toString(), "deleted-id");
}

TEST(GraphParts, KindsCarryExactlyTheirKeys)
{
    const QUrl root(QStringLiteral("https://graph.microsoft.com/v1.0"));
    const QJsonObject json{{"Content-Type", "application/json"}};
    // Whole objects are compared, so an extra key fails as much as an absent one: parts without a
    // body must have no headers either. For m/1 the slash is escaped in the url but not in the
    // part's id, which has to match the answer. The filter decodes to conversationId eq 'c1'.
    const std::pair<QJsonObject, QJsonObject> cases[] = {
        {graphReadPart(root, "m/1", false),
         QJsonObject{{"id", "m/1"}, {"method", "PATCH"}, {"url", "/me/messages/m%2F1"},
                     {"body", QJsonObject{{"isRead", false}}}, {"headers", json}}},
        {graphFlagPart(root, "m1", false),
         QJsonObject{{"id", "m1"}, {"method", "PATCH"}, {"url", "/me/messages/m1"},
                     {"body", QJsonObject{{"flag", QJsonObject{{"flagStatus", "notFlagged"}}}}}, {"headers", json}}},
        {graphMovePart("m1", "junkemail"),
         QJsonObject{{"id", "m1"}, {"method", "POST"}, {"url", "/me/messages/m1/move"},
                     {"body", QJsonObject{{"destinationId", "junkemail"}}}, {"headers", json}}},
        {graphPermanentDeletePart("m1"),
         QJsonObject{{"id", "m1"}, {"method", "POST"}, {"url", "/me/messages/m1/permanentDelete"}}},
        {graphDeletePart("m1"), QJsonObject{{"id", "m1"}, {"method", "DELETE"}, {"url", "/me/messages/m1"}}},
        {graphConversationPart("m1", "c1"),
         QJsonObject{{"id", "m1"}, {"method", "GET"}, {"url", "/me/messages?$filter=conversationId%20eq%20%27c1%27&$top=100"}}},
        {graphWellKnownFolderPart("sentitems"),
         QJsonObject{{"id", "sentitems"}, {"method", "GET"}, {"url", "/me/mailFolders/sentitems"}}},
    };
    for (const auto &[part, expected] : cases)
        EXPECT_EQ(part, expected) << part.value("url").toString().toStdString();
}
