/*
 * Checks the compose requests that buildReplyDraft, buildReplyAllDraft and buildForwardDraft make
 * from a received mail. The mails are Outlook messages built in memory and owned by one fixed
 * account, and that account is also handed to the builders, since recipients depend on whether it
 * sent the mail. The expected quote is made with the same quote functions the drafts should use,
 * so these tests cover the wiring and leave the exact layout to the quote tests.
 */
#include "app/features/mail/data/mime/reply_drafts.h"
#include "app/features/mail/data/mime/reply_quotes.h"
#include "tests/features/mail/mail_fixtures.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Must stay above kAccount, which copies it: globals in one source file are initialized in the
// order they are written.
const QString kHost = QStringLiteral("maya@northwind.example");
const MailUserEntity kAccount{kHost, QStringLiteral("Maya Lindqvist"), MailEntityType::microsoft};

Recipient person(const QString &name, const QString &email)
{
    return Recipient{OutlookEmailAddress{name, email}};
}

// Only the people vary; id, subject, date, body and attachments are the same for every mail. The
// message belongs to kHost, the account that the drafts are built for.
MailEntity outlookMail(const Recipient &from, const QList<Recipient> &to, const QList<Recipient> &cc,
                       const QList<Recipient> &bcc = {})
{
    auto message = std::make_shared<OutlookMessageEntity>();
    message->id = QStringLiteral("AAMk-venue");
    message->conversationId = QStringLiteral("conv-offsite");
    message->subject = QStringLiteral("Re: Venue options");
    message->from = from;
    message->toRecipients = to;
    message->ccRecipients = cc;
    message->bccRecipients = bcc;
    message->receivedDateTime = QDateTime(QDate(2025, 9, 9), QTime(11, 20), QTimeZone::utc());
    // The image source "cid:hall@x" matches the content id of the first attachment below, and the
    // script is there to be removed from the quote.
    message->body = OutlookItemBody{QStringLiteral("html"),
                                    QStringLiteral("<p>Hall photo: <img src=\"cid:hall@x\"></p><script>x()</script>")};
    // The pair lets replies and forwards differ: an inline image the body refers to, and an
    // ordinary file without a content id.
    message->attachments = QList<OutlookEventAttachment>{
        OutlookEventAttachment{QStringLiteral("att-1"), QStringLiteral("hall.png"), QStringLiteral("image/png"), 16, true,
                               std::nullopt, QStringLiteral("hall@x"), std::nullopt},
        OutlookEventAttachment{QStringLiteral("att-2"), QStringLiteral("floorplan.pdf"), QStringLiteral("application/pdf"), 900,
                               false, std::nullopt, std::nullopt, std::nullopt}};
    return MailEntity::microsoft(kHost, message);
}

QStringList emails(const QList<MailUserEntity> &users)
{
    QStringList list;
    for (const MailUserEntity &u : users)
        list << u.email;
    return list;
}

} // namespace

TEST(ReplyDrafts, RecipientsFollowWhoSentTheMail)
{
    // A named local, so that it lives until the end of the test; a temporary would be gone before
    // the drafts are built.
    mail_test::SignedIn signedIn;
    const Recipient tom = person("Tom Okafor", "tom@harbourline.example");
    const Recipient priya = person("Priya Raman", "priya@northwind.example");
    const Recipient me = person("Maya Lindqvist", kHost);
    // The account's address in other letter case, to show how the account is matched among the
    // recipients.
    const Recipient meShouting = person("Maya", "MAYA@northwind.example");
    struct Case {
        const char *what;
        MailEntity mail;
        QStringList replyTo, replyCc, replyBcc, allTo, allCc;
    };
    // In the first row, reply-all puts the sender before the remaining To people and drops the
    // account only where the address matches exactly, so the upper-case spelling stays in Cc. In
    // the second, the account wrote the mail, so the answer goes to the original recipients
    // instead of back to itself. In the third, the sender is put in front of an unfiltered To list
    // and therefore appears twice.
    const Case cases[] = {
        {"from someone else, the account among To and Cc", outlookMail(tom, {me, priya}, {me, meShouting}),
         {"tom@harbourline.example"}, {}, {},
         {"tom@harbourline.example", "priya@northwind.example"}, {"MAYA@northwind.example"}},
        {"sent by the account itself", outlookMail(me, {tom}, {priya}, {person("Jonas", "jonas@northwind.example")}),
         {"tom@harbourline.example"}, {"priya@northwind.example"}, {"jonas@northwind.example"},
         {"tom@harbourline.example"}, {"priya@northwind.example"}},
        {"the sender among the recipients is listed twice", outlookMail(tom, {tom, priya}, {}),
         {"tom@harbourline.example"}, {}, {},
         {"tom@harbourline.example", "tom@harbourline.example", "priya@northwind.example"}, {}},
    };
    for (const Case &c : cases) {
        const ComposeRequest reply = buildReplyDraft(c.mail, kAccount);
        EXPECT_EQ(emails(reply.to), c.replyTo) << c.what;
        EXPECT_EQ(emails(reply.cc), c.replyCc) << c.what;
        EXPECT_EQ(emails(reply.bcc), c.replyBcc) << c.what;
        const ComposeRequest all = buildReplyAllDraft(c.mail, kAccount);
        EXPECT_EQ(emails(all.to), c.allTo) << c.what;
        EXPECT_EQ(emails(all.cc), c.allCc) << c.what;
        // Holds for the second row too, where the plain reply does carry the Bcc person over.
        EXPECT_TRUE(all.bcc.isEmpty()) << c.what;
        const ComposeRequest forward = buildForwardDraft(c.mail, kAccount);
        EXPECT_TRUE(forward.to.isEmpty() && forward.cc.isEmpty() && forward.bcc.isEmpty()) << c.what;
    }
}

