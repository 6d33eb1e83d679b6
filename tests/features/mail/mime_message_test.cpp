/*
 * Checks MimeMessage from both ends: compose() turns a mail into bytes and parse() reads them
 * back. The fixture mails are compared with golden files and then field by field after a round
 * trip. Later tests change single fields of a fresh mail to see which texts are encoded, which
 * make compose() throw FormatError and which are left out. The helpers work on the raw bytes, so
 * the checks of header names and line ends do not lean on the parser under test.
 */
#include "app/core/errors.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "tests/features/mail/mime_fixtures.h"
#include "tests/support/build_paths.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

// gtest finds this through the argument's namespace, so it stands in the global one beside QString
// and not in the unnamed namespace below. Failed comparisons then show the text in quotes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

QByteArray headerBlock(const QByteArray &message)
{
    // Cuts at the first blank line, which the message must have. The 2 keeps the last header's own
    // line end: "A: 1\r\n\r\nbody" gives "A: 1\r\n".
    return message.left(message.indexOf("\r\n\r\n") + 2);
}

// The names of the header lines of the message's top, continuation lines skipped.
QStringList headerNames(const QByteArray &message)
{
    QStringList names;
    for (const QByteArray &line : headerBlock(message).split('\n')) {
        // Splitting at the line feed leaves a CR at each line's end and an empty last piece. Lines
        // that start with a blank or a tab continue the header above, so they hold no name.
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t') || line == "\r")
            continue;
        names << QString::fromLatin1(line.left(line.indexOf(':')));
    }
    return names;
}

bool hasOnlyCrLfLineEnds(const QByteArray &text)
{
    // Checks both directions: a line feed needs a CR before it, and a CR needs a line feed after
    // it. "a\r\nb" passes, "a\nb" fails the first test and "a\r" the second. Empty text passes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\n' && (i == 0 || text.at(i - 1) != '\r'))
            return false;
        if (text.at(i) == '\r' && (i + 1 == text.size() || text.at(i + 1) != '\n'))
            return false;
    }
    return true;
}

} // namespace

TEST(MimeCompose, ReplyForwardAndSendMatchTheirGoldenFiles)
{
    const std::pair<const char *, ComposedMail> cases[] = {
        {"send.eml", newMail()}, {"reply.eml", reply()}, {"forward.eml", forward()}};
    for (const auto &[name, mail] : cases) {
        const QByteArray text = MimeMessage::compose(mail).toBytes();
        const QString path = quorin::test::buildPath("MAIL_GOLDEN_DIR", "/") + QLatin1String(name);
        // With this variable set, the files are rewritten from the current output and then read
        // back, so the comparison passes whatever was composed. The changed files themselves are
        // what has to be looked at.
        if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN")) {
            // Lives in the inner block, so the file is closed and its bytes are on disk before it
            // is opened for reading.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text);
        }
        QFile golden(path);
        // Opened without text mode, so the CR LF line ends arrive unchanged.
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(text.toStdString(), golden.readAll().toStdString()) << name;
        EXPECT_TRUE(hasOnlyCrLfLineEnds(text)) << name;
    }
}

