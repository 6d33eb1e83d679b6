/*
 * Checks what a MailEntity reports about the Gmail or Outlook message it wraps: people, body,
 * dates, labels, attachments, copies and JSON. Most tests build a message with the fixture
 * helpers, wrap it with gmailEntry and compare what the accessors return. Dates also depend on
 * state outside the entity, namely whether a SignedIn object says the user is signed in and which
 * demo shift is set, so date tests fix both before they read. Where dates and addresses have a
 * quick reader beside the library's, pairs of equivalent headers hold the two to the same result.
 */
#include "mail_fixtures.h"

#include "app/core/errors.h"

#include "app/features/mail/data/mail_entity.h"
#include "tests/support/local_zone.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using namespace mail_test;

namespace {

const QString kFrom = QStringLiteral("From");
const QString kTo = QStringLiteral("To");

// The message carries this one header and nothing else, so an accessor that looks for another
// header finds it missing.
MailEntity withHeader(const QString &name, const QString &value)
{
    return gmailEntry(gmailMessage(QStringLiteral("m1"), {{name, value}}));
}

} // namespace

TEST(MailEntitySender, ReadsTheFromHeaderAsAnAddressNotAPattern)
{
    struct Case {
        const char *header;
        const char *email;
        const char *name;
    };
    // An address without a display name serves as its own name. A quoted name loses its quotes but
    // keeps its comma, and an encoded word comes out as readable text.
    const Case cases[] = {
        {"\"Ann Lee\" <ann@example.com>", "ann@example.com", "Ann Lee"},
        {"Ann Lee <ann@example.com>", "ann@example.com", "Ann Lee"},
        // Plus addressing and a long top-level domain, which an address pattern cuts.
        {"a+b@x.io", "a+b@x.io", "a+b@x.io"},
        {"<tickets+123@support.example.technology>", "tickets+123@support.example.technology",
         "tickets+123@support.example.technology"},
        {"\"Lee, Ann\" <ann@example.com>", "ann@example.com", "Lee, Ann"},
        {"=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jm@example.de>", "jm@example.de", "J\u00fcrgen M\u00fcller"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        const std::optional<MailUserEntity> sender = withHeader(kFrom, QString::fromUtf8(c.header)).sender();
        ASSERT_TRUE(sender);
        EXPECT_EQ(sender->email, QString::fromUtf8(c.email));
        EXPECT_EQ(sender->name, QString::fromUtf8(c.name));
        // A sender read from Gmail headers carries the account type, unlike the recipients in the
        // next test, which have none.
        EXPECT_EQ(sender->type, MailEntityType::google);
    }
    // Text without an address, a group with no members and a missing From header all give no
    // sender, not one with empty fields.
    EXPECT_FALSE(withHeader(kFrom, QStringLiteral("undisclosed")).sender());
    EXPECT_FALSE(withHeader(kFrom, QStringLiteral("undisclosed-recipients:;")).sender());
    EXPECT_FALSE(withHeader(QStringLiteral("Subject"), QStringLiteral("no sender")).sender());
}

TEST(MailEntityRecipients, KeepsNamesWithCommasAndFlattensGroups)
{
    // Cutting at every comma would break "Lee, Ann" in two. The comma in quotes belongs to the
    // name, and the group Team gives its two members without its own name, which makes four
    // recipients.
    const QList<MailUserEntity> to
        = withHeader(kTo, QStringLiteral("\"Lee, Ann\" <ann@example.com>, bo+news@example.org, Team: c@example.com, "
                                         "d@example.com;"))
              .toRecipients();
    ASSERT_EQ(to.size(), 4);
    EXPECT_EQ(to[0], (MailUserEntity{QStringLiteral("ann@example.com"), QStringLiteral("Lee, Ann"), std::nullopt}));
    EXPECT_EQ(to[1].email, QStringLiteral("bo+news@example.org"));
    EXPECT_EQ(to[2].email, QStringLiteral("c@example.com"));
    EXPECT_EQ(to[3].email, QStringLiteral("d@example.com"));
    EXPECT_FALSE(to[0].type);
    // Cc and Bcc read their own headers; a missing one is an empty list.
    const MailEntity mail = gmailEntry(gmailMessage(QStringLiteral("m1"), {{QStringLiteral("CC"), QStringLiteral("e@example.com")}}));
    // The header is written CC in capitals here and is still found.
    EXPECT_EQ(mail.ccRecipients().size(), 1);
    EXPECT_TRUE(mail.bccRecipients().isEmpty());
    EXPECT_TRUE(mail.toRecipients().isEmpty());
}

TEST(MailEntityBody, TakesHtmlOverPlainOnlyWithinOneLevel)
{
    // The payload ends up with three parts: an alternative holding plain and html, a PDF, and a
    // plain footer. Inside the alternative the html wins over "plain". The footer has no html
    // beside it on its own level, so it is added after the html from below.
    GmailMessage message = gmailMessage(QStringLiteral("m1"), {});
    GmailMessagePart plain{std::nullopt, QStringLiteral("text/plain"), std::nullopt, std::nullopt,
                           GmailMessagePartBody{std::nullopt, std::nullopt, gmailData("plain")}, std::nullopt};
    // Starts as a full copy of the plain part, so body is already present when its data is
    // replaced two lines down.
    GmailMessagePart html = plain;
    html.mimeType = QStringLiteral("text/html");
    html.body->data = gmailData("<p>h\xc3\xa9llo</p>");
    GmailMessagePart alternative;
    alternative.mimeType = QStringLiteral("multipart/alternative");
    alternative.parts = std::vector<GmailMessagePart>{plain, html};
    GmailMessagePart lonePlain = plain;
    lonePlain.body->data = gmailData("[footer]");
    GmailMessagePart attachment;
    attachment.mimeType = QStringLiteral("application/pdf");
    // Has an attachment id and a size but no data, so it adds nothing to the body text.
    attachment.body = GmailMessagePartBody{QStringLiteral("att-1"), 10, std::nullopt};
    message.payload->parts = std::vector<GmailMessagePart>{alternative, attachment};
    // The lower level holds html, the top level only a plain part: both are kept.
    message.payload->parts->push_back(lonePlain);
    // A level with html drops its plain part even when a lower level has none.
    EXPECT_EQ(gmailEntry(message).bodyHtml(), QString::fromUtf8("<p>h\xc3\xa9llo</p>[footer]"));

    GmailMessage single = gmailMessage(QStringLiteral("m2"), {});
    // With no parts below it, the payload's own body is the text, and with neither the result is
    // an empty string.
    single.payload->body = GmailMessagePartBody{std::nullopt, std::nullopt, gmailData("just text")};
    EXPECT_EQ(gmailEntry(single).bodyHtml(), QStringLiteral("just text"));
    EXPECT_EQ(gmailEntry(gmailMessage(QStringLiteral("m3"), {})).bodyHtml(), QString());
}

TEST(MailEntityDates, ReceivedWinsUnshiftedAndDateIsShiftedForTheDemo)
{
    const QString received = QStringLiteral("from mx.example.com by mail; Mon, 8 Sep 2025 09:30:00 +0000");
    const QString date = QStringLiteral("Sun, 7 Sep 2025 18:00:00 -0430");
    const MailEntity both
        = gmailEntry(gmailMessage(QStringLiteral("m1"), {{QStringLiteral("Received"), received}, {QStringLiteral("Date"), date}}));
    const MailEntity dateOnly = withHeader(QStringLiteral("Date"), date);
    const QDateTime receivedTime(QDate(2025, 9, 8), QTime(9, 30), QTimeZone::utc());
    // 18:00 at an offset of -04:30 is 22:30 UTC on the same day.
    const QDateTime dateTime(QDate(2025, 9, 7), QTime(22, 30), QTimeZone::utc());

    {
        SignedIn signedIn;
        // With both headers present the Received time wins, although the Date header is more than
        // ten hours earlier.
        EXPECT_EQ(both.receivedAt(), receivedTime);
        EXPECT_EQ(both.threadDate(), receivedTime);
        EXPECT_EQ(dateOnly.receivedAt(), dateTime);
        EXPECT_EQ(dateOnly.timeZoneOffsetText(), QStringLiteral("-04:30"));
    }
    {
        SignedIn demo(false);
        // The shift is in milliseconds, so this is one hour. It moves the time taken from Date
        // from 22:30 to 23:30 UTC, while the time taken from Received stays at 09:30 even in the
        // demo.
        setMailDemoDateShiftForTesting(qint64(3600) * 1000);
        EXPECT_EQ(both.receivedAt(), receivedTime);
        EXPECT_EQ(dateOnly.receivedAt(), dateTime.addSecs(3600));
        EXPECT_EQ(dateOnly.threadDate(), dateTime.addSecs(3600));
        // A shift that lands after now stops at now.
        setMailDemoDateShiftForTesting(qint64(3650) * 24 * 3600 * 1000);
        // The clamped time is whatever the clock says during the call, so it can't be compared
        // with one value. Readings taken before and after the call enclose it.
        const QDateTime before = QDateTime::currentDateTime();
        const std::optional<QDateTime> clamped = dateOnly.receivedAt();
        ASSERT_TRUE(clamped);
        EXPECT_GE(*clamped, before);
        EXPECT_LE(*clamped, QDateTime::currentDateTime());
        // Clears the shift, which lives outside the entity and would otherwise carry over into
        // later tests.
        setMailDemoDateShiftForTesting(std::nullopt);
    }
    SignedIn signedIn;
    // An ISO 8601 date is read as well, while a word such as "yesterday" gives no time.
    EXPECT_EQ(withHeader(QStringLiteral("Date"), QStringLiteral("2025-09-07T10:00:00Z")).receivedAt(),
              QDateTime(QDate(2025, 9, 7), QTime(10, 0), QTimeZone::utc()));
    EXPECT_FALSE(withHeader(QStringLiteral("Date"), QStringLiteral("yesterday")).receivedAt());
    // The offset text comes from digits, so a zone given by name gives none.
    EXPECT_FALSE(withHeader(QStringLiteral("Date"), QStringLiteral("Sun, 7 Sep 2025 18:00:00 EDT")).timeZoneOffsetText());
}

TEST(MailEntityDates, OutlookThreadDateIsTheLastPresentReceivedTime)
{
    SignedIn signedIn;
    auto message = [](const char *id, std::optional<QDateTime> received) {
        OutlookMessageEntity m;
        m.id = QString::fromLatin1(id);
        m.conversationId = QStringLiteral("c1");
        m.receivedDateTime = received;
        return std::make_shared<const OutlookMessageEntity>(m);
    };
    const QDateTime early(QDate(2025, 9, 1), QTime(8, 0), QTimeZone::utc());
    const QDateTime later(QDate(2025, 9, 2), QTime(8, 0), QTimeZone::utc());
    // The head is message a, and the thread holds a, b and c in that order. Message c has no
    // received time and is passed over, so the thread date is b's, while receivedAt stays with the
    // head.
    const MailEntity mail = MailEntity::microsoft(QStringLiteral("me@contoso.com"), message("a", early),
                                                  QList<OutlookMessagePtr>{message("a", early), message("b", later), message("c", std::nullopt)});
    EXPECT_EQ(mail.threadDate(), later);
    EXPECT_EQ(mail.receivedAt(), early);
    EXPECT_EQ(mail.timeZoneOffsetText(), QStringLiteral("+00:00"));
    EXPECT_EQ(mail.threadId(), QStringLiteral("c1"));
    // No draft id is given, so the key falls back to the conversation id.
    EXPECT_EQ(mail.mailKey(), QStringLiteral("c1"));
}

TEST(MailEntityLabels, TestsReadTheHeadAndTheThread)
{
    struct Case {
        QStringList head;
        QStringList thread;
        bool pinned, unread, archived, draft, sent, trash, spam;
    };
    // In the second case the head has just INBOX, yet the mail is pinned and unread because
    // another message of the thread is. Archived means that INBOX, TRASH and SPAM are all absent,
    // so the sent mail and the draft count as archived too.
    const Case cases[] = {
        {{"INBOX"}, {"INBOX"}, false, false, false, false, false, false, false},
        {{"INBOX"}, {"INBOX", "STARRED", "UNREAD"}, true, true, false, false, false, false, false},
        {{}, {}, false, false, true, false, false, false, false},
        {{"SENT", "IMPORTANT"}, {}, false, false, true, false, true, false, false},
        {{"DRAFT"}, {}, false, false, true, true, false, false, false},
        {{"TRASH"}, {}, false, false, false, false, false, true, false},
        {{"SPAM", "UNREAD"}, {}, false, true, false, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head.join(QLatin1Char(',')).toStdString() + " / " + c.thread.join(QLatin1Char(',')).toStdString());
        // The head h is not repeated in the thread, which holds just o, so each case shows which
        // of the two a label came from.
        const MailEntity mail = gmailEntry(gmailMessage(QStringLiteral("h"), {}, c.head),
                                           {gmailMessage(QStringLiteral("o"), {}, c.thread)});
        EXPECT_EQ(mail.isPinned(), c.pinned);
        EXPECT_EQ(mail.isUnread(), c.unread);
        EXPECT_EQ(mail.isArchived(), c.archived);
        EXPECT_EQ(mail.isDraft(), c.draft);
        EXPECT_EQ(mail.isSent(), c.sent);
        EXPECT_EQ(mail.isInTrash(), c.trash);
        EXPECT_EQ(mail.isInSpam(), c.spam);
    }
    GmailMessage noLabels = gmailMessage(QStringLiteral("h"), {});
    // A missing label list is not the same as an empty one: the empty list in the third case above
    // counts as archived, this one does not.
    noLabels.labelIds.reset();
    EXPECT_FALSE(gmailEntry(noLabels).isArchived());
}

TEST(MailEntityAttachments, WalksPartsDepthFirstAndStripsContentIds)
{
    GmailMessage message = gmailMessage(QStringLiteral("m1"), {});
    GmailMessagePart image;
    image.mimeType = QStringLiteral("image/png");
    image.filename = QStringLiteral("logo.png");
    image.headers = QList<GmailMessagePartHeader>{{QStringLiteral("Content-ID"), QStringLiteral("<logo@mail>")}};
    image.body = GmailMessagePartBody{QStringLiteral("att-img"), 100, std::nullopt};
    GmailMessagePart related;
    related.mimeType = QStringLiteral("multipart/related");
    // A container part with an attachment id of its own is listed too, ahead of the image inside
    // it, and a size of 0 does not keep it out.
    related.body = GmailMessagePartBody{QStringLiteral("att-outer"), 0, std::nullopt};
    related.parts = std::vector<GmailMessagePart>{image};
    GmailMessagePart inlineText;
    inlineText.mimeType = QStringLiteral("text/plain");
    // This part has data but no attachment id, so it is body text and not a file. That leaves
    // three files out of four leaf and container parts.
    inlineText.body = GmailMessagePartBody{std::nullopt, 5, gmailData("hello")};
    GmailMessagePart pdf;
    pdf.mimeType = QStringLiteral("application/pdf");
    pdf.filename = QStringLiteral("Q3 report.pdf");
    pdf.body = GmailMessagePartBody{QStringLiteral("att-pdf"), 2048, std::nullopt};
    message.payload->parts = std::vector<GmailMessagePart>{related, inlineText, pdf};

    const QList<MailFileEntity> files = gmailEntry(message).attachments();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].id, QStringLiteral("att-outer"));
    EXPECT_EQ(files[1].id, QStringLiteral("att-img"));
    // The angle brackets around the Content-ID are removed. The PDF has no such header, and its
    // cid is empty.
    EXPECT_EQ(files[1].cid, QStringLiteral("logo@mail"));
    EXPECT_EQ(files[1].name, QStringLiteral("logo.png"));
    EXPECT_EQ(files[2].name, QStringLiteral("Q3 report.pdf"));
    EXPECT_EQ(files[2].cid, QString());
    // The message names the PDF by its attachment id alone, so the entry has no bytes yet.
    EXPECT_FALSE(files[2].data);
}

