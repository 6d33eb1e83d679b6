/*
 * Builds fixed mails as input for composing: a new mail, a reply and a forward. Each function
 * fills a fresh ComposedMail with constant texts, the shared addresses, pinnedDate() and a message
 * id of its own, so a mail does not depend on the clock or on a random id. Callers get their own
 * copy and may change it freely. Changing a text or a byte here changes the composed output, and
 * so the golden files compared with it.
 */
#include "tests/features/mail/mime_fixtures.h"

#include <QTimeZone>

namespace quorin::test {

// The header declares these extern, which gives the constants external linkage; a plain const at
// this level would be private to the file. They are set up at program start, so they should not be
// read from another file's static initialisers, whose order is not fixed.
const MimeAddress kMaya{QStringLiteral("Maya Lindqvist"), QStringLiteral("maya@northwind.example")};
const MimeAddress kTom{QStringLiteral("Tom Okafor"), QStringLiteral("tom.okafor@harbourline.example")};
const MimeAddress kPriya{QStringLiteral("Priya Raman"), QStringLiteral("priya+offsite@northwind.example")};
const MimeAddress kJonas{QStringLiteral("Jonas Müller"), QStringLiteral("jonas@northwind.example")};

QDateTime pinnedDate()
{
    // A fixed offset of 7200 seconds, not a named zone, so neither the machine's zone nor daylight
    // saving rules shift it. The instant is 11:55:12 UTC.
    return QDateTime(QDate(2025, 9, 9), QTime(13, 55, 12), QTimeZone(7200));
}

ComposedMail newMail()
{
    ComposedMail mail;
    mail.from = kMaya;
    mail.to = {kTom};
    mail.cc = {kPriya};
    mail.bcc = {kJonas};
    // The accented letter and the dash are outside ASCII, so this subject cannot go into a header
    // as it stands.
    mail.subject = QStringLiteral("Café on Thursday — 10:30 at the harbour?");
    mail.html = QStringLiteral("<div dir=\"ltr\">Hi Tom,<br><br>Would Thursday at 10:30 work for the venue walk-through? "
                               "I booked a table at Café Ström, right by the ferry.<br><br>Maya</div>");
    mail.plainText = QStringLiteral("Hi Tom,\n\nWould Thursday at 10:30 work for the venue walk-through? I booked a table "
                                    "at Café Ström, right by the ferry.\n\nMaya");
    // The length counts the bytes: 9 for the first line and 19 for the second, line feeds
    // included. No content id and `false` make it an ordinary attachment, and its name starts with
    // a letter outside ASCII.
    mail.files = {MimeFile{QStringLiteral("Übersicht Q3.pdf"), QStringLiteral("application/pdf"),
                           QByteArray("%PDF-1.4\n% venue floor plan\n", 28), std::nullopt, false}};
    mail.date = pinnedDate();
    mail.messageId = QStringLiteral("c1f0e2a4-send@northwind.example");
    return mail;
}

ComposedMail reply()
{
    ComposedMail mail;
    mail.from = kMaya;
    mail.to = {kTom};
    mail.subject = QStringLiteral("Re: Venue options for the offsite");
    // Its bare line feeds are kept on purpose: they must become CR LF in the message. The image's
    // cid has to equal the content id of the file below.
    mail.html = QStringLiteral(
        "Harbour Hall it is. I'll send the deposit today.\n"
        "        <br><br>\n"
        "      <div class=\"gmail_quote\">\n"
        "      <div dir=\"ltr\" class=\"gmail_attr\">On Tue, Sep 9, 2025 11:20, Tom Okafor "
        "&lt;tom.okafor@harbourline.example&gt; wrote:<br></div>\n"
        "      <blockquote class=\"gmail_quote\">Here is the hall: <img src=\"cid:hall-photo@harbourline\"></blockquote>\n"
        "      </div>\n");
    mail.plainText = QStringLiteral("Harbour Hall it is. I'll send the deposit today.\n\n> Here is the hall.");
    // The bytes contain zeros, so the length is given: 8 of signature, 4 of length and 4 of chunk
    // name make 16. Without it the array would end at the first zero.
    mail.files = {MimeFile{QStringLiteral("hall.png"), QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                           QStringLiteral("hall-photo@harbourline"), true}};
    // The answered message is also the last entry of the references, which follow the thread from
    // its start.
    mail.inReplyTo = QStringLiteral("CAF8x2=venue-options@harbourline.example");
    mail.references = {QStringLiteral("offsite-kickoff.17@northwind.example"),
                       QStringLiteral("CAF8x2=venue-options@harbourline.example")};
    mail.date = pinnedDate();
    mail.messageId = QStringLiteral("5b7d9e31-reply@northwind.example");
    return mail;
}

ComposedMail forward()
{
    ComposedMail mail;
    mail.from = kMaya;
    mail.to = {kJonas};
    mail.subject = QStringLiteral("Fwd: Invoice 2025-0912 for the offsite deposit");
    // plainText stays empty, which makes this the mail with a single text part.
    mail.html = QStringLiteral("Jonas, could you book this against the Q3 events budget?\n"
                               "            <br><br>\n"
                               "          <div class=\"gmail_quote\">\n"
                               "              <div>---------- Forwarded message ---------</div>\n"
                               "              <div>From: Harbour Hall Events &lt;billing@harbourhall.example&gt;</div>\n"
                               "              <div>Subject: Invoice 2025-0912 for the offsite deposit</div>\n"
                               "          </div>\n");
    mail.files = {MimeFile{QStringLiteral("invoice-2025-0912.pdf"), QStringLiteral("application/pdf"),
                           QByteArray("%PDF-1.4\n% invoice 2025-0912, EUR 1,250.00\n"), std::nullopt, false}};
    mail.date = pinnedDate();
    mail.messageId = QStringLiteral("8e21a7c0-forward@northwind.example");
    return mail;
}

} // namespace quorin::test
