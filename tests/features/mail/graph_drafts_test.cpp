/*
 * Checks saving, sending and deleting Graph mail by the exact list of requests each leaves at a
 * GraphMailPeer. A mail without a draft id is created, its file posted separately and the message
 * read back; one with a draft id is patched and its attachments listed instead. Sending goes
 * through the same saving steps before it posts to the send path. The peer keeps its messages
 * across clear(), which drops the recorded requests, so a test can store a draft first and then
 * look at one step alone. The JSON test needs no peer.
 */
#include "app/core/errors.h"
#include "app/features/mail/data/graph/graph_drafts.h"
#include "app/features/mail/data/graph/graph_http.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/features/mail/mime_fixtures.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphMailPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("graph-mail-token");
const MailUserEntity kSender{QStringLiteral("maya@northwind.example"), QStringLiteral("Maya Lindqvist"),
                             MailEntityType::microsoft};

// The mail has no draft id, which is what makes a save create a message and a delete raise a
// StateError. Tests that need a stored draft save this mail first or copy an id into it.
MailEntity composed(const ComposedMail &mail = test::newMail())
{
    return mailEntityFromMime(std::nullopt, kSender, MailEntityType::microsoft, std::nullopt, MimeMessage::compose(mail),
                              mail.subject);
}

// Gives one "METHOD path" string for each request, such as "POST me/messages", in the order the
// peer lists them. Queries, headers and bodies are left out, so comparing the lists covers the
// order and number of calls and not their content.
QStringList calls(const GraphMailPeer &peer)
{
    QStringList list;
    for (const GraphMailPeer::Request &request : peer.requests())
        list << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
    return list;
}

// GoogleTest builds a new fixture for each test, so a status or failure set on the peer in one
// test does not reach the next.
class GraphDraftsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken(kToken);
        peer.setFolders(QJsonArray{QJsonObject{{"id", "drafts-id"}, {"wellKnownName", "drafts"}},
                                   QJsonObject{{"id", "sent-id"}, {"wellKnownName", "sentitems"}}});
    }
    mail_test::SignedIn signedIn;
    GraphMailPeer peer;
};

} // namespace

TEST_F(GraphDraftsTest, SavingANewMailTwiceCreatesThenUpdatesTheSameDraft)
{
    const MailEntity first = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, composed()));
    ASSERT_TRUE(first.draftId);
    EXPECT_EQ(first.headLabelIds(), QStringList{"DRAFT"});
    EXPECT_EQ(first.type, MailEntityType::microsoft);
    EXPECT_EQ(first.hostEmail, kSender.email);
    // The file goes on its own: Graph updates no attachments with the message.
    EXPECT_EQ(calls(peer), (QStringList{"POST me/messages", "POST me/messages/" + *first.draftId + "/attachments",
                                        "GET me/messages/" + *first.draftId}));

    peer.clear();
    // The copy has the same content plus the id from the first save; that id alone turns the
    // create into an update.
    const MailEntity again = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, composed().copyMailWith({.draftId = first.draftId})));
    EXPECT_EQ(again.draftId, first.draftId);
    EXPECT_EQ(again.headLabelIds(), QStringList{"DRAFT"});
    // The file is at Graph already: nothing is added twice.
    EXPECT_EQ(calls(peer), (QStringList{"PATCH me/messages/" + *first.draftId, "GET me/messages/" + *first.draftId + "/attachments",
                                        "GET me/messages/" + *first.draftId}));
    EXPECT_EQ(peer.messages().first().toObject().value("attachments").toArray().size(), 1);
    // Covers the three requests of the second save, as those of the first were dropped by clear().
    for (const GraphMailPeer::Request &request : peer.requests())
        EXPECT_EQ(request.authorization, "Bearer " + kToken.toUtf8());
    EXPECT_EQ(peer.messages().size(), 1);
}

TEST(GraphMessageJson, KeysFollowWhatTheMailHasAndWhatItIsFor)
{
    mail_test::SignedIn signedIn;
    ComposedMail onlyCc = test::newMail();
    onlyCc.to.clear();
    onlyCc.bcc.clear();
    // With true, empty recipient lists are left out as keys and not sent as empty arrays, while
    // the Cc recipient keeps a "name" key that is null.
    const QJsonObject sending = graphMessageJson(composed(onlyCc), true);
    EXPECT_FALSE(sending.contains("toRecipients"));
    EXPECT_FALSE(sending.contains("bccRecipients"));
    EXPECT_EQ(sending.value("ccRecipients").toArray(),
              QJsonArray({QJsonObject{{"emailAddress", QJsonObject{{"address", test::kPriya.email}, {"name", QJsonValue()}}}}}));
    EXPECT_EQ(sending.value("from").toObject(),
              QJsonObject({{"emailAddress", QJsonObject{{"address", kSender.email}, {"name", "Maya Lindqvist"}}}}));
    EXPECT_FALSE(sending.contains("attachments"));
    // Copied into a list of its own, because the composed mail is a temporary that is gone after
    // this statement.
    const QList<OutlookEventAttachment> attachments = composed(onlyCc).msMessage->attachments.value();
    ASSERT_EQ(attachments.size(), 1);
    const QJsonObject file = graphFileAttachmentJson(attachments.first());
    // Graph names the file itself; the composed id is only its place in the MIME text.
    EXPECT_FALSE(file.contains("id"));
    EXPECT_EQ(file.value("@odata.type").toString(), "#microsoft.graph.fileAttachment");
    EXPECT_EQ(file.value("name").toString(), QString::fromUtf8("Übersicht Q3.pdf"));
    // Compared as a QJsonValue because a missing key reads as undefined and fails here, while
    // toBool() would turn it into false and pass.
    EXPECT_EQ(file.value("isInline"), QJsonValue(false));
    EXPECT_FALSE(file.contains("lastModifiedDateTime"));
    EXPECT_FALSE(file.contains("contentId"));

    auto bare = std::make_shared<OutlookMessageEntity>();
    const MailEntity empty = MailEntity::microsoft(kSender.email, bare);
    // The flag decides what happens to fields the mail lacks: false leaves them out, so nothing
    // remains here, and true still writes an empty subject and an html body with null content.
    EXPECT_EQ(graphMessageJson(empty, false), QJsonObject());
    EXPECT_EQ(graphMessageJson(empty, true),
              QJsonObject({{"subject", ""}, {"body", QJsonObject{{"contentType", "html"}, {"content", QJsonValue()}}}}));
}

