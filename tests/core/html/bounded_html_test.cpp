#include "app/core/html/bounded_html.h"

#include "tests/support/hostile_html.h"

#include <gtest/gtest.h>

namespace quorin::html {
namespace {

int treeDepth(const GumboNode *top)
{
    int depth = 0;
    int deepest = 0;
    walkTree(
        top,
        [&](const GumboNode *node) {
            if (!isElement(node))
                return false;
            deepest = std::max(deepest, ++depth);
            return true;
        },
        [&](const GumboNode *) { --depth; });
    return deepest;
}

TEST(BoundedHtmlTest, StartTagsBeyondTheDepthBoundAreLeftOutAndTheirContentKept)
{
    struct Case {
        const char *input;
        int maxDepth;
        const char *expected;
    };
    const Case cases[] = {
        {"<div><div><div>x</div></div></div>", 2, "<div><div>x</div></div></div>"},
        {"<DIV><Div id=a>x", 1, "<DIV>x"},
        // Void, self-closing and sibling-closed elements take no depth.
        {"<div><p>a<p>b<li>c<br><img src=x><span/><td>d", 1, "<div><p>a<p>b<li>c<br><img src=x><span/><td>d"},
        // A closed element gives its depth back.
        {"<div></div><div>x</div>", 1, "<div></div><div>x</div>"},
        // Tags inside script text, comments and quoted values are not tags.
        {"<div><script>if (a<b) s='<div><div>';</script><b>x", 1, "<div><script>if (a<b) s='<div><div>';</script>x"},
        {"<div><!-- <div><div> --><b>x", 1, "<div><!-- <div><div> -->x"},
        {"<div title=\"a>b<i>\"><b>x", 1, "<div title=\"a>b<i>\">x"},
        // An end tag of an element that was never counted takes nothing away.
        {"<div></span></p><b>x", 1, "<div></span></p>x"},
        {"a < b and <3 <", 0, "a < b and <3 <"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withBoundedNesting(c.input, c.maxDepth), QByteArray(c.expected)) << c.input;
}

TEST(BoundedHtmlTest, APrefixIsCutBeforeASplitTagAndNeverInsideACharacter)
{
    EXPECT_EQ(boundedPrefix("abc<div class=x>", 8), QByteArrayView("abc"));
    EXPECT_EQ(boundedPrefix("abc<b>def", 7), QByteArrayView("abc<b>d"));
    EXPECT_EQ(boundedPrefix("a\xc3\xa9z", 2), QByteArrayView("a"));
    EXPECT_EQ(boundedPrefix("short", 100), QByteArrayView("short"));
}

TEST(BoundedHtmlTest, ADeepDocumentParsesToABoundedTreeWithAllItsText)
{
    const QByteArray hostile = test::unclosedDivs(100'000).toUtf8();
    const BoundedHtml parsed(hostile);
    EXPECT_FALSE(parsed.wasCut());
    // html, body and the bounded divs.
    EXPECT_LE(treeDepth(parsed.root()), kMaxNestingDepth + 2);
    int words = 0;
    walkTree(parsed.body(), [&](const GumboNode *node) {
        if (isText(node))
            words += QByteArray(node->v.text.text).count('w');
        return isElement(node);
    });
    EXPECT_EQ(words, 100'000);
    EXPECT_LT(parsed.peakBytes(), test::kHostileHtmlBytes);
}

TEST(BoundedHtmlTest, AnInputOverTheSizeBoundIsCut)
{
    const QByteArray page = test::longParagraphs(kMaxHtmlBytes + 1000).toUtf8();
    const BoundedHtml parsed(page);
    EXPECT_TRUE(parsed.wasCut());
    const BoundedHtml small("<p>x</p>");
    EXPECT_FALSE(small.wasCut());
}

TEST(BoundedHtmlTest, TheWalkVisitsInDocumentOrderAndLeavesWhatItEntered)
{
    const BoundedHtml parsed("<p>a<b>b</b><br></p><script>s</script>c");
    QStringList seen;
    walkTree(
        parsed.body(),
        [&](const GumboNode *node) {
            if (isText(node)) {
                seen << QString::fromUtf8(node->v.text.text);
                return false;
            }
            seen << QString::fromLatin1(gumbo_normalized_tagname(node->v.element.tag));
            return node->v.element.tag != GUMBO_TAG_SCRIPT;
        },
        [&](const GumboNode *node) { seen << u'/' + QString::fromLatin1(gumbo_normalized_tagname(node->v.element.tag)); });
    EXPECT_EQ(seen.join(u' '), QStringLiteral("body p a b b /b br /br /p script c /body"));
}

} // namespace
} // namespace quorin::html
