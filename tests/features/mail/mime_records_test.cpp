/*
 * Checks how a composed mail is turned into the records kept for Gmail and Outlook. Each test
 * composes a MimeMessage from a fixture mail, converts it with mailEntityFromMime or
 * mimeToGmailPayload, and compares the result field by field, decoding base64 content back to
 * bytes. The account type passed to mailEntityFromMime decides whether gmailMessage or msMessage
 * is examined. The payload tests skip the record and walk the tree of parts directly.
 */
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "tests/features/mail/mime_fixtures.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

const MailUserEntity kSender{QStringLiteral("maya@northwind.example"), QStringLiteral("Maya Lindqvist"), MailEntityType::google};

// Flattens recipients to their addresses and, on the way, checks that none carries a name, so a
// comparison of addresses also covers the names. An unset list gives an empty one, which fails
// against a non-empty expectation instead of stopping the test.
QList<QString> addressesOf(const std::optional<QList<Recipient>> &recipients)
{
    QList<QString> list;
    for (const Recipient &recipient : recipients.value_or(QList<Recipient>())) {
        EXPECT_EQ(recipient.emailAddress->name, std::nullopt);
        list << recipient.emailAddress->address.value_or(QString());
    }
    return list;
}

// Parent first, then children, across the whole tree. A part without an id adds an empty string,
// so two such parts count as duplicates in the uniqueness check.
void collectIds(const GmailMessagePart &part, QList<QString> &ids)
{
    ids << part.partId.value_or(QString());
    for (const GmailMessagePart &child : part.parts.value_or(std::vector<GmailMessagePart>()))
        collectIds(child, ids);
}

} // namespace

TEST(MailFromMime, AGmailRecordCarriesTheRawMessageUnderItsSubject)
{
    const MimeMessage mime = MimeMessage::compose(newMail());
    const MailEntity mail = mailEntityFromMime(QStringLiteral("r-draft-7"), kSender, MailEntityType::google,
                                               QStringLiteral("msg-1"), mime, QStringLiteral("typed subject"),
                                               QStringLiteral("thread-4"), QStringLiteral("<p>editor</p>"));
    ASSERT_TRUE(mail.gmailMessage);
    EXPECT_EQ(mail.type, MailEntityType::google);
    EXPECT_EQ(mail.hostEmail, kSender.email);
    EXPECT_EQ(mail.draftId, "r-draft-7");
    EXPECT_EQ(mail.composedSubject, "typed subject");
    EXPECT_EQ(mail.composedHtml, "<p>editor</p>");
    EXPECT_EQ(mail.gmailMessage->id, "msg-1");
    EXPECT_EQ(mail.gmailMessage->threadId, "thread-4");
    EXPECT_EQ(mail.gmailMessage->labelIds, std::nullopt);
    EXPECT_FALSE(mail.pageToken);
    EXPECT_FALSE(mail.gmailThreads);
    ASSERT_TRUE(mail.gmailMessage->raw);
    // The raw message uses the URL-safe base64 alphabet, while Outlook attachment bytes below are
    // decoded with the standard one. Qt skips characters outside the chosen alphabet by default,
    // so a mix-up shows as different bytes, not as an error.
    EXPECT_EQ(QByteArray::fromBase64(mail.gmailMessage->raw->toLatin1(), QByteArray::Base64UrlEncoding), mime.toBytes());
    // With a MIME message given, the only payload header is expected to hold the mail's own
    // subject; the separately passed "typed subject" is expected in composedSubject.
    EXPECT_EQ(mail.gmailMessage->payload->headers,
              (QList<GmailMessagePartHeader>{{QStringLiteral("Subject"), newMail().subject}}));
    EXPECT_TRUE(mail.isLocalCopyForm());

    // Without a MIME message there is nothing to encode, so raw stays unset, and the Subject
    // header is filled from the passed subject instead.
    const MailEntity bare = mailEntityFromMime(std::nullopt, kSender, MailEntityType::google, std::nullopt, std::nullopt,
                                               QStringLiteral("Lunch?"));
    EXPECT_EQ(bare.gmailMessage->raw, std::nullopt);
    EXPECT_EQ(bare.gmailMessage->payload->headers, (QList<GmailMessagePartHeader>{{QStringLiteral("Subject"), QStringLiteral("Lunch?")}}));
}