TEST(MimeCompose, WhatIsComposedReadsBack)
{
    for (const ComposedMail &mail : {newMail(), reply(), forward()}) {
        const std::optional<MimeMessage> read = MimeMessage::parse(MimeMessage::compose(mail).toBytes());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->subject(), mail.subject);
        EXPECT_EQ(read->from(), mail.from);
        EXPECT_EQ(read->to(), mail.to);
        EXPECT_EQ(read->cc(), mail.cc);
        EXPECT_EQ(read->bcc(), mail.bcc);
        EXPECT_EQ(read->messageId(), mail.messageId);
        EXPECT_EQ(read->date(), mail.date);
        // Equal QDateTime values may have different offsets, since 13:55 at +02:00 equals 11:55
        // UTC. The offset is therefore checked by itself.
        EXPECT_EQ(read->date().offsetFromUtc(), 7200);
        EXPECT_EQ(read->inReplyTo(), mail.inReplyTo);
        EXPECT_EQ(read->references(), mail.references);
        // The text comes back as it travels, with CR LF line ends.
        EXPECT_EQ(read->html(), QString(mail.html).replace("\n", "\r\n"));

        QList<MimePartInfo> files;
        QStringList texts;
        // Goes through the part tree depth first, in message order. A multipart adds nothing but
        // its children; text leaves and files go to separate lists. It is a std::function because
        // the lambda calls itself by name.
        std::function<void(const MimePartInfo &)> walk = [&](const MimePartInfo &part) {
            for (const MimePartInfo &child : part.children)
                walk(child);
            if (part.isMultipart)
                return;
            if (part.mediaType.startsWith(QLatin1String("text/")))
                texts << QString::fromUtf8(part.body).replace("\r\n", "\n");
            else
                files << part;
        };
        walk(read->root());
        // The plain text, when there is one, must come before the HTML. The forward has none, so
        // one text is expected there.
        QStringList expectedTexts;
        if (!mail.plainText.isEmpty())
            expectedTexts << mail.plainText;
        expectedTexts << mail.html;
        EXPECT_EQ(texts, expectedTexts);
        // Ends the test on a difference, since the loop uses one index for both lists.
        ASSERT_EQ(files.size(), mail.files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const MimeFile &sent = mail.files.at(i);
            EXPECT_EQ(files.at(i).fileName, sent.fileName);
            EXPECT_EQ(files.at(i).mediaType, sent.mediaType);
            EXPECT_EQ(files.at(i).body, sent.bytes);
            EXPECT_EQ(files.at(i).contentId, sent.contentId);
            EXPECT_EQ(files.at(i).disposition, sent.isInline ? "inline" : "attachment");
            // The size named in the header is that of the file's own bytes, not of their encoded
            // form: 28 for the PDF of newMail().
            EXPECT_EQ(files.at(i).dispositionSize, sent.bytes.size());
        }
    }
}

// Each case puts line breaks into one field that comes from outside. The text after the break may
// stay within that field or disappear, but it must not start a header line.
TEST(MimeCompose, LineBreaksInOutsideTextAreEncodedNeverNewHeaders)
{
    const QString injected = QStringLiteral("\r\nBcc: eve@attacker.example\r\nX-Injected: yes");
    struct Case {
        const char *what;
        std::function<void(ComposedMail &)> change;
    };
    const Case cases[] = {
        {"subject", [&](ComposedMail &m) { m.subject = QStringLiteral("Invoice") + injected; }},
        {"subject with a bare line feed", [&](ComposedMail &m) { m.subject = QStringLiteral("Invoice\nBcc: eve@attacker.example"); }},
        {"sender name", [&](ComposedMail &m) { m.from.name = QStringLiteral("Maya") + injected; }},
        {"recipient name", [&](ComposedMail &m) { m.to.first().name = QStringLiteral("Tom") + injected; }},
        {"file name", [&](ComposedMail &m) { m.files.first().fileName = QStringLiteral("plan.pdf") + injected; }},
        {"answered message id", [&](ComposedMail &m) { m.inReplyTo = QStringLiteral("a@b.example>") + injected; }},
        {"a reference", [&](ComposedMail &m) { m.references = {QStringLiteral("a@b.example") + injected}; }},
    };
    for (const Case &c : cases) {
        ComposedMail mail = newMail();
        // newMail() has a Bcc of its own. It is cleared so that a Bcc found below could only stem
        // from the changed field.
        mail.bcc.clear();
        c.change(mail);
        const QByteArray text = MimeMessage::compose(mail).toBytes();
        EXPECT_FALSE(headerNames(text).contains(QStringLiteral("X-Injected"))) << c.what;
        EXPECT_FALSE(headerNames(text).contains(QStringLiteral("Bcc"))) << c.what;
        // headerNames() sees the top of the message alone. The file name goes into the header of a
        // part further down, so the whole text is searched as well.
        EXPECT_FALSE(text.contains("\r\nX-Injected:")) << c.what;
        EXPECT_TRUE(hasOnlyCrLfLineEnds(text)) << c.what;
        // The same question put to the parser: no blind copy has appeared, and there is still a
        // single recipient.
        const std::optional<MimeMessage> read = MimeMessage::parse(text);
        ASSERT_TRUE(read) << c.what;
        EXPECT_TRUE(read->bcc().isEmpty()) << c.what;
        EXPECT_EQ(read->to().size(), 1) << c.what;
        EXPECT_FALSE(read->subject().contains(QLatin1Char('\n'))) << c.what;
        EXPECT_FALSE(read->subject().contains(QLatin1Char('\r'))) << c.what;
    }
    // The subject keeps its words, line breaks turned into blanks.
    ComposedMail mail = newMail();
    mail.subject = QStringLiteral("Invoice\r\nBcc: eve@attacker.example");
    // The CR LF pair becomes one blank, not two.
    EXPECT_EQ(MimeMessage::parse(MimeMessage::compose(mail).toBytes())->subject(),
              QStringLiteral("Invoice Bcc: eve@attacker.example"));
}

