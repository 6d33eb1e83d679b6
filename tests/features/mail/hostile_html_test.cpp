/*
 * Feeds hostile HTML to the functions that quote, preview and decode a mail body, and checks that
 * they stay bounded and that sanitizing keeps the text and balances the tags.
 */
#include "app/features/mail/data/mime/mail_snippet.h"
#include "app/features/mail/data/mime/quoted_html.h"
#include "app/features/mail/data/mime/reply_quotes.h"

#include "tests/support/hostile_html.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(MailHostileHtml, EveryReaderOfAMailBodyStaysWithinItsBounds)
{
    test::expectBoundedOnHostileHtml("replyQuoteHtml", [](const QString &html) {
        QuotedMail mail;
        mail.senderName = QStringLiteral("Tom");
        mail.bodyHtml = html;
        (void)replyQuoteHtml(mail);
    });
    test::expectBoundedOnHostileHtml("forwardQuoteHtml", [](const QString &html) {
        QuotedMail mail;
        mail.bodyHtml = html;
        (void)forwardQuoteHtml(mail);
    });
    test::expectBoundedOnHostileHtml("mailSnippetFromHtml", [](const QString &html) { (void)mailSnippetFromHtml(html); });
    test::expectBoundedOnHostileHtml("htmlPreviewText", [](const QString &html) { (void)htmlPreviewText(html); });
    // The appended entity makes sure there is at least one to decode, whatever the hostile input
    // holds.
    test::expectBoundedOnHostileHtml("decodeHtmlEntities",
                                     [](const QString &html) { (void)decodeHtmlEntities(html + QStringLiteral("&amp;")); });
}

TEST(MailHostileHtml, AVeryDeepBodyKeepsItsTextAndComesOutBalanced)
{
    // Past the depth limit the tags go but their text stays: all 8,000 words survive, while at
    // most kMaxNestingDepth divs remain, each of them closed.
    const QString safe = sanitizeQuotedHtml(test::unclosedDivs(8'000));
    EXPECT_EQ(safe.count(QStringLiteral("w ")), 8'000);
    EXPECT_EQ(safe.count(QStringLiteral("<div>")), safe.count(QStringLiteral("</div>")));
    EXPECT_LE(safe.count(QStringLiteral("<div>")), html::kMaxNestingDepth);
}
