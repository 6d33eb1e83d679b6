#include "mail_fixtures.h"

#include "app/core/errors.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/service_http.h"
#include "app/features/mail/data/google_mail_datasource.h"
#include "app/features/mail/data/graph/graph_drafts.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "app/features/mail/data/mime/reply_drafts.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;
using quorin::test::GmailPeer;
using quorin::test::GraphMailPeer;
using quorin::test::gmailPeerPath;
using quorin::test::runAsync;

namespace {

const QString kReplier = QStringLiteral("ann@example.com");
const MailUserEntity kReplierAccount{kReplier, QStringLiteral("Ann Lee-Ström"), MailEntityType::google};
const QByteArray kDraftPdf("%PDF-1.4\n% Präsentation\n\0\x01\x02", 30);
const QByteArray kHallPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A reply to `answered` as the compose window builds it: recipients, subject and thread
// from the reply draft, an inline image and an attachment with names beyond ASCII.
ComposedMail composedReply(const ComposeRequest &request, const MimeAddress &from, bool withHeaders = true)
{
    ComposedMail mail;
    mail.from = from;
    for (const MailUserEntity &user : request.to)
        mail.to << MimeAddress{user.name.value_or(QString()), user.email};
    mail.subject = request.subject.value_or(QString());
    mail.html = QStringLiteral("<p>Harbour Hall it is.</p><img src=\"cid:hall@quorin\">");
    mail.files = {MimeFile{QStringLiteral("hall.png"), QStringLiteral("image/png"), kHallPng, QStringLiteral("hall@quorin"), true},
                  MimeFile{QStringLiteral("Präsentation Q3 – Entwurf.pdf"), QStringLiteral("application/pdf"), kDraftPdf, std::nullopt, false}};
    if (withHeaders && request.replyTo)
        setReplyHeaders(mail, *request.replyTo);
    return mail;
}

// The message a Gmail upload carried, read back.
MimeMessage uploadedMime(const GmailPeer::Request &request)
{
    const auto parts = test::multipartRelatedParts(request.body, request.contentType);
    if (parts.size() != 2)
        throw std::runtime_error("not a multipart upload");
    const std::optional<MimeMessage> message = MimeMessage::parse(parts.at(1).second);
    if (!message)
        throw std::runtime_error("the upload holds no message");
    return *message;
}

const MimePartInfo *firstPartOfType(const MimePartInfo &part, const QString &type)
{
    if (part.mediaType == type)
        return &part;
    for (const MimePartInfo &child : part.children) {
        if (const MimePartInfo *found = firstPartOfType(child, type))
            return found;
    }
    return nullptr;
}

class GmailSendPathTest : public ::testing::Test {
protected:
    GmailSendPathTest()
        : access(std::make_shared<MailAccounts>(QList<IntegrationAccount>{gmailAccount(kReplier)})),
          source(std::make_shared<GoogleMailDatasource>(access, peer.baseUrl()))
    {
        peer.setAccessToken(QStringLiteral("ya29.mail"));
        setGoogleBatchBaseUrl(peer.batch().baseUrl());
        QJsonObject answered = gmailMessageJson("m1", "t1", {"INBOX"}, "Venue options – Überblick");
        QJsonObject payload = answered.value("payload").toObject();
        QJsonArray headers = payload.value("headers").toArray();
        headers << QJsonObject{{"name", "From"}, {"value", "Tom Okafor <tom@harbourline.example>"}}
                << QJsonObject{{"name", "To"}, {"value", "ann@example.com"}}
                << QJsonObject{{"name", "Message-ID"}, {"value", "<venue.1@harbourline.example>"}}
                << QJsonObject{{"name", "References"}, {"value", "<kickoff.17@northwind.example>"}};
        payload.insert("headers", headers);
        answered.insert("payload", payload);
        peer.addThread(gmailThreadJson("t1", {answered}));
        const GmailMessage message = gmailMessageFromJson(answered);
        answeredMail = gmailEntry(message, {message}, kReplier);
    }
    ~GmailSendPathTest() override { setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com"))); }

    MailEntity outgoing(const ComposedMail &mail, const ComposeRequest &request, bool draft = false)
    {
        const MimeMessage mime = MimeMessage::compose(mail);
        MailEntity entity = mailEntityFromMime(std::nullopt, kReplierAccount, MailEntityType::google, std::nullopt, mime, mail.subject,
                                               std::nullopt, std::nullopt, request.replyTo);
        if (draft) {
            GmailMessage message = *entity.gmailMessage;
            message.labelIds = QStringList{QStringLiteral("DRAFT")};
            entity.gmailMessage = std::make_shared<const GmailMessage>(message);
        }
        return entity;
    }
    QList<GmailPeer::Request> writes() const
    {
        QList<GmailPeer::Request> list;
        for (const GmailPeer::Request &request : peer.requests()) {
            if (request.method != QLatin1String("GET"))
                list << request;
        }
        return list;
    }

    GmailPeer peer;
    std::shared_ptr<MailAccounts> access;
    std::shared_ptr<GoogleMailDatasource> source;
    MailEntity answeredMail;
};

} // namespace

TEST(ReplyHeaders, AReplyNamesTheAnsweredMailAndTheChainItBelongsTo)
{
    const GmailMessage answered = gmailMessage("m1",
                                               {{"Subject", "Plans"},
                                                {"From", "Tom <tom@harbourline.example>"},
                                                {"Message-ID", "<venue.1@harbourline.example>"},
                                                {"References", "<kickoff.17@northwind.example>\r\n <agenda.3@northwind.example>"}},
                                               {"INBOX"}, "t1");
    const std::optional<MailReplyTarget> target = replyTargetOf(gmailEntry(answered, {answered}, kReplier));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->providerMessageId, "m1");
    EXPECT_EQ(target->threadId, "t1");
    EXPECT_EQ(target->messageId, "venue.1@harbourline.example");
    const QStringList chain{"kickoff.17@northwind.example", "agenda.3@northwind.example", "venue.1@harbourline.example"};
    EXPECT_EQ(target->references, chain);
    // It survives the outbox's stored form of the mail.
    MailEntity stored = gmailEntry(answered, {answered}, kReplier);
    stored.replyTo = target;
    EXPECT_EQ(MailEntity::fromJson(stored.toJson()).replyTo, target);

