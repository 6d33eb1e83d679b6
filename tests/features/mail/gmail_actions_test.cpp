/*
 * Checks which requests the Gmail datasource sends when mail is changed, deleted, drafted or sent,
 * and what it reports back. The datasource talks over HTTP to a local peer that records requests
 * and keeps the mailbox, so tests look both at the recorded changes and at the peer's state
 * afterwards. Two accounts, Ann and then Bo, share that one peer; their order decides the order of
 * requests. Once a test tells the peer to refuse changes or single reads, this holds for the calls
 * that follow, so those steps come late in a test.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/service_http.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::GmailPeer;
using quorin::test::gmailPeerPath;
using quorin::test::runAsync;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBo = QStringLiteral("bo@example.com");

// Supplies a fresh peer, two accounts and a datasource for each test. The threads differ in size
// on purpose: t1 has three messages, so a test can tell an action on one message from one on its
// thread.
class GmailActionsTest : public ::testing::Test {
protected:
    GmailActionsTest()
        : access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kAnn), gmailAccount(kBo)})),
          source(std::make_shared<GoogleMailDatasource>(access, peer.baseUrl()))
    {
        peer.setAccessToken(QStringLiteral("ya29.mail"));
        // Ann's thread t1 of three messages, her single t2, Bo's t3.
        peer.addThread(gmailThreadJson("t1", {gmailMessageJson("a1", "t1", {"INBOX", "UNREAD"}),
                                              gmailMessageJson("a2", "t1", {"INBOX"}),
                                              gmailMessageJson("a3", "t1", {"INBOX", "UNREAD"})}));
        peer.addThread(gmailThreadJson("t2", {gmailMessageJson("a4", "t2", {"INBOX", "UNREAD"})}));
        peer.addThread(gmailThreadJson("t3", {gmailMessageJson("b1", "t3", {"INBOX", "SPAM"})}));
    }

    // Builds the mail as the app would hold it, a thread of this single message labelled INBOX. It
    // is separate from the peer's copy, so label changes have to be read from the peer and not
    // from this object.
    MailEntity mailOf(const QString &account, const QString &id, const QString &thread)
    {
        const GmailMessage message = gmailMessage(id, {}, {"INBOX"}, thread);
        return gmailEntry(message, {message}, account);
    }
    // Leaves out GET requests, so listings and read-backs do not disturb the counts. The list is a
    // new copy on each call and in the order sent, which is why tests note its size first and
    // index from there.
    QList<GmailPeer::Request> changes() const
    {
        QList<GmailPeer::Request> sent;
        for (const GmailPeer::Request &request : peer.requests()) {
            if (request.method != QLatin1String("GET"))
                sent << request;
        }
        return sent;
    }

    // Declared before the datasource because members are built in this order and the datasource
    // needs the peer's base URL.
    GmailPeer peer;
    std::shared_ptr<MailAccounts> access;
    std::shared_ptr<GoogleMailDatasource> source;
};

} // namespace

// The request form depends on how many mails an account has in the call. One mail goes to a
// message or thread address of its own; several go into one batchModify with their ids. The
// grouping is per account, so a batch for one can stand beside a single request for another.
TEST_F(GmailActionsTest, OneMailIsOneRequestAndSeveralAreOneBatchPerAccount)
{
    struct Case {
        GmailMailAction action;
        QString single;      // path of the request for a1's mail alone
        QJsonObject body;    // its body (empty: none)
        QJsonObject batch;   // the batch body for a1 and a4, without "ids"
    };
    using A = GmailMailAction;
    const QJsonArray unread{"UNREAD"}, starred{"STARRED"}, inbox{"INBOX"}, trash{"TRASH"}, spam{"SPAM"};
    const QString modify = gmailPeerPath({"messages", "a1", "modify"});
    // Trash and spam actions on one mail address the whole thread t1, while read, star and archive
    // actions address message a1. In a batch there is no such difference: trash becomes adding the
    // TRASH label to the listed ids.
    const std::vector<Case> cases{
        {A::markAsRead, modify, {{"removeLabelIds", unread}}, {{"removeLabelIds", unread}}},
        {A::markAsUnread, modify, {{"addLabelIds", unread}}, {{"addLabelIds", unread}}},
        {A::star, modify, {{"addLabelIds", starred}}, {{"addLabelIds", starred}}},
        {A::unstar, modify, {{"removeLabelIds", starred}}, {{"removeLabelIds", starred}}},
        {A::archive, modify, {{"removeLabelIds", inbox}}, {{"removeLabelIds", inbox}}},
        {A::unarchive, modify, {{"addLabelIds", inbox}}, {{"addLabelIds", inbox}}},
        {A::trash, gmailPeerPath({"threads", "t1", "trash"}), {}, {{"addLabelIds", trash}}},
        {A::untrash, gmailPeerPath({"threads", "t1", "untrash"}), {}, {{"removeLabelIds", trash}}},
        {A::markAsSpam, gmailPeerPath({"threads", "t1", "modify"}), {{"addLabelIds", spam}, {"removeLabelIds", inbox}},
         {{"addLabelIds", spam}, {"removeLabelIds", inbox}}},
        {A::markAsNotSpam, gmailPeerPath({"threads", "t1", "modify"}), {{"addLabelIds", inbox}, {"removeLabelIds", spam}},
         {{"addLabelIds", inbox}, {"removeLabelIds", spam}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        const qsizetype before = changes().size();
        runAsync(source->apply(c.action, {mailOf(kAnn, "a1", "t1")}));
        ASSERT_EQ(changes().size(), before + 1);
        EXPECT_EQ(changes().last().method, QStringLiteral("POST"));
        EXPECT_EQ(changes().last().rawPath, c.single);
        // For trash and untrash the request has no body. Parsing nothing yields an empty object,
        // which equals the empty one in the table.
        EXPECT_EQ(QJsonDocument::fromJson(changes().last().body).object(), c.body);

        // Bo's mail comes first, yet Ann (connected first) is changed first.
        runAsync(source->apply(c.action, {mailOf(kBo, "b1", "t3"), mailOf(kAnn, "a1", "t1"), mailOf(kAnn, "a4", "t2")}));
        // One request from the single call plus two from this one: Ann's batch at before + 1 and
        // Bo's single request at before + 2.
        ASSERT_EQ(changes().size(), before + 3);
        QJsonObject annBatch = c.batch;
        annBatch.insert("ids", QJsonArray{"a1", "a4"});
        EXPECT_EQ(changes().at(before + 1).rawPath, gmailPeerPath({"messages", "batchModify"}));
        EXPECT_EQ(QJsonDocument::fromJson(changes().at(before + 1).body).object(), annBatch);
        // Bo's one mail is his own single request.
        EXPECT_NE(changes().at(before + 2).rawPath, gmailPeerPath({"messages", "batchModify"}));
    }
}

TEST_F(GmailActionsTest, ThreadActionsOfOneMailReachTheWholeThread)
{
    runAsync(source->apply(GmailMailAction::trash, {mailOf(kAnn, "a1", "t1")}));
    // Fetched anew from the peer, so the labels are those stored after the change. Naming a1 alone
    // must have put a2 and a3 in the trash as well.
    const QList<MailEntity> thread = runAsync(source->fetchThread(kAnn, std::nullopt, "t1"));
    ASSERT_EQ(thread.size(), 3);
    for (const MailEntity &mail : thread)
        EXPECT_TRUE(mail.isInTrash()) << mail.messageIdOf()->toStdString();
    // A refused change is an error after the accounts feature heard of it.
    peer.failChanges(403, "Insufficient Permission");
    EXPECT_THROW(runAsync(source->apply(GmailMailAction::star, {mailOf(kAnn, "a4", "t2")})), ServiceRequestError);
    ASSERT_FALSE(access->reportedFailures.isEmpty());
    // The report begins with the account's address, which shows that the failure was laid to the
    // account whose request was refused.
    EXPECT_TRUE(access->reportedFailures.last().startsWith(kAnn));
}

TEST_F(GmailActionsTest, DeletingForGoodReachesEveryAccountAndTellsTheTruth)
{
    // No Google account holds the mail: nothing is sent.
    EXPECT_FALSE(runAsync(source->deleteForever({mailOf(QStringLiteral("cy@example.com"), "c1", "t9")})));
    EXPECT_TRUE(changes().isEmpty());

    // Ann's two mails become one batchDelete of exactly a1 and a2, so a3 of the same thread
    // survives. Bo's single mail deletes its whole thread t3. As with the other actions, Ann comes
    // first although Bo's mail leads the list.
    EXPECT_TRUE(runAsync(source->deleteForever({mailOf(kBo, "b1", "t3"), mailOf(kAnn, "a1", "t1"), mailOf(kAnn, "a2", "t1")})));
    ASSERT_EQ(changes().size(), 2);
    EXPECT_EQ(changes().at(0).rawPath, gmailPeerPath({"messages", "batchDelete"}));
    EXPECT_EQ(QJsonDocument::fromJson(changes().at(0).body).object(), (QJsonObject{{"ids", QJsonArray{"a1", "a2"}}}));
    EXPECT_EQ(changes().at(1).method, QStringLiteral("DELETE"));
    EXPECT_EQ(changes().at(1).rawPath, gmailPeerPath({"threads", "t3"}));
    EXPECT_EQ(peer.threadMessageIds("t1"), QStringList{"a3"});
    EXPECT_TRUE(peer.threadMessageIds("t3").isEmpty());

    // A refused deletion is reported as not done.
    peer.failChanges(500, "Backend Error");
    // Unlike a refused change, which throws, a refused deletion comes back as false.
    EXPECT_FALSE(runAsync(source->deleteForever({mailOf(kAnn, "a3", "t1")})));
}

TEST_F(GmailActionsTest, EmptyingAFolderDeletesEveryMessageOfTheAskedAccounts)
{
    for (int i = 0; i < 700; ++i)
        peer.addMessage(gmailMessageJson(QStringLiteral("x%1").arg(i), QStringLiteral("tx%1").arg(i), {"TRASH"}));
    // Ann's trash holds them all (the peer serves one mailbox); emptied for Ann alone.
    EXPECT_TRUE(runAsync(source->emptyFolder(kAnn, "TRASH")));
    const QList<GmailPeer::Request> listings = peer.requestsTo(gmailPeerPath({"messages"}));
    // The listing is paged: the first request yields 500 messages and the second, with the token
    // for position 500, the other 200. Stopping after one page would leave 200 in the trash.
    ASSERT_EQ(listings.size(), 2);
    EXPECT_EQ(listings.at(0).query.allQueryItemValues("labelIds"), QStringList{"TRASH"});
    // The token contains a slash, which may be percent-encoded in the query, so it is fully
    // decoded before the comparison.
    EXPECT_EQ(listings.at(1).query.queryItemValue("pageToken", QUrl::FullyDecoded), QStringLiteral("messages/500"));
    // The ids of both pages are gathered first and go out in one change of 700.
    ASSERT_EQ(changes().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(changes().first().body).object().value("ids").toArray().size(), 700);

    // Every account: an empty folder of the first does not keep the next from being emptied.
    const qsizetype before = peer.requestsTo(gmailPeerPath({"messages"})).size();
    // No account given means all connected ones. The trash is empty by now, so each account costs
    // one listing, and having nothing to delete still counts as success. An account that is not
    // connected gives false instead.
    EXPECT_TRUE(runAsync(source->emptyFolder(std::nullopt, "TRASH")));
    EXPECT_EQ(peer.requestsTo(gmailPeerPath({"messages"})).size(), before + 2); // a listing per account
    EXPECT_FALSE(runAsync(source->emptyFolder(QStringLiteral("cy@example.com"), "TRASH")));
}

namespace {

// Makes a mail as the composer hands it over: the full message in encoded form plus a Subject
// header. The DRAFT label and the draft id are separate choices, since a draft not yet stored has
// the label but no id.
MailEntity composed(const QString &account, std::optional<QString> draftId, bool isDraft)
{
    GmailMessage message;
    message.raw = gmailData("From: Ann Lee <ann@example.com>\r\nTo: bo@example.com\r\nSubject: Offsite agenda\r\n\r\nSee you there.\r\n");
    GmailMessagePart payload;
    payload.headers = QList<GmailMessagePartHeader>{{QStringLiteral("Subject"), QStringLiteral("Offsite agenda")}};
    message.payload = payload;
    if (isDraft)
        message.labelIds = QStringList{QStringLiteral("DRAFT")};
    return MailEntity::google(account, std::make_shared<const GmailMessage>(message), std::nullopt, std::nullopt, draftId);
}

} // namespace

TEST_F(GmailActionsTest, DraftsAreStoredAndMailIsSentOnceEvenWhenTheReadBackFails)
{
    const std::optional<MailEntity> stored = runAsync(source->saveDraft(composed(kAnn, std::nullopt, true)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->draftId, QStringLiteral("r-1"));
    EXPECT_EQ(stored->messageIdOf(), QStringLiteral("dm-1"));
    EXPECT_EQ(stored->hostEmail, kAnn);
    ASSERT_EQ(changes().size(), 1);
    // Through the upload endpoint: the metadata, then the MIME text itself.
    EXPECT_EQ(changes().first().rawPath, "/upload" + gmailPeerPath({"drafts"}));
    EXPECT_EQ(changes().first().query.queryItemValue("uploadType"), "multipart");
    const auto parts = test::multipartRelatedParts(changes().first().body, changes().first().contentType);
    ASSERT_EQ(parts.size(), 2);
    // The metadata holds an empty message object because the message itself travels in the second
    // part.
    EXPECT_EQ(QJsonDocument::fromJson(parts.at(0).second).object(), QJsonObject({{"message", QJsonObject{}}}));
    // The second part is the plain message text. Encoding it again must give the mail's raw value,
    // which shows that the datasource decoded it before the upload.
    EXPECT_EQ(gmailData(parts.at(1).second), composed(kAnn, std::nullopt, true).gmailMessage->raw.value());

    // Saved again under its draft id; the read-back fails, the stored draft still answers.
    peer.failSingleReads(true);
    const std::optional<MailEntity> updated = runAsync(source->saveDraft(composed(kAnn, QStringLiteral("r-1"), true)));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->draftId, QStringLiteral("r-1"));
    EXPECT_EQ(changes().last().method, QStringLiteral("PUT"));
    // A PUT to r-1 replaces the stored draft, where a second POST would have created another one
    // beside it.
    EXPECT_EQ(changes().last().rawPath, "/upload" + gmailPeerPath({"drafts", "r-1"}));

    // Sending: once taken, a failed read-back is not a failed send.
    const std::optional<MailEntity> sent = runAsync(source->send(composed(kAnn, QStringLiteral("r-1"), true)));
    ASSERT_TRUE(sent);
    // Exactly one mail went out. Treating the failed read-back as a failed send would invite a
    // second attempt and a duplicate.
    EXPECT_EQ(peer.sentCount(), 1);
    EXPECT_TRUE(sent->messageIdOf()->startsWith("sent-"));
    EXPECT_EQ(changes().last().rawPath, "/upload" + gmailPeerPath({"drafts", "send"}));
    const auto sentParts = test::multipartRelatedParts(changes().last().body, changes().last().contentType);
    ASSERT_EQ(sentParts.size(), 2);
    // Sending a stored draft goes through drafts/send and names the draft by id. Mail without a
    // draft id goes through messages/send, as below.
    EXPECT_EQ(QJsonDocument::fromJson(sentParts.at(0).second).object().value("id"), QStringLiteral("r-1"));

    peer.failSingleReads(false);
    const std::optional<MailEntity> direct = runAsync(source->send(composed(kAnn, std::nullopt, false)));
    ASSERT_TRUE(direct);
    EXPECT_EQ(peer.sentCount(), 2);
    EXPECT_EQ(changes().last().rawPath, "/upload" + gmailPeerPath({"messages", "send"}));
    EXPECT_TRUE(direct->isSent());
    EXPECT_EQ(direct->subject(), QStringLiteral("Offsite agenda"));
}

TEST_F(GmailActionsTest, DraftsOfAnotherAccountReachNoRequest)
{
    const QString stranger = QStringLiteral("cy@example.com");
    EXPECT_FALSE(runAsync(source->saveDraft(composed(stranger, std::nullopt, true))));
    EXPECT_FALSE(runAsync(source->send(composed(stranger, std::nullopt, false))));
    // Deleting a draft of an account that is not connected counts as done, whereas saving or
    // sending for it yields no mail.
    EXPECT_TRUE(runAsync(source->deleteDraft(composed(stranger, QStringLiteral("r-9"), true))));
    EXPECT_TRUE(changes().isEmpty());

    // A draft without its draft id cannot be deleted: an error the accounts feature hears of.
    EXPECT_THROW(runAsync(source->deleteDraft(composed(kAnn, std::nullopt, true))), StateError);
    // The single report is the one from the missing draft id, so the three calls for the
    // unconnected account above reported no failure.
    EXPECT_EQ(access->reportedFailures.size(), 1);
    peer.addDraft(QJsonObject{{"id", "r-5"}, {"message", gmailMessageJson("dm-5", "t5", {"DRAFT"})}});
    EXPECT_TRUE(runAsync(source->deleteDraft(composed(kAnn, QStringLiteral("r-5"), true))));
    EXPECT_EQ(changes().last().method, QStringLiteral("DELETE"));
    EXPECT_EQ(changes().last().rawPath, gmailPeerPath({"drafts", "r-5"}));
}

TEST_F(GmailActionsTest, SignaturesOfEverySendAsAddressInAccountOrder)
{
    // Three addresses, but one signature text: the second is empty and the third has no signature
    // field, and neither adds an entry to the result.
    peer.setSendAs(QJsonArray{QJsonObject{{"sendAsEmail", kAnn}, {"signature", "<div>Ann Lee · Northwind</div>"}},
                              QJsonObject{{"sendAsEmail", "ann.lee@northwind.example"}, {"signature", ""}},
                              QJsonObject{{"sendAsEmail", "team@northwind.example"}}});
    // The peer serves one mailbox to both accounts: each account's text, Ann's first.
    EXPECT_EQ(runAsync(source->fetchSignatures()), (QStringList{"<div>Ann Lee · Northwind</div>", "<div>Ann Lee · Northwind</div>"}));
    EXPECT_EQ(peer.requestsTo(gmailPeerPath({"settings", "sendAs"})).size(), 2);
}
