#include "app/features/chat/data/format/composer_html.h"

#include "tests/support/hostile_html.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(ChatHostileHtml, TheSlackConvertersStayWithinTheirBounds)
{
    test::expectBoundedOnHostileHtml("composerHtmlToRichText", [](const QString &html) {
        (void)composerHtmlToRichText(html, ComposerMentionLookups{});
    });
}

TEST(ChatHostileHtml, AVeryDeepPasteKeepsItsText)
{
    const ComposerRichText rich = composerHtmlToRichText(test::unclosedDivs(20'000), ComposerMentionLookups{});
    EXPECT_EQ(rich.fallbackText.count(QStringLiteral("w ")), 20'000);
}