    // A mail without References still names its parent through In-Reply-To.
    const GmailMessage second = gmailMessage("m2", {{"Message-ID", "<b@x.example>"}, {"In-Reply-To", "<a@x.example>"}});
    EXPECT_EQ(replyTargetOf(gmailEntry(second, {second}, kReplier))->references, (QStringList{"a@x.example", "b@x.example"}));

    ComposedMail mail = test::newMail();
    mail.messageId.clear();
    setReplyHeaders(mail, *target);
    const MimeMessage parsed = *MimeMessage::parse(MimeMessage::compose(mail).toBytes());
    EXPECT_EQ(parsed.inReplyTo(), "venue.1@harbourline.example");
    EXPECT_EQ(parsed.references(), chain);
}

// Gmail files a sent message in the thread it names only when References or In-Reply-To
// name a message of that thread and the subjects match; otherwise it starts a thread.
TEST_F(GmailSendPathTest, AReplyJoinsTheAnsweredThreadOnlyWithItsHeadersAndSubject)
{
    const ComposeRequest request = buildReplyDraft(answeredMail, kReplierAccount);
    ASSERT_TRUE(request.replyTo);
    const MimeAddress ann{*kReplierAccount.name, kReplier};
    struct Case {
        const char *what;
        ComposedMail mail;
        bool joins;
    };
    ComposedMail otherSubject = composedReply(request, ann);
    otherSubject.subject = QStringLiteral("Something else");
    const Case cases[] = {
        {"a reply with its headers", composedReply(request, ann), true},
        {"a reply without In-Reply-To and References", composedReply(request, ann, false), false},
        {"a reply under another subject", otherSubject, false},
    };
    for (const Case &c : cases) {
        const std::optional<MailEntity> sent = runAsync(source->send(outgoing(c.mail, request)));
        ASSERT_TRUE(sent) << c.what << peer.refusals().join("; ").toStdString();
        EXPECT_EQ(sent->threadId() == QStringLiteral("t1"), c.joins) << c.what;
        EXPECT_EQ(writes().last().rawPath, "/upload" + gmailPeerPath({"messages", "send"})) << c.what;
        const auto parts = test::multipartRelatedParts(writes().last().body, writes().last().contentType);
        EXPECT_EQ(QJsonDocument::fromJson(parts.value(0).second).object(), QJsonObject({{"threadId", "t1"}})) << c.what;
    }
    EXPECT_EQ(peer.threadMessageIds("t1").size(), 2);
    EXPECT_TRUE(peer.refusals().isEmpty()) << peer.refusals().join("; ").toStdString();
}

