/*
 * Checks the changes made to Microsoft mail (read state, flag, moves, deletion and emptying a
 * folder) against a local Graph peer that applies them to its own mailbox. The tests look at two
 * sides: the requests the peer recorded, and where its messages are afterwards. One mail goes out
 * as a plain request and several as parts of a batch. Accounts are worked through one after the
 * other, and a failure stops before the next. What is reported and which tokens were read is kept
 * in the shared accounts object.
 */
#include "app/features/mail/data/graph/graph_actions.h"
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/graph/microsoft_mail_datasource.h"
#include "tests/features/mail/graph_accounts.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::MailAccounts;
using quorin::test::runAsync;

namespace {

const QString kMaya = QStringLiteral("maya@northwind.example");
const QString kOps = QStringLiteral("ops@northwind.example");

// Messages start unread, unflagged and in the inbox unless another folder is given, so marking,
// flagging and moving each leave a visible change.
QJsonObject message(const QString &id, const QString &folder = QStringLiteral("inbox-id"))
{
    return QJsonObject{{"id", id}, {"conversationId", QString("c-" + id)}, {"parentFolderId", folder}, {"subject", "Weekly report"},
                       {"isRead", false}, {"flag", QJsonObject{{"flagStatus", "notFlagged"}}},
                       {"receivedDateTime", "2025-09-09T08:00:00Z"}};
}

// Only the host address and the message id are filled in, so the actions under test have to manage
// with these two.
MailEntity mailOf(const QString &host, const QString &id)
{
    auto outlook = std::make_shared<OutlookMessageEntity>();
    outlook->id = id;
    return MailEntity::microsoft(host, outlook);
}

// Answers "gone" for an id that is not in the mailbox, so a test can check for deletion with the
// same helper it uses for moves.
QString folderOf(const GraphMailPeer &peer, const QString &id)
{
    for (const QJsonValue &value : peer.messages()) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject().value("parentFolderId").toString();
    }
    return QStringLiteral("gone");
}

// An absent message gives an empty object, whose isRead then reads as false.
QJsonObject messageOf(const GraphMailPeer &peer, const QString &id)
{
    for (const QJsonValue &value : peer.messages()) {
        if (value.toObject().value("id").toString() == id)
            return value.toObject();
    }
    return {};
}

class GraphActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken("maya-token");
        // Each folder has an id that differs from its well-known name. Moves name the latter and
        // messages store the former, so a test can tell what was sent from where the message
        // landed.
        peer.setFolders(QJsonArray{QJsonObject{{"id", "inbox-id"}, {"wellKnownName", "inbox"}},
                                   QJsonObject{{"id", "deleted-id"}, {"wellKnownName", "deleteditems"}},
                                   QJsonObject{{"id", "junk-id"}, {"wellKnownName", "junkemail"}},
                                   QJsonObject{{"id", "archive-id"}, {"wellKnownName", "archive"}}});
        QJsonArray mailbox;
        for (const char *id : {"m1", "m2", "m3"})
            mailbox.append(message(QString::fromLatin1(id)));
        peer.setMessages(mailbox);
    }
    GraphMailPeer peer;
    std::shared_ptr<MailAccounts> accounts = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}});
    // Members are built in the order they are declared, and this one takes the accounts and the
    // peer's address, so it has to stay below both.
    MicrosoftMailDatasource source{accounts, peer.graphRoot()};
};

} // namespace