TEST(MailFromMime, AnOutlookRecordListsAttachmentsThenInlineImagesWithAddressesOnly)
{
    ComposedMail composed = reply();
    composed.cc = {kPriya};
    composed.bcc = {kJonas};
    // Prepending moves the fixture's own image to index 1, which the byte comparison further down
    // relies on. The explicit length 11 is two letters, two control bytes, a space and the six
    // letters of "budget". The quotes in the name must come back without escapes.
    composed.files.prepend(MimeFile{QStringLiteral("budget \"final\".xlsx"), QStringLiteral("application/vnd.ms-excel"),
                                    QByteArray("PK\x03\x04 budget", 11), std::nullopt, false});
    const MimeMessage mime = MimeMessage::compose(composed);
    const MailEntity mail = mailEntityFromMime(std::nullopt, kSender, MailEntityType::microsoft, QStringLiteral("AAMk-1"), mime,
                                               composed.subject);
    ASSERT_TRUE(mail.msMessage);
    const OutlookMessageEntity &message = *mail.msMessage;
    EXPECT_EQ(message.id, "AAMk-1");
    EXPECT_EQ(message.subject, composed.subject);
    // The sender keeps name and address, unlike the To, Cc and Bcc entries, which keep the address
    // alone.
    EXPECT_EQ(message.from, (Recipient{OutlookEmailAddress{QStringLiteral("Maya Lindqvist"), kSender.email}}));
    EXPECT_EQ(addressesOf(message.toRecipients), QList<QString>{kTom.email});
    EXPECT_EQ(addressesOf(message.ccRecipients), QList<QString>{kPriya.email});
    EXPECT_EQ(addressesOf(message.bccRecipients), QList<QString>{kJonas.email});
    EXPECT_EQ(message.body, (OutlookItemBody{QStringLiteral("html"), mime.html()}));
    EXPECT_EQ(message.hasAttachments, true);
    ASSERT_TRUE(message.attachments);
    ASSERT_EQ(message.attachments->size(), 2);
    const OutlookEventAttachment &file = message.attachments->at(0);
    EXPECT_EQ(file.name, "budget \"final\".xlsx");
    EXPECT_EQ(file.isInline, false);
    EXPECT_EQ(file.contentId, std::nullopt);
    EXPECT_EQ(file.size, 11);
    EXPECT_EQ(QByteArray::fromBase64(file.contentBytes->toLatin1()), QByteArray("PK\x03\x04 budget", 11));
    const OutlookEventAttachment &image = message.attachments->at(1);
    EXPECT_EQ(image.name, "hall.png");
    EXPECT_EQ(image.contentType, "image/png");
    EXPECT_EQ(image.isInline, true);
    EXPECT_EQ(image.contentId, "hall-photo@harbourline");
    EXPECT_EQ(QByteArray::fromBase64(image.contentBytes->toLatin1()), composed.files.at(1).bytes);
    // Only the difference matters here: two attachments of one message must not share an id.
    EXPECT_NE(file.id, image.id);

    // The unchanged fixture holds just the inline image, and that alone is enough to make
    // hasAttachments true.
    const MimeMessage onlyInline = MimeMessage::compose(reply());
    const MailEntity single = mailEntityFromMime(std::nullopt, kSender, MailEntityType::microsoft, std::nullopt, onlyInline);
    EXPECT_EQ(single.msMessage->hasAttachments, true);
    ASSERT_EQ(single.msMessage->attachments->size(), 1);
    EXPECT_EQ(single.msMessage->attachments->at(0).isInline, true);

    ComposedMail plain = reply();
    plain.files.clear();
    const MailEntity none = mailEntityFromMime(std::nullopt, kSender, MailEntityType::microsoft, std::nullopt,
                                               MimeMessage::compose(plain));
    EXPECT_EQ(none.msMessage->hasAttachments, false);
    // The list is present but empty. An unset optional never equals a value, so this would fail if
    // the field were left out.
    EXPECT_EQ(none.msMessage->attachments, QList<OutlookEventAttachment>{});
}