TEST_F(GmailSendPathTest, TheSentMimeTextReadsBackWithEveryNameFileAndHeader)
{
    const ComposeRequest request = buildReplyDraft(answeredMail, kReplierAccount);
    ASSERT_TRUE(runAsync(source->send(outgoing(composedReply(request, MimeAddress{*kReplierAccount.name, kReplier}), request))));
    const QByteArray text = test::multipartRelatedParts(writes().last().body, writes().last().contentType).value(1).second;
    // Every header line is ASCII: names and subject beyond it travel as encoded words.
    const QByteArray head = text.left(text.indexOf("\r\n\r\n"));
    EXPECT_TRUE(std::all_of(head.cbegin(), head.cend(), [](char c) { return uchar(c) < 0x80; }));
    const MimeMessage sent = uploadedMime(writes().last());
    EXPECT_EQ(sent.subject(), QString::fromUtf8("Re: Venue options – Überblick"));
    EXPECT_EQ(sent.from(), (MimeAddress{QString::fromUtf8("Ann Lee-Ström"), kReplier}));
    EXPECT_EQ(sent.to(), (QList<MimeAddress>{{QStringLiteral("Tom Okafor"), QStringLiteral("tom@harbourline.example")}}));
    EXPECT_EQ(sent.inReplyTo(), "venue.1@harbourline.example");
    EXPECT_EQ(sent.references(), (QStringList{"kickoff.17@northwind.example", "venue.1@harbourline.example"}));

    const MimePartInfo root = sent.root();
    EXPECT_EQ(root.mediaType, "multipart/mixed");
    const MimePartInfo *related = firstPartOfType(root, "multipart/related");
    ASSERT_TRUE(related);
    ASSERT_EQ(related->children.size(), 2);
    EXPECT_EQ(related->children.at(0).mediaType, "text/html");
    EXPECT_EQ(related->children.at(1).contentId, "hall@quorin");
    EXPECT_EQ(related->children.at(1).body, kHallPng);
    const MimePartInfo *pdf = firstPartOfType(root, "application/pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->fileName, QString::fromUtf8("Präsentation Q3 – Entwurf.pdf"));
    EXPECT_EQ(pdf->disposition, "attachment");
    EXPECT_EQ(pdf->body, kDraftPdf);
}

TEST_F(GmailSendPathTest, AReplyDraftIsStoredAndSentInTheAnsweredThread)
{
    const ComposeRequest request = buildReplyDraft(answeredMail, kReplierAccount);
    const ComposedMail mail = composedReply(request, MimeAddress{*kReplierAccount.name, kReplier});
    const std::optional<MailEntity> draft = runAsync(source->saveDraft(outgoing(mail, request, true)));
    ASSERT_TRUE(draft) << peer.refusals().join("; ").toStdString();
    EXPECT_EQ(draft->threadId(), "t1");
    EXPECT_EQ(writes().last().rawPath, "/upload" + gmailPeerPath({"drafts"}));

    MailEntity again = outgoing(mail, request, true);
    again.draftId = draft->draftId;
    const std::optional<MailEntity> updated = runAsync(source->saveDraft(again));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->threadId(), "t1");
    const auto parts = test::multipartRelatedParts(writes().last().body, writes().last().contentType);
    EXPECT_EQ(QJsonDocument::fromJson(parts.value(0).second).object(),
              QJsonObject({{"id", *draft->draftId}, {"message", QJsonObject{{"threadId", "t1"}}}}));

    const std::optional<MailEntity> sent = runAsync(source->send(again));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->threadId(), "t1");
    EXPECT_EQ(writes().last().rawPath, "/upload" + gmailPeerPath({"drafts", "send"}));
    EXPECT_TRUE(peer.refusals().isEmpty()) << peer.refusals().join("; ").toStdString();
}

TEST_F(GmailSendPathTest, LargeMailGoesThroughTheUploadEndpointUpToGmailsLimit)
{
    ComposedMail mail = test::newMail();
    mail.files = {MimeFile{QStringLiteral("plans.bin"), QStringLiteral("application/octet-stream"),
                           QByteArray(6 * 1024 * 1024, '\x5a'), std::nullopt, false}};
    const MailEntity large = outgoing(mail, ComposeRequest{});
    // The metadata endpoint refuses a body of this size: the form sent before.
    const QJsonObject asJson{{"raw", *large.gmailMessage->raw}};
    const ServiceHttpAnswer refused = runAsync(sendServiceRequest("POST", QUrl(peer.baseUrl().toString() + gmailPeerPath({"messages", "send"})),
                                                                  QStringLiteral("ya29.mail"), QJsonDocument(asJson).toJson()));
    EXPECT_EQ(refused.status, 400);

    const std::optional<MailEntity> sent = runAsync(source->send(large));
    ASSERT_TRUE(sent) << peer.refusals().join("; ").toStdString();
    EXPECT_EQ(uploadedMime(writes().last()).root().children.value(1).body.size(), 6 * 1024 * 1024);

    // Beyond 35 MB Gmail takes no mail at all: refused here, before any request.
    GmailMessage huge;
    huge.raw = gmailData("From: ann@example.com\r\nSubject: x\r\n\r\n" + QByteArray(36 * 1024 * 1024, 'a'));
    const qsizetype before = peer.requests().size();
    EXPECT_THROW(runAsync(source->send(MailEntity::google(kReplier, std::make_shared<const GmailMessage>(huge)))), StateError);
    EXPECT_EQ(peer.requests().size(), before);
}