// Names and subjects are encoded, but these values stop the composing: compose() throws instead of
// writing an altered address or id.
TEST(MimeCompose, AddressesAndIdsThatCannotBeWrittenAreRefused)
{
    const std::pair<const char *, std::function<void(ComposedMail &)>> cases[] = {
        {"line break in an address", [](ComposedMail &m) { m.to.first().email = "tom@harbourline.example\r\nBcc: eve@attacker.example"; }},
        {"two addresses in one", [](ComposedMail &m) { m.cc.first().email = "priya@northwind.example, eve@attacker.example"; }},
        {"angle brackets", [](ComposedMail &m) { m.bcc.first().email = "jonas@northwind.example>"; }},
        {"no at sign", [](ComposedMail &m) { m.from.email = "maya"; }},
        {"empty address", [](ComposedMail &m) { m.to.first().email.clear(); }},
        {"content id with a line break", [](ComposedMail &m) {
             m.files.first().contentId = QStringLiteral("img@x\r\nX-Injected: yes");
             m.files.first().isInline = true;
         }},
        {"message id with a blank", [](ComposedMail &m) { m.messageId = "a b@northwind.example"; }},
    };
    for (const auto &[what, change] : cases) {
        // A fresh mail for each case, so the changed field is its one reason to be refused.
        ComposedMail mail = newMail();
        change(mail);
        EXPECT_THROW(MimeMessage::compose(mail), FormatError) << what;
    }
}

TEST(MimeCompose, AddressesKeepPlusSignsAndNamesTheirCharacters)
{
    ComposedMail mail = newMail();
    // A comma separates addresses and a quote ends a quoted name, so both must be protected for
    // the list to come back as two entries. The second address has no name at all.
    mail.to = {MimeAddress{QStringLiteral("Ström, Åsa \"Ace\""), QStringLiteral("a+b@x.example")}, MimeAddress{{}, "c@y.example"}};
    const std::optional<MimeMessage> read = MimeMessage::parse(MimeMessage::compose(mail).toBytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->to(), mail.to);
}

// An empty id and an invalid date ask compose() to supply its own. The id ends in the sender's
// domain, and composing the same mail twice gives two different ids.
TEST(MimeCompose, ANewMessageGetsItsOwnIdAndTheCurrentTime)
{
    ComposedMail mail = newMail();
    mail.messageId.clear();
    mail.date = QDateTime();
    // A date header holds whole seconds, so a mail made at 12:00:00.700 reads back as 12:00:00.
    // The second of slack keeps that from looking too early.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const MimeMessage first = MimeMessage::compose(mail);
    const MimeMessage second = MimeMessage::compose(mail);
    EXPECT_TRUE(first.messageId().endsWith(QLatin1String("@northwind.example")));
    EXPECT_NE(first.messageId(), second.messageId());
    const std::optional<MimeMessage> read = MimeMessage::parse(first.toBytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->messageId(), first.messageId());
    EXPECT_GE(read->date(), before);
    EXPECT_LE(read->date(), QDateTime::currentDateTime().addSecs(1));
}
// Ids taken over from the answered mail do not make compose() throw as the mail's own id does. An
// unusable one is dropped whole and the mail is still composed.
TEST(MimeCompose, AnsweredIdsThatAreNoMessageIdsAreLeftOutNotCutToSize)
{
    ComposedMail mail = reply();
    // Starts with a usable id, but the rest does not belong to one. Cutting it at the bracket
    // would name a message, so the header is left out instead.
    mail.inReplyTo = QStringLiteral("CAF8x2@harbourline.example> X-Injected: yes");
    // The second entry holds two ids in one and the third has no at sign. The first and the last
    // remain, in their order.
    mail.references = {QStringLiteral("offsite-kickoff.17@northwind.example"), QStringLiteral("two@a.example three@b.example"),
                       QStringLiteral("no-at-sign"), QStringLiteral("CAF8x2=venue-options@harbourline.example")};
    const std::optional<MimeMessage> read = MimeMessage::parse(MimeMessage::compose(mail).toBytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->inReplyTo(), std::nullopt);
    EXPECT_EQ(read->references(), (QStringList{"offsite-kickoff.17@northwind.example", "CAF8x2=venue-options@harbourline.example"}));
}