TEST(MailEntityLocalCopy, ReadsAddressesAndBodyFromTheRawMime)
{
    // The two body parts use different charsets. The byte E9 in the html part is é in iso-8859-1,
    // so reading it as UTF-8 would spoil the word.
    const QByteArray mime = "From: \"Me Myself\" <me@example.com>\r\n"
                            "To: Ann <ann@example.com>, bo+x@example.org\r\n"
                            "Cc: cc@example.com\r\n"
                            "Subject: Draft\r\n"
                            "MIME-Version: 1.0\r\n"
                            "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
                            "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
                            "--b1\r\nContent-Type: text/html; charset=iso-8859-1\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>caf=E9</p>\r\n"
                            "--b1--\r\n";
    // The subject here differs from the one in the MIME text on purpose, so the check below can
    // tell which of the two is used.
    GmailMessage message = gmailMessage(QStringLiteral("local"), {{QStringLiteral("Subject"), QStringLiteral("Draft subject")}},
                                        {QStringLiteral("DRAFT")});
    message.raw = gmailData(mime);
    MailEntity mail = gmailEntry(message);
    ASSERT_TRUE(mail.isLocalCopyForm());
    // From and To are not among the message's headers, so these addresses can come from the raw
    // MIME alone. They have no account type, and a bare address has no name here, unlike a Gmail
    // sender, whose address fills in as the name.
    EXPECT_EQ(mail.sender(), (MailUserEntity{QStringLiteral("me@example.com"), QStringLiteral("Me Myself"), std::nullopt}));
    const QList<MailUserEntity> to = mail.toRecipients();
    ASSERT_EQ(to.size(), 2);
    EXPECT_EQ(to[1], (MailUserEntity{QStringLiteral("bo+x@example.org"), std::nullopt, std::nullopt}));
    EXPECT_EQ(mail.ccRecipients().size(), 1);
    EXPECT_EQ(mail.bodyHtml(), QString::fromUtf8("<p>caf\xc3\xa9</p>"));
    // The subject is still taken from the message's headers, not from the MIME text.
    EXPECT_EQ(mail.subject(), QStringLiteral("Draft subject"));
    // Neither the headers nor the MIME text has a date.
    EXPECT_FALSE(mail.receivedAt());

    // Text set as composedHtml goes before the body in the MIME. A copy does not take it along, so
    // the copy shows the MIME body again.
    mail.composedHtml = QStringLiteral("<p>typed</p>");
    EXPECT_EQ(mail.bodyHtml(), QStringLiteral("<p>typed</p>"));
    EXPECT_EQ(mail.copyMailWith({}).bodyHtml(), QString::fromUtf8("<p>caf\xc3\xa9</p>"));
}