TEST(MailFromMime, TheGmailPayloadMirrorsThePartTree)
{
    const MimeMessage mime = MimeMessage::compose(reply());
    const GmailMessagePart root = mimeToGmailPayload(mime);
    EXPECT_EQ(root.mimeType, "multipart/alternative");
    // A multipart container has a body of size 0 with the other fields unset; the content sits in
    // its child parts.
    EXPECT_EQ(root.body, (GmailMessagePartBody{std::nullopt, 0, std::nullopt}));
    ASSERT_TRUE(root.headers);
    QStringList names;
    for (const GmailMessagePartHeader &header : *root.headers)
        names << header.name.value_or(QString());
    EXPECT_TRUE(names.contains("Subject"));
    EXPECT_TRUE(names.contains("In-Reply-To"));
    ASSERT_TRUE(root.parts);
    ASSERT_EQ(root.parts->size(), 2u);
    const GmailMessagePart &plain = root.parts->at(0);
    EXPECT_EQ(plain.mimeType, "text/plain");
    EXPECT_EQ(plain.parts, std::nullopt);
    // Line ends in the encoded text are CRLF, so they are reduced before the comparison with the
    // fixture. The size check that follows counts the decoded bytes as they are, CR included.
    EXPECT_EQ(decodeGmailData(*plain.body->data).replace("\r\n", "\n"), reply().plainText.toUtf8());
    EXPECT_EQ(plain.body->size, decodeGmailData(*plain.body->data).size());
    const GmailMessagePart &related = root.parts->at(1);
    EXPECT_EQ(related.mimeType, "multipart/related");
    ASSERT_EQ(related.parts->size(), 2u);
    EXPECT_EQ(related.parts->at(1).filename, "hall.png");
    EXPECT_EQ(decodeGmailData(*related.parts->at(1).body->data), reply().files.first().bytes);
    // A part that is not a file has an empty file name, not an unset one.
    EXPECT_EQ(related.parts->at(0).filename, "");

    QList<QString> ids;
    collectIds(root, ids);
    // The same message is converted a second time into the same list. Ids numbered by position,
    // such as 0, 1 and 1.1, would repeat here and fail, so ids have to differ between conversions
    // as well as within one tree.
    collectIds(mimeToGmailPayload(mime), ids);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(MailFromMime, HtmlWrittenWhollyInEntitiesIsStoredUnescaped)
{
    // The first row has no real tags, so one layer of entities is removed: "&lt;p&gt;" becomes
    // "<p>" and "&amp;amp;" becomes "&amp;", not a bare "&". The second row already contains a
    // real tag and the third has no closing "&gt;", so both stay as written.
    const std::pair<const char *, const char *> cases[] = {
        {"&lt;p&gt;Agenda &amp;amp; notes&lt;/p&gt;", "<p>Agenda &amp; notes</p>"},
        {"<p>&lt;b&gt; stays written</p>", "<p>&lt;b&gt; stays written</p>"},
        {"only &lt; one side", "only &lt; one side"},
    };
    for (const auto &[html, expected] : cases) {
        ComposedMail mail = forward();
        mail.html = QString::fromUtf8(html);
        const GmailMessagePart root = mimeToGmailPayload(MimeMessage::compose(mail));
        const GmailMessagePart &body = root.parts->at(0);
        // The next check reads this part as the HTML body, so a different part order ends the test
        // here and names the case.
        ASSERT_EQ(body.mimeType, "text/html") << html;
        EXPECT_EQ(decodeGmailData(*body.body->data).toStdString(), std::string(expected)) << html;
    }
}
