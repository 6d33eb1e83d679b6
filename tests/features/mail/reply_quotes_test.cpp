/*
 * Checks the HTML placed under an answer or a forwarded mail. A sample mail is passed to
 * replyQuoteHtml and forwardQuoteHtml: once unchanged to compare the full text, once with markup
 * in its text fields, and once without date and sender. Header fields are expected to be escaped
 * and the body to be sanitized, two different treatments within the same quote.
 */
#include "app/features/mail/data/mime/reply_quotes.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// The second recipient has no name on purpose, to fix how a bare address looks in the To line.
QuotedMail answered()
{
    QuotedMail mail;
    mail.senderName = QStringLiteral("Tom Okafor");
    mail.senderEmail = QStringLiteral("tom.okafor@harbourline.example");
    // A fixed offset of 7200 seconds, two hours ahead of UTC. The quote must show 11:20, the
    // mail's own clock time, and not 09:20.
    mail.receivedAt = QDateTime(QDate(2025, 9, 9), QTime(11, 20), QTimeZone(7200));
    mail.subject = QStringLiteral("Venue options for the offsite");
    mail.bodyHtml = QStringLiteral("<div>Harbour Hall or the boathouse?</div>");
    mail.to = {MimeAddress{QStringLiteral("Maya Lindqvist"), QStringLiteral("maya@northwind.example")},
               MimeAddress{QString(), QStringLiteral("events@northwind.example")}};
    return mail;
}

} // namespace

TEST(ReplyQuotes, QuotesHaveTheirExactLayout)
{
    // The date text comes from the function itself and is inserted into both expected quotes. Only
    // its ending is fixed here, so the form of the day part may change without breaking the layout
    // checks.
    const QString date = quoteDateText(answered().receivedAt);
    EXPECT_FALSE(date.isEmpty());
    EXPECT_TRUE(date.endsWith(QLatin1String(" 11:20"))) << date.toStdString();
    // White space counts as well, including the indentation of the first line and the blanks after
    // the last line break.
    EXPECT_EQ(replyQuoteHtml(answered()).toStdString(),
              QString("        <br><br>\n"
               "      <div class=\"gmail_quote\">\n"
               "      <div dir=\"ltr\" class=\"gmail_attr\">On " + date + ", Tom Okafor "
               "&lt;tom.okafor@harbourline.example&gt; wrote:<br></div>\n"
               "      <blockquote class=\"gmail_quote\" style=\"margin: 0px 0px 0px 0.8ex; border-left: 1px solid "
               "rgb(204, 204, 204); padding-left: 1ex;\">\n"
               "      <div style=\"margin: 0px; padding: 0px;\">\n"
               "      <div>Harbour Hall or the boathouse?</div>\n"
               "      </div>\n"
               "      </blockquote>\n"
               "      </div>\n"
               "      ").toStdString());
    // In the To line the nameless recipient leaves two spaces after the comma, one from the
    // separator and one that would follow the name.
    EXPECT_EQ(forwardQuoteHtml(answered()).toStdString(),
              QString("            <br><br>\n"
               "          <div class=\"gmail_quote\">\n"
               "              <div>---------- Forwarded message ---------</div>\n"
               "              <div>From: Tom Okafor &lt;tom.okafor@harbourline.example&gt;</div>\n"
               "              <div>Date: " + date + "</div>\n"
               "              <div>Subject: Venue options for the offsite</div>\n"
               "              <div>To: Maya Lindqvist &lt;maya@northwind.example&gt;,  &lt;events@northwind.example&gt;</div>\n"
               "              <br><br>\n"
               "              <div>Harbour Hall or the boathouse?</div>\n"
               "          </div>\n"
               "      ").toStdString());
}

TEST(ReplyQuotes, OutsideTextCannotAddMarkupToTheEditorPage)
{
    // Each field that comes from outside gets its own markup, so the printed quote shows which one
    // got through.
    QuotedMail mail = answered();
    mail.senderName = QStringLiteral("<img src=x onerror=alert(1)>Tom");
    mail.senderEmail = QStringLiteral("tom@x.example\"><script>alert(2)</script>");
    mail.subject = QStringLiteral("</div><script>alert(3)</script>");
    mail.to = {MimeAddress{QStringLiteral("<b onmouseover=x()>Maya</b>"), QStringLiteral("maya@northwind.example")}};
    mail.bodyHtml = QStringLiteral("<p onclick=\"steal()\">Hi</p><script>window.bridge.send('x')</script>");
    for (const QString &quote : {replyQuoteHtml(mail), forwardQuoteHtml(mail)}) {
        EXPECT_FALSE(quote.contains(QLatin1String("<script"))) << quote.toStdString();
        EXPECT_FALSE(quote.contains(QLatin1String("<img"))) << quote.toStdString();
        // The blank after "<b" matters: without it the check would hit the quote's own br and
        // blockquote elements.
        EXPECT_FALSE(quote.contains(QLatin1String("<b "))) << quote.toStdString();
        EXPECT_FALSE(quote.contains(QLatin1String("onclick"))) << quote.toStdString();
        // Escaped, the name remains readable as plain text, while the body keeps its paragraph and
        // loses only the handler and the script.
        EXPECT_TRUE(quote.contains(QLatin1String("&lt;img src=x onerror=alert(1)&gt;Tom"))) << quote.toStdString();
        EXPECT_TRUE(quote.contains(QLatin1String("<p>Hi</p>"))) << quote.toStdString();
    }
    // Checked outside the loop because only the forwarded layout has a subject line.
    EXPECT_TRUE(forwardQuoteHtml(mail).contains(QLatin1String("Subject: &lt;/div&gt;&lt;script&gt;alert(3)&lt;/script&gt;")));
}

TEST(ReplyQuotes, AMailWithoutDateOrSenderStillQuotes)
{
    // A default QDateTime is invalid, and its date text is expected to be empty. The fixed words
    // stay: "On ", an empty date, a comma, a space, an empty name, another space and empty angle
    // brackets.
    QuotedMail mail = answered();
    mail.receivedAt = QDateTime();
    mail.senderName.clear();
    mail.senderEmail.clear();
    EXPECT_TRUE(replyQuoteHtml(mail).contains(QLatin1String(">On ,  &lt;&gt; wrote:<br></div>")));
    EXPECT_TRUE(forwardQuoteHtml(mail).contains(QLatin1String("<div>Date: </div>")));
}