TEST(MailEntityCopy, RelabelsTheHeadAndItsThreadCopyAndSharesTheRest)
{
    // The head h appears a second time inside its own thread, at index 1. A relabelling has to
    // reach both, or the thread's old UNREAD would keep the mail unread.
    const MailEntity mail = gmailEntry(gmailMessage(QStringLiteral("h"), {}, {QStringLiteral("INBOX"), QStringLiteral("UNREAD")}),
                                       {gmailMessage(QStringLiteral("x"), {}, {QStringLiteral("INBOX")}),
                                        gmailMessage(QStringLiteral("h"), {}, {QStringLiteral("INBOX"), QStringLiteral("UNREAD")})});
    const QDateTime changedAt(QDate(2025, 9, 9), QTime(14, 0), QTimeZone::utc());
    const MailEntity read = mail.copyMailWith({.labelIds = QStringList{QStringLiteral("INBOX")}, .localChangedAt = changedAt});
    EXPECT_EQ(read.gmailMessage->labelIds, QStringList{QStringLiteral("INBOX")});
    EXPECT_EQ((*read.gmailThreads)[1]->labelIds, QStringList{QStringLiteral("INBOX")});
    // Compares pointers, not contents: the untouched message x is shared between the original and
    // the copy.
    EXPECT_EQ((*read.gmailThreads)[0].get(), (*mail.gmailThreads)[0].get());
    EXPECT_FALSE(read.isUnread());
    // The original keeps its labels, so relabelling builds new messages for h and does not write
    // to the shared ones.
    EXPECT_TRUE(mail.isUnread());
    EXPECT_EQ(read.localChangedAt, changedAt);
    EXPECT_EQ(read.hostEmail, mail.hostEmail);

    // The thread is replaced, not extended: the one entity passed in stands for x, so two messages
    // become one. The new draft id then takes over as the key.
    const MailEntity replaced = mail.copyMailWith({.threads = QList<MailEntity>{*mail.threadMessages()->begin()}, .draftId = QStringLiteral("d1")});
    ASSERT_EQ(replaced.gmailThreads->size(), 1);
    EXPECT_EQ((*replaced.gmailThreads)[0]->id, QStringLiteral("x"));
    EXPECT_EQ(replaced.mailKey(), QStringLiteral("d1"));
    // Without label ids the head keeps its own.
    EXPECT_EQ(mail.copyMailWith({}).gmailMessage->labelIds, mail.gmailMessage->labelIds);
}