TEST_F(GraphActionsTest, OneMailIsOneRequestAndSeveralOneBatch)
{
    struct Case {
        GraphMailAction action;
        const char *method;
        const char *path; // below the message
        const char *field;
        QJsonValue value;
        const char *folder; // where a moved message ends up
    };
    // The rows build on each other, because the mailbox is not reset between them: each undoing
    // action follows the one it undoes. So unstar meets a flagged message and untrash one that
    // really is in deleted-id; on a fresh mailbox these rows would pass without any change.
    const Case cases[] = {
        {GraphMailAction::markAsRead, "PATCH", "", "isRead", true, "inbox-id"},
        {GraphMailAction::markAsUnread, "PATCH", "", "isRead", false, "inbox-id"},
        {GraphMailAction::star, "PATCH", "", "flag", QJsonObject{{"flagStatus", "flagged"}}, "inbox-id"},
        {GraphMailAction::unstar, "PATCH", "", "flag", QJsonObject{{"flagStatus", "notFlagged"}}, "inbox-id"},
        {GraphMailAction::trash, "POST", "move", "destinationId", "deleteditems", "deleted-id"},
        {GraphMailAction::untrash, "POST", "move", "destinationId", "inbox", "inbox-id"},
        {GraphMailAction::markAsSpam, "POST", "move", "destinationId", "junkemail", "junk-id"},
        {GraphMailAction::markAsNotSpam, "POST", "move", "destinationId", "inbox", "inbox-id"},
        {GraphMailAction::archive, "POST", "move", "destinationId", "archive", "archive-id"},
        {GraphMailAction::unarchive, "POST", "move", "destinationId", "inbox", "inbox-id"},
    };
    for (const Case &c : cases) {
        const QString what = QString::number(int(c.action));
        // Clears the recorded requests but leaves the messages as they are, so the counts below
        // belong to this step alone.
        peer.clear();
        runAsync(source.apply(c.action, {mailOf(kMaya, "m1")}));
        ASSERT_EQ(peer.requests().size(), 1) << what.toStdString();
        const GraphMailPeer::Request &single = peer.requests().first();
        // A batch number of -1 marks a request that came on its own and not as part of a batch.
        EXPECT_EQ(single.batch, -1);
        EXPECT_EQ(single.method, QLatin1String(c.method));
        QStringList path{"me", "messages", "m1"};
        // Changes of a property go to the message itself and have an empty path here; moves add
        // one more segment, as in me/messages/m1/move.
        if (*c.path)
            path << QLatin1String(c.path);
        EXPECT_EQ(single.segments, path);
        EXPECT_EQ(single.body.value(QLatin1String(c.field)), c.value) << what.toStdString();
        EXPECT_EQ(single.contentType, "application/json");
        EXPECT_EQ(folderOf(peer, "m1"), QLatin1String(c.folder)) << what.toStdString();

        // The same action again with two other messages, now expected as one post of two parts.
        peer.clear();
        runAsync(source.apply(c.action, {mailOf(kMaya, "m2"), mailOf(kMaya, "m3")}));
        EXPECT_EQ(peer.batchSizes(), QList<int>{2}) << what.toStdString();
        for (const GraphMailPeer::Request &part : peer.requests()) {
            EXPECT_EQ(part.method, QLatin1String(c.method));
            EXPECT_EQ(part.body.value(QLatin1String(c.field)), c.value) << what.toStdString();
            // A part must not carry the token; it belongs to the outer request.
            EXPECT_FALSE(part.headers.contains("Authorization"));
        }
        EXPECT_EQ(folderOf(peer, "m3"), QLatin1String(c.folder)) << what.toStdString();
    }
}

TEST_F(GraphActionsTest, AFailureInOneAccountLeavesTheNextUntouched)
{
    // "maya@" comes before "ops@"; Maya's token is refused this time.
    auto two = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "stale"}, {kOps, "maya-token"}});
    MicrosoftMailDatasource both(two, peer.graphRoot());
    // Ops is named first in the list, but Maya's account is tried first. The peer would accept the
    // token of ops, so m2 would have moved had the work gone on; that it stays in the inbox shows
    // the stop.
    EXPECT_THROW(runAsync(both.apply(GraphMailAction::trash, {mailOf(kOps, "m2"), mailOf(kMaya, "m1")})), ServiceRequestError);
    EXPECT_EQ(two->asked, QStringList{kMaya});
    EXPECT_EQ(folderOf(peer, "m2"), "inbox-id");
    ASSERT_EQ(two->reported.size(), 1);
    EXPECT_TRUE(two->reported.first().startsWith(kMaya));

    // A refused change fails, alone or among others, so the caller puts it back and says
    // so; the others of the batch are made.
    peer.failFor("m3", 409);
    EXPECT_THROW(runAsync(source.apply(GraphMailAction::star, {mailOf(kMaya, "m3")})), ServiceRequestError);
    // One refused part makes the whole call throw although m1 was changed, so a caller must not
    // take the exception to mean that nothing happened.
    EXPECT_THROW(runAsync(source.apply(GraphMailAction::markAsRead, {mailOf(kMaya, "m1"), mailOf(kMaya, "m3")})),
                 ServiceRequestError);
    EXPECT_TRUE(messageOf(peer, "m1").value("isRead").toBool());
    EXPECT_FALSE(messageOf(peer, "m3").value("isRead").toBool());
}

TEST_F(GraphActionsTest, DeletingForGoodSaysWhetherEveryMessageIsGone)
{
    struct Case {
        const char *what;
        QStringList ids;
        bool expected;
    };
    // A refusal is told by the result here, not by an exception as in apply. One refused message
    // is enough for false, even when the others were deleted.
    const Case cases[] = {
        {"one message", {"m1"}, true},
        {"one that Graph refuses", {"missing"}, false},
        {"several", {"m2", "m3"}, true},
        {"several, one refused", {"m2", "missing"}, false},
    };
    for (const Case &c : cases) {
        // Puts the three messages back before each row; otherwise m2, deleted by the third row,
        // would be absent in the fourth.
        SetUp();
        QList<MailEntity> mails;
        for (const QString &id : c.ids)
            mails << mailOf(kMaya, id);
        EXPECT_EQ(runAsync(source.deleteForever(mails)), c.expected) << c.what;
        // This holds for refused rows too: m2 is deleted beside the refused part, and "missing"
        // was never in the mailbox.
        for (const QString &id : c.ids)
            EXPECT_EQ(folderOf(peer, id), "gone") << c.what;
    }
    // No mail belongs to a connected account, so there is nothing to delete and the answer is
    // true.
    EXPECT_TRUE(runAsync(source.deleteForever({mailOf(QStringLiteral("someone@else.example"), "m1")})));
}