TEST_F(GraphDraftsTest, SendingGoesOutOnceAndComesBackAsSent)
{
    // The peer gives out the id while the test runs, so the expected paths hold a mark that is
    // replaced just before they are compared.
    struct Case {
        const char *what;
        bool draft;
        QStringList expected; // with "<id>" for the message's id
    };
    const Case cases[] = {
        {"a new mail", false,
         {"POST me/messages", "POST me/messages/<id>/attachments", "POST me/messages/<id>/send", "GET me/messages/<id>"}},
        {"a stored draft", true,
         {"PATCH me/messages/<id>", "GET me/messages/<id>/attachments", "POST me/messages/<id>/send", "GET me/messages/<id>"}},
    };
    for (const Case &c : cases) {
        peer.clear();
        MailEntity mail = composed();
        QString id;
        // The draft is saved ahead of the send and the requests of that save are dropped, so the
        // list below starts with the PATCH of the send itself.
        if (c.draft) {
            mail = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, mail));
            id = *mail.draftId;
            peer.clear();
        }
        const std::optional<MailEntity> sent = runAsync(graphSendMail(peer.graphRoot(), kToken, mail));
        ASSERT_TRUE(sent) << c.what;
        // A new mail has no id until the send creates the message, so it is read from the answer.
        // A stored draft must keep the id it was saved with.
        if (!c.draft)
            id = *sent->messageIdOf();
        EXPECT_EQ(calls(peer), QStringList(c.expected).replaceInStrings("<id>", id)) << c.what;
        EXPECT_EQ(sent->headLabelIds(), QStringList{"SENT"}) << c.what;
        // The id lives on as the message id alone. A draft id left here would make a later save or
        // delete aim at the sent message.
        EXPECT_EQ(sent->draftId, std::nullopt) << c.what;
        EXPECT_EQ(sent->messageIdOf(), id) << c.what;
    }
}

TEST_F(GraphDraftsTest, NothingGoesOutWhenGraphDoesNotTakeTheMail)
{
    // A create answered with 200 in place of 201 does not count as taken: the send stops after
    // that one request and gives nothing back, without raising.
    peer.setCreateStatus(200);
    EXPECT_EQ(runAsync(graphSendMail(peer.graphRoot(), kToken, composed())), std::nullopt);
    EXPECT_EQ(calls(peer), QStringList{"POST me/messages"});

    peer.setCreateStatus(201);
    peer.clear();
    // The draft has to be stored first, since the failure below is set for its id. The refused
    // PATCH then ends the send before the attachments and the send path are reached.
    const MailEntity draft = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, composed()));
    peer.failFor(*draft.draftId, 400);
    peer.clear();
    EXPECT_EQ(runAsync(graphSendMail(peer.graphRoot(), kToken, draft)), std::nullopt);
    EXPECT_EQ(calls(peer), QStringList{"PATCH me/messages/" + *draft.draftId});

    // A 500 raises, unlike the 200 and the 400 above, which end in an empty result. A caller has
    // to handle both outcomes.
    peer.setCreateStatus(500);
    EXPECT_THROW(runAsync(graphSendMail(peer.graphRoot(), kToken, composed())), ServiceRequestError);
}

TEST_F(GraphDraftsTest, AFailedReadBackAfterTheSendStillCountsAsSent)
{
    const MailEntity draft = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, composed()));
    peer.failReadsOf(*draft.draftId, 503);
    peer.clear();
    const std::optional<MailEntity> sent = runAsync(graphSendMail(peer.graphRoot(), kToken, draft));
    // The mail is already out when the read fails, so an empty result would invite a second send.
    // With nothing read back, the answer is made from the mail at hand: its draft id becomes the
    // message id and its subject stays.
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->headLabelIds(), QStringList{"SENT"});
    EXPECT_EQ(sent->messageIdOf(), draft.draftId);
    EXPECT_EQ(sent->subject(), test::newMail().subject);
    // One call to the send path means that the failed read did not set off another send.
    EXPECT_EQ(calls(peer).filter("/send").size(), 1);
}

TEST_F(GraphDraftsTest, DeletingADraftNeedsItsId)
{
    const MailEntity draft = *runAsync(graphSaveDraft(peer.graphRoot(), kToken, composed()));
    peer.clear();
    runAsync(graphDeleteDraft(peer.graphRoot(), kToken, draft));
    EXPECT_EQ(calls(peer), QStringList{"DELETE me/messages/" + *draft.draftId});
    EXPECT_TRUE(peer.messages().isEmpty());
    // A second delete is refused by Graph and still completes.
    runAsync(graphDeleteDraft(peer.graphRoot(), kToken, draft));
    // Without a draft id there is no message to name in the path, so this raises, while a delete
    // that Graph refuses completes quietly.
    EXPECT_THROW(runAsync(graphDeleteDraft(peer.graphRoot(), kToken, composed())), StateError);
}