TEST(MailEntityJson, RoundTripsBothProvidersAndDefaultsToGmail)
{
    GmailMessage head = gmailMessage(QStringLiteral("h"), {{kFrom, QStringLiteral("Ann <ann@example.com>")}}, {QStringLiteral("STARRED")});
    // Set so that comparing the whole message after the round trip covers these fields as well.
    head.historyId = QStringLiteral("98765");
    head.sizeEstimate = 4096;
    MailEntity gmail = gmailEntry(head);
    gmail.pageToken = QStringLiteral("page-2");
    gmail.gmailThreads.reset();
    const QJsonObject json = gmail.toJson();
    // Fields without a value are written as null and not left out, so the number of keys stays the
    // same. A field added to the JSON has to change this number.
    EXPECT_EQ(json.keys().size(), 8);
    EXPECT_TRUE(json.value(QStringLiteral("_gmailThreads")).isNull());
    EXPECT_TRUE(json.value(QStringLiteral("_msMessage")).isNull());
    const MailEntity back = MailEntity::fromJson(json);
    EXPECT_EQ(*back.gmailMessage, head);
    // The missing thread list was written as null but comes back as an empty list, so the round
    // trip does not keep that difference.
    ASSERT_TRUE(back.gmailThreads);
    EXPECT_TRUE(back.gmailThreads->isEmpty());
    EXPECT_EQ(back.pageToken, QStringLiteral("page-2"));
    EXPECT_EQ(back.threadId(), gmail.threadId());
    EXPECT_EQ(back.isPinned(), gmail.isPinned());

    OutlookMessageEntity outlook;
    // Characters such as = and / in an id have to come through the JSON unchanged, which the
    // comparison of the whole message checks.
    outlook.id = QStringLiteral("AAMk=/1");
    outlook.labelIds = QStringList{QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    const MailEntity ms = MailEntity::microsoft(QStringLiteral("me@contoso.com"), std::make_shared<const OutlookMessageEntity>(outlook),
                                                QList<OutlookMessagePtr>{std::make_shared<const OutlookMessageEntity>(outlook)},
                                                std::nullopt, QStringLiteral("draft-1"));
    const MailEntity msBack = MailEntity::fromJson(ms.toJson());
    EXPECT_EQ(msBack.type, MailEntityType::microsoft);
    EXPECT_EQ(*msBack.msMessage, outlook);
    EXPECT_EQ(msBack.msThreads->size(), 1);
    EXPECT_EQ(msBack.draftId, QStringLiteral("draft-1"));
    EXPECT_FALSE(msBack.gmailMessage);

    QJsonObject odd = json;
    odd.insert(QStringLiteral("type"), QStringLiteral("yahoo"));
    // An unknown type and a missing one are both read as Gmail, with no error.
    EXPECT_EQ(MailEntity::fromJson(odd).type, MailEntityType::google);
    odd.remove(QStringLiteral("type"));
    EXPECT_EQ(MailEntity::fromJson(odd).type, MailEntityType::google);

    QJsonObject noHost = json;
    noHost.remove(QStringLiteral("hostEmail"));
    // Defaults end here: a missing host address, or a thread list that is a string, throws
    // TypeError instead of giving a half-filled entity.
    EXPECT_THROW(MailEntity::fromJson(noHost), TypeError);
    QJsonObject badThreads = json;
    badThreads.insert(QStringLiteral("_gmailThreads"), QStringLiteral("none"));
    EXPECT_THROW(MailEntity::fromJson(badThreads), TypeError);
}

// The demo's dates are moments: an hour before the reference moment shows an hour before
// the first use in every zone, the shift being fixed first in a zone far east of UTC.
TEST(MailEntityDates, TheDemoMailOfAnHourBeforeTheReferenceShowsAnHourAgoInEveryZone)
{
    SignedIn demo(false);
    // Clears any set shift, so the entity's first read in the loop has to work it out. The later
    // zones reuse that value, which is why Pacific/Kiritimati has to stay first.
    setMailDemoDateShiftForTesting(std::nullopt);
    const MailEntity mail = withHeader(QStringLiteral("Date"), mailDemoReferenceTime().addSecs(-3600).toString(Qt::RFC2822Date));
    for (const char *zone : {"Pacific/Kiritimati", "UTC", "America/Los_Angeles", "Atlantic/Azores"}) {
        SCOPED_TRACE(zone);
        test::LocalZone local(zone);
        const std::optional<QDateTime> shown = mail.receivedAt();
        ASSERT_TRUE(shown);
        // The clock runs on between fixing the shift and this check, hence the two minutes of
        // tolerance. A zone offset that slipped into the shift would put the time out by hours,
        // far beyond that.
        EXPECT_NEAR(shown->secsTo(QDateTime::currentDateTime()), 3600, 120);
    }
}

TEST(MailEntityCaption, CountsWholeMinutesHoursAndDays)
{
    SignedIn signedIn;
    const QDateTime now(QDate(2025, 9, 9), QTime(13, 55), QTimeZone::utc());
    struct Case {
        qint64 secondsAgo;
        const char *suffix;
    };
    // Units are cut down, not rounded: 3599 seconds are still 59 minutes, 3600 make 1 hour, and
    // 86399 are still 23 hours. From seven full days on the suffix is dropped. The unit stays
    // plural after 1.
    const Case cases[] = {
        {59, " (0 minutes ago)"}, {59 * 60 + 59, " (59 minutes ago)"}, {3600, " (1 hours ago)"},
        {23 * 3600 + 3599, " (23 hours ago)"}, {24 * 3600, " (1 days ago)"}, {6 * 24 * 3600 + 3599, " (6 days ago)"},
        {7 * 24 * 3600, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        const QDateTime sent = now.addSecs(-c.secondsAgo);
        const MailEntity mail = withHeader(QStringLiteral("Date"), sent.toString(Qt::RFC2822Date));
        // The expected text is built with the same locale and local zone as the test run, so the
        // check does not depend on the machine's settings.
        EXPECT_EQ(mail.relativeDateText(now),
                  QLocale().toString(sent.toLocalTime(), QStringLiteral("ddd, MMM d, h:mm AP")) + QString::fromLatin1(c.suffix));
    }
}

TEST(MailEntityDates, TheQuickDateReaderAgreesWithTheLibrary)
{
    SignedIn signedIn;
    // Each reads the same through the common form and through the library's decoder
    // (the second of each pair has a comment that only the library takes).
    const char *dates[] = {
        "Tue, 9 Sep 2025 10:00:00 +0200", "Tue, 9 Sep 2025 10:00:00 +0200 (CEST)",
        "9 Sep 2025 23:59 -0930",         "9 Sep 2025 23:59:00 -0930 (local)",
        "Sat, 29 Feb 2020 00:00:01 +0000", "Sat, 29 Feb 2020 00:00:01 +0000 (UTC)",
    };
    // Steps over pairs: i is the common form and i + 1 the same date with a comment. The second
    // pair also leaves out the weekday, and the seconds on its quick side, which then count as 0.
    for (std::size_t i = 0; i + 1 < std::size(dates); i += 2) {
        SCOPED_TRACE(dates[i]);
        const MailEntity quick = gmailEntry(gmailMessage("q", {{"Date", QString::fromLatin1(dates[i])}}));
        const MailEntity library = gmailEntry(gmailMessage("l", {{"Date", QString::fromLatin1(dates[i + 1])}}));
        ASSERT_TRUE(quick.receivedAt());
        EXPECT_EQ(quick.receivedAt(), library.receivedAt());
        // Sets the millisecond accessor for the quick form against the date accessor for the
        // library form, so the two accessors are held together as well as the two readers.
        EXPECT_EQ(quick.threadDateMsecs(), library.threadDate()->toMSecsSinceEpoch());
    }
    // Not dates in either form.
    for (const char *text : {"31 Feb 2025 10:00:00 +0000", "Tue, 9 Sept 2025 10:00:00 +0200", "9 Sep 25 10:00 +0200x"}) {
        const MailEntity mail = gmailEntry(gmailMessage("x", {{"Date", QString::fromLatin1(text)}}));
        // Asks that both accessors agree on whether there is a date. A quick reader that took 31
        // February while the library refused it would fail here.
        EXPECT_EQ(mail.threadDateMsecs().has_value(), mail.threadDate().has_value()) << text;
    }
}

TEST(MailEntitySender, TheQuickAddressReaderAgreesWithTheLibrary)
{
    // The first of each pair is read directly, the second (quoted or with a blank before
    // it) only by the library; both name the same mailbox.
    const char *headers[][2] = {
        {"Bo 1 <bo1@example.com>", "\"Bo 1\" <bo1@example.com>"},
        {"Ann Lee <Ann.Lee@Example.COM>", "\"Ann Lee\" <Ann.Lee@Example.COM>"},
        {"O'Brien-Smith 2nd <o_b+x@mail.example.co.uk>", "\"O'Brien-Smith 2nd\" <o_b+x@mail.example.co.uk>"},
        {"<tickets+123@support.example.technology>", " <tickets+123@support.example.technology>"},
        {"a+b@x.io", " a+b@x.io"},
        {"first.last@x-y.example", "  first.last@x-y.example"},
    };
    for (const auto &pair : headers) {
        SCOPED_TRACE(pair[0]);
        const std::optional<MailUserEntity> quick = withHeader(kFrom, QString::fromUtf8(pair[0])).sender();
        const std::optional<MailUserEntity> library = withHeader(kFrom, QString::fromUtf8(pair[1])).sender();
        // Without this, two readers that both found nothing would pass as equal.
        ASSERT_TRUE(quick);
        EXPECT_EQ(quick, library);
        // The same pairs go through To, since recipients are read by another accessor than the
        // sender.
        EXPECT_EQ(withHeader(kTo, QString::fromUtf8(pair[0])).toRecipients(), withHeader(kTo, QString::fromUtf8(pair[1])).toRecipients());
    }
    // Near the plain form but not in it: each is left to the library and reads as it says.
    struct Case {
        const char *header;
        const char *email;
        const char *name;
    };
    // The first lacks the blank before the bracket, the second holds two mailboxes, of which the
    // first is the sender, and the third has a dot in an unquoted name.
    const Case near[] = {
        {"Ann Lee<ann@example.com>", "ann@example.com", "Ann Lee"},
        {"Ann Lee <ann@example.com>, Bo <bo@example.com>", "ann@example.com", "Ann Lee"},
        {"Dr. Ann Lee <ann@example.com>", "ann@example.com", "Dr. Ann Lee"},
    };
    for (const Case &c : near) {
        SCOPED_TRACE(c.header);
        const std::optional<MailUserEntity> sender = withHeader(kFrom, QString::fromUtf8(c.header)).sender();
        ASSERT_TRUE(sender);
        EXPECT_EQ(sender->email, QString::fromUtf8(c.email));
        EXPECT_EQ(sender->name, QString::fromUtf8(c.name));
    }
}

TEST(MailEntityDates, TheOffsetTextIsTheFirstSignWithFourDigits)
{
    struct Case {
        const char *date;
        std::optional<QString> offset;
    };
    // A sign followed by fewer than four digits is passed over and the search goes on: "-12 +0930"
    // gives +09:30, and the hyphens in 2025-09-07 don't count. A fifth digit is ignored, so +02000
    // gives +02:00. Text that ends before the fourth digit gives none.
    const Case cases[] = {
        {"Tue, 9 Sep 2025 10:00:00 +0200", QStringLiteral("+02:00")},
        {"Tue, 9 Sep 2025 10:00:00 -0000", QStringLiteral("-00:00")},
        {"Tue, 9 Sep 2025 10:00:00 +02000", QStringLiteral("+02:00")},
        {"9 Sep 2025 10:00 -12 +0930 (odd)", QStringLiteral("+09:30")},
        {"2025-09-07T10:00:00+0545", QStringLiteral("+05:45")},
        {"2025-09-07T10:00:00Z", std::nullopt},
        {"Tue, 9 Sep 2025 10:00:00 +020", std::nullopt},
        {"Tue, 9 Sep 2025 10:00:00 +", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(withHeader(QStringLiteral("Date"), QString::fromUtf8(c.date)).timeZoneOffsetText(), c.offset);
    }
    // Digits of another script are no offset.
    EXPECT_FALSE(withHeader(QStringLiteral("Date"), QStringLiteral("9 Sep 2025 10:00 +02") + QChar(0x0660) + QChar(0x0660))
                     .timeZoneOffsetText());
}