TEST_F(GraphActionsTest, EmptyingAFolderReadsEveryPageFirstAndTouchesOnlyItsAccount)
{
    QJsonArray mailbox;
    for (int i = 0; i < 45; ++i)
        mailbox.append(message(QStringLiteral("trash-%1").arg(i), "deleted-id"));
    mailbox.append(message("kept"));
    peer.setMessages(mailbox);
    // With 10 to a page the 45 messages need five listings, while the deletes go out 20 to a
    // batch; the two sizes are independent.
    peer.setPageSize(10);
    auto two = std::make_shared<MailAccounts>(QHash<QString, QString>{{kMaya, "maya-token"}, {kOps, "ops-token"}});
    MicrosoftMailDatasource both(two, peer.graphRoot());

    EXPECT_TRUE(runAsync(both.emptyFolder(kMaya, "deleteditems")));
    EXPECT_EQ(two->asked, QStringList{kMaya});
    EXPECT_EQ(peer.messages().size(), 1);
    EXPECT_EQ(peer.batchSizes(), (QList<int>{20, 20, 5}));
    qsizetype lastListing = -1;
    qsizetype firstDelete = -1;
    // Finds the index of the last listing and of the first request that is not one. Five listings
    // take indexes 0 to 4, so the deletes must begin at 5. Deleting between pages could shift the
    // rest of the folder, and a link that skips by count would then pass messages over.
    for (qsizetype i = 0; i < peer.requests().size(); ++i) {
        const GraphMailPeer::Request &request = peer.requests().at(i);
        if (request.method == QLatin1String("GET")) {
            lastListing = i;
            EXPECT_EQ(request.query.queryItemValue("$select"), "id");
        } else if (firstDelete < 0) {
            firstDelete = i;
        }
    }
    EXPECT_EQ(lastListing, 4);
    EXPECT_EQ(firstDelete, 5);

    // Empty already: true, nothing deleted; another account's folder is not looked at.
    peer.clear();
    EXPECT_TRUE(runAsync(both.emptyFolder(kMaya, "deleteditems")));
    EXPECT_TRUE(peer.batchSizes().isEmpty());
    // An account that is not connected gives false here, while deleteForever above gives true for
    // such a mail.
    EXPECT_FALSE(runAsync(both.emptyFolder(QStringLiteral("someone@else.example"), "deleteditems")));
}

TEST_F(GraphActionsTest, ANextLinkToAnotherHostGetsNoTokenAndDeletesNothing)
{
    GraphMailPeer elsewhere;
    // The second peer would accept the same token, so a request sent there would be served and
    // recorded; the empty list shows that none was sent.
    elsewhere.setAccessToken("maya-token");
    QJsonArray mailbox;
    for (int i = 0; i < 15; ++i)
        mailbox.append(message(QStringLiteral("trash-%1").arg(i), "deleted-id"));
    peer.setMessages(mailbox);
    // 15 messages at 10 to a page make a second page necessary, so the foreign link is reached.
    // The ten ids already read must not be deleted either.
    peer.setPageSize(10);
    peer.setForeignNextLink(elsewhere.graphRoot().toString() + "/me/mailFolders/deleted-id/messages?$skip=10");
    EXPECT_THROW(runAsync(source.emptyFolder(kMaya, "deleteditems")), ServiceRequestError);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(peer.messages().size(), 15);

    const QUrl root(QStringLiteral("https://graph.microsoft.com/v1.0"));
    // A link has to match the root in scheme, host and port, and its path must continue the root's
    // at a segment border, so v1.0evil fails. Escaped dots count as well:
    // /v1.0/me/%2e%2e/%2e%2e/beta climbs to /beta. User info and relative links are refused, while
    // an escaped slash inside an id is fine.
    const std::pair<const char *, bool> links[] = {
        {"https://graph.microsoft.com/v1.0/me/messages?$skip=10", true},
        {"https://graph.microsoft.com/v1.0/me/mailFolders/a%2Fb/messages", true},
        {"https://evil.example/v1.0/me/messages", false},
        {"http://graph.microsoft.com/v1.0/me/messages", false},
        {"https://graph.microsoft.com:8443/v1.0/me/messages", false},
        {"https://graph.microsoft.com/beta/me/messages", false},
        {"https://graph.microsoft.com/v1.0evil/me", false},
        {"https://graph.microsoft.com/v1.0/me/%2e%2e/%2e%2e/beta", false},
        {"https://user@graph.microsoft.com/v1.0/me/messages", false},
        {"/v1.0/me/messages", false},
    };
    for (const auto &[link, expected] : links)
        EXPECT_EQ(isGraphLinkUnderRoot(QString::fromLatin1(link), root), expected) << link;
}