TEST(ReplyDrafts, SubjectTitleBodyAndFilesOfEachKind)
{
    mail_test::SignedIn signedIn;
    const MailEntity mail = outlookMail(person("Tom Okafor", "tom@harbourline.example"), {person("Maya", kHost)}, {});
    // Repeats by hand the values the builders should take from the mail. Date and body are
    // dereferenced unchecked, which works because outlookMail sets both.
    QuotedMail quoted{QStringLiteral("Tom Okafor"), QStringLiteral("tom@harbourline.example"), *mail.receivedAt(),
                      QStringLiteral("Re: Venue options"), *mail.bodyHtml(), {MimeAddress{QStringLiteral("Maya"), kHost}}};

    const ComposeRequest reply = buildReplyDraft(mail, kAccount);
    EXPECT_EQ(reply.title, "Reply to Tom Okafor");
    EXPECT_EQ(reply.subject, "Re: Venue options");
    EXPECT_EQ(reply.html, replyQuoteHtml(quoted));
    // The comparison above would also pass if the quote function itself let the script through, so
    // its absence is checked separately.
    EXPECT_FALSE(reply.html->contains(QLatin1String("<script")));
    // Only the image the body refers to by its own content id goes along, not the file
    // without a content id.
    ASSERT_EQ(reply.attachments.size(), 1);
    EXPECT_EQ(reply.attachments.first().name, "hall.png");
    EXPECT_EQ(reply.from, kAccount);
    EXPECT_EQ(reply.messageId, "AAMk-venue");
    EXPECT_EQ(reply.threadId, mail.threadId());
    EXPECT_EQ(reply.draftId, std::nullopt);

    // Works on a copy, because the forward check below still needs the original body. Both
    // attachments remain in the copy; only the reference to the image is gone, and that alone
    // leaves the reply without files.
    auto plain = std::make_shared<OutlookMessageEntity>(*mail.msMessage);
    plain->body = OutlookItemBody{QStringLiteral("html"), QStringLiteral("<p>No pictures</p>")};
    EXPECT_TRUE(buildReplyDraft(MailEntity::microsoft(kHost, plain), kAccount).attachments.isEmpty());

    const ComposeRequest forward = buildForwardDraft(mail, kAccount);
    EXPECT_EQ(forward.title, "Forward");
    // Forwarding adds its prefix in front of the existing "Re:", whereas the reply above left the
    // subject as it was.
    EXPECT_EQ(forward.subject, "Fwd: Re: Venue options");
    EXPECT_EQ(forward.html, forwardQuoteHtml(quoted));
    ASSERT_EQ(forward.attachments.size(), 2);
    EXPECT_EQ(forward.attachments.at(1).name, "floorplan.pdf");
}

TEST(ReplyDrafts, AnAnswerCarriesOneReplyPrefix)
{
    // An existing prefix is recognized in any letter case and without a space after the colon, and
    // is kept as typed. The colon is required, so "Rework" gets a prefix, and so does a subject
    // that starts with "Fwd:".
    const std::pair<const char *, const char *> cases[] = {
        {"Venue options", "Re: Venue options"}, {"Re: Venue options", "Re: Venue options"},
        {"RE: Venue options", "RE: Venue options"}, {"re:Venue", "re:Venue"},
        {"", "Re: "}, {"Fwd: Venue", "Re: Fwd: Venue"}, {"Rework", "Re: Rework"},
    };
    for (const auto &[subject, expected] : cases)
        EXPECT_EQ(replySubject(QString::fromUtf8(subject)), QString::fromUtf8(expected)) << subject;
}

TEST(ReplyDrafts, AMailWithoutSenderStillAnswers)
{
    mail_test::SignedIn signedIn;
    // Only the id is set, so sender, subject, date and body are all absent. The draft must still
    // be built, with an empty To list and not an entry with a blank address.
    auto message = std::make_shared<OutlookMessageEntity>();
    message->id = QStringLiteral("m1");
    const MailEntity mail = MailEntity::microsoft(kHost, message);
    const ComposeRequest reply = buildReplyDraft(mail, kAccount);
    EXPECT_EQ(reply.title, "Reply to ");
    EXPECT_TRUE(reply.to.isEmpty());
    EXPECT_EQ(reply.subject, "Re: ");
    // Empty date and name leave their separators behind: the comma, then two spaces around the
    // missing name.
    EXPECT_TRUE(reply.html->contains(QLatin1String(",  &lt;&gt; wrote:")));
    EXPECT_TRUE(buildReplyAllDraft(mail, kAccount).to.isEmpty());
}