namespace {

const QString kGraphSendToken = QStringLiteral("graph-mail-token");
const MailUserEntity kOutlookSender{QStringLiteral("maya@northwind.example"), QStringLiteral("Maya Lindqvist"), MailEntityType::microsoft};

QStringList graphCalls(const GraphMailPeer &peer)
{
    QStringList list;
    for (const GraphMailPeer::Request &request : peer.requests())
        list << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
    return list;
}

class GraphSendPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer.setAccessToken(kGraphSendToken);
        peer.setFolders(QJsonArray{QJsonObject{{"id", "inbox-id"}, {"wellKnownName", "inbox"}},
                                   QJsonObject{{"id", "drafts-id"}, {"wellKnownName", "drafts"}},
                                   QJsonObject{{"id", "sent-id"}, {"wellKnownName", "sentitems"}}});
        const QJsonObject original{{"id", "orig-1"},
                                   {"conversationId", "conv-1"},
                                   {"subject", "Venue options"},
                                   {"parentFolderId", "inbox-id"},
                                   {"from", QJsonObject{{"emailAddress", QJsonObject{{"address", "tom@harbourline.example"},
                                                                                     {"name", "Tom Okafor"}}}}}};
        peer.setMessages(QJsonArray{original});
        answered = MailEntity::microsoft(kOutlookSender.email, std::make_shared<const OutlookMessageEntity>(outlookMessageFromJson(original)));
    }
    MailEntity composed(const ComposedMail &mail, const std::optional<MailReplyTarget> &target)
    {
        return mailEntityFromMime(std::nullopt, kOutlookSender, MailEntityType::microsoft, std::nullopt, MimeMessage::compose(mail),
                                  mail.subject, std::nullopt, std::nullopt, target);
    }
    QJsonObject peerMessage(const QString &id) const
    {
        for (const QJsonValue &message : peer.messages()) {
            if (message.toObject().value("id").toString() == id)
                return message.toObject();
        }
        return {};
    }
    QStringList fileNamesOf(const QString &id) const
    {
        QStringList names;
        for (const QJsonValue &file : peerMessage(id).value("attachments").toArray())
            names << file.toObject().value("name").toString();
        return names;
    }

    mail_test::SignedIn signedIn;
    GraphMailPeer peer;
    MailEntity answered;
};

} // namespace

TEST_F(GraphSendPathTest, AReplyIsMadeOnTheAnsweredMessageAndItsSentCopyStaysInTheConversation)
{
    const ComposeRequest request = buildReplyDraft(answered, kOutlookSender);
    ASSERT_TRUE(request.replyTo);
    EXPECT_EQ(request.replyTo->providerMessageId, "orig-1");
    const ComposedMail mail = composedReply(request, MimeAddress{*kOutlookSender.name, kOutlookSender.email});

    // Made as a message of its own, as before, Graph starts a new conversation.
    const std::optional<MailEntity> alone = runAsync(graphSendMail(peer.graphRoot(), kGraphSendToken, composed(mail, std::nullopt)));
    ASSERT_TRUE(alone);
    EXPECT_NE(alone->threadId(), "conv-1");

    peer.clear();
    const std::optional<MailEntity> sent = runAsync(graphSendMail(peer.graphRoot(), kGraphSendToken, composed(mail, request.replyTo)));
    ASSERT_TRUE(sent) << peer.refusals().join("; ").toStdString();
    EXPECT_EQ(sent->threadId(), "conv-1");
    const QString id = *sent->messageIdOf();
    EXPECT_EQ(graphCalls(peer), (QStringList{"POST me/messages/orig-1/createReply", "PATCH me/messages/" + id,
                                        "POST me/messages/" + id + "/attachments", "POST me/messages/" + id + "/attachments",
                                        "POST me/messages/" + id + "/send", "GET me/messages/" + id}));
    // The composed recipients, subject and body replace what Graph put in the reply draft.
    const QJsonObject stored = peerMessage(id);
    EXPECT_EQ(stored.value("subject").toString(), "Re: Venue options");
    EXPECT_TRUE(stored.value("body").toObject().value("content").toString().contains("Harbour Hall it is."));
    EXPECT_EQ(fileNamesOf(id), (QStringList{QString::fromUtf8("Präsentation Q3 – Entwurf.pdf"), "hall.png"}));
    EXPECT_TRUE(peer.refusals().isEmpty()) << peer.refusals().join("; ").toStdString();

    // When the read-back fails the composed copy stands in, still in the conversation.
    // (The reply and its two files took the peer's last three numbers.)
    peer.failReadsOf(QStringLiteral("reply-%1").arg(id.mid(6).toInt() + 3), 503);
    const std::optional<MailEntity> unread = runAsync(graphSendMail(peer.graphRoot(), kGraphSendToken, composed(mail, request.replyTo)));
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->threadId(), "conv-1");

    // The answered mail is gone: the reply still goes out, as a message of its own.
    peer.setMessages(QJsonArray{});
    EXPECT_TRUE(runAsync(graphSendMail(peer.graphRoot(), kGraphSendToken, composed(mail, request.replyTo))));
}

TEST_F(GraphSendPathTest, FilesGoOneByOneAndLargeOnesThroughAnUploadSession)
{
    const MailEntity first = *runAsync(graphSaveDraft(peer.graphRoot(), kGraphSendToken, composed(test::newMail(), std::nullopt)));
    const QString id = *first.draftId;
    const QUrl root = peer.graphRoot();
    const auto direct = [&](QByteArray method, QStringList tail, QJsonObject body) {
        return runAsync(sendServiceRequest(method, serviceUrl(root, QStringList{"me", "messages", id} + tail), kGraphSendToken,
                                           QJsonDocument(body).toJson()))
            .status;
    };
    const QByteArray large(4 * 1024 * 1024 + 12345, '\x42');
    const QJsonObject largeFile{{"@odata.type", "#microsoft.graph.fileAttachment"}, {"name", "site.mov"},
                                {"contentBytes", QString::fromLatin1(large.toBase64())}};
    // The forms sent before, refused as Graph refuses them: files in a message update, a
    // file of 3 MB or more in one request, a file carrying its MIME part's number as id.
    EXPECT_EQ(direct("PATCH", {}, QJsonObject{{"attachments", QJsonArray{largeFile}}}), 400);
    EXPECT_EQ(direct("POST", {"attachments"}, largeFile), 400);
    QJsonObject numbered = largeFile;
    numbered.insert("contentBytes", QString::fromLatin1(kDraftPdf.toBase64()));
    numbered.insert("id", "1.2");
    EXPECT_EQ(direct("POST", {"attachments"}, numbered), 400);

    // Saved again with the first file taken off, a small and a large one added.
    ComposedMail changed = test::newMail();
    changed.files = {MimeFile{QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QByteArray("walk-through"), std::nullopt, false},
                     MimeFile{QStringLiteral("site.mov"), QStringLiteral("video/quicktime"), large, std::nullopt, false}};
    MailEntity again = composed(changed, std::nullopt);
    again.draftId = id;
    peer.clear();
    const QStringList refusedBefore = peer.refusals();
    ASSERT_TRUE(runAsync(graphSaveDraft(root, kGraphSendToken, again))) << peer.refusals().join("; ").toStdString();
    const QStringList sentCalls = graphCalls(peer);
    ASSERT_EQ(sentCalls.size(), 6) << sentCalls.join(", ").toStdString();
    EXPECT_EQ(sentCalls.at(0), "PATCH me/messages/" + id);
    EXPECT_FALSE(peer.requests().first().body.contains("attachments"));
    EXPECT_EQ(sentCalls.at(1), "GET me/messages/" + id + "/attachments");
    EXPECT_TRUE(sentCalls.at(2).startsWith("DELETE me/messages/" + id + "/attachments/"));
    EXPECT_EQ(sentCalls.at(3), "POST me/messages/" + id + "/attachments");
    EXPECT_EQ(sentCalls.at(4), "POST me/messages/" + id + "/attachments/createUploadSession");
    EXPECT_EQ(fileNamesOf(id), (QStringList{"notes.txt", "site.mov"}));
    const QJsonArray files = peerMessage(id).value("attachments").toArray();
    EXPECT_EQ(QByteArray::fromBase64(files.at(1).toObject().value("contentBytes").toString().toLatin1()), large);
    // The session's pieces went without the token (the peer refuses one carrying it).
    EXPECT_EQ(peer.refusals(), refusedBefore);
}
