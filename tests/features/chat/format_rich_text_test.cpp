#include "app/features/chat/data/format/slack_rich_text.h"
#include "tests/features/chat/format_fixtures.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using format_test::jsonArray;
using format_test::workspaceLookups;

struct RichTextCase {
    const char *name;
    const char *parts; // a block's parts, styles already flags
    const char *display;
    const char *editing;
};

const RichTextCase kListCases[] = {
    {"a deeper list stands beside the items in display, inside the last item in editing",
     R"([{"type":"rich_text_list","style":{"bullet":true},"indent":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"a"}]}]},
         {"type":"rich_text_list","style":{"bullet":true},"indent":1,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"b"}]}]},
         {"type":"rich_text_section","elements":[{"type":"text","text":"c"}]}])",
     R"(<ul style="list-style-type:disc"><li>a</li><ul style="list-style-type:circle"><li>b</li></ul></ul>c)",
     R"(<ul style="list-style-type:disc"><li>a<ul style="list-style-type:circle"><li>b</ul></ul></li>c)"},
    {"a list at indent 2 after a section opens three lists",
     R"([{"type":"rich_text_section","elements":[{"type":"text","text":"x"}]},
         {"type":"rich_text_list","style":{"bullet":true},"indent":2,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"y"}]}]}])",
     R"(x<ul style="list-style-type:square"><ul style="list-style-type:disc"><ul style="list-style-type:circle"><li>y</li></ul></ul></ul>)",
     R"(x<ul style="list-style-type:square"><ul style="list-style-type:disc"><ul style="list-style-type:circle"><li>y</ul></ul></ul></li>)"},
    {"an ordered list ending the run closes the run with its own tag",
     R"([{"type":"rich_text_list","style":{"bullet":true},"indent":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"a"}]}]},
         {"type":"rich_text_list","style":{"ordered":true},"indent":1,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"b"}]}]}])",
     R"(<ul style="list-style-type:disc"><li>a</li><ol style="list-style-type:lower-alpha"><li>b</li></ol></ol>)",
     R"(<ul style="list-style-type:disc"><li>a<ol style="list-style-type:lower-alpha"><li>b</ol></ol></li>)"},
};

TEST(SlackRichTextToHtml, ListRunsOpenAndCloseByIndent)
{
    const SlackFormatLookups lookups = workspaceLookups();
    for (const RichTextCase &c : kListCases) {
        SCOPED_TRACE(c.name);
        const QJsonArray parts = jsonArray(c.parts);
        ASSERT_FALSE(parts.isEmpty());
        EXPECT_EQ(richTextBlockToHtml(parts, lookups, false).toStdString(), std::string(c.display));
        EXPECT_EQ(richTextBlockToHtml(parts, lookups, true).toStdString(), std::string(c.editing));
    }
}

struct ElementCase {
    const char *name;
    const char *section; // the elements of one section
    const char *html;
    const char *mrkdwn;
};

const ElementCase kElementCases[] = {
    {"text is escaped and styled innermost bold, outermost code",
     R"([{"type":"text","text":"a <b> & c\nd","style":{"bold":true,"italic":true,"strike":true,"code":true}}])",
     "<code><del><em><strong>a &lt;b&gt; &amp; c<br/>d</strong></em></del></code>", "`~_*a <b> & c\nd*_~`"},
    {"mentions found in the lists",
     R"([{"type":"user","user_id":"U1"},{"type":"usergroup","usergroup_id":"S1"},{"type":"channel","channel_id":"C1"},{"type":"broadcast","range":"here"}])",
     R"(<span class="user-mention" data-user-id="U1">@Ann</span><span class="usergroup-mention" data-group-id="S1">@design</span><span class="channel-mention" data-channel-id="C1">#general</span><span class="broadcast-mention" data-range="here">@here</span>)",
     "@Ann@design#general@here"},
    {"mentions missing from the lists show their ids",
     R"([{"type":"usergroup","usergroup_id":"S9"},{"type":"channel","channel_id":"C9"}])",
     R"(<span class="usergroup-mention" data-group-id="S9">@S9</span><span class="channel-mention" data-channel-id="C9">#C9</span>)",
     "@S9#C9"},
    {"a standard emoji alone in its section",
     R"([{"type":"emoji","name":"smile","unicode":"1f604"},{"type":"text","text":"  "}])",
     R"(<emoji class="emoji" src="null" name="smile" unicode="1f604" single="true"></emoji>  )", "😄  "},
    {"two emoji are not single, and a custom one shows its picture",
     R"([{"type":"emoji","name":"partyparrot"},{"type":"emoji","name":"nope","unicode":"ffff"}])",
     R"(<emoji class="emoji" src="https://emoji.example.com/parrot.gif" name="partyparrot" unicode="null" single="false"></emoji><emoji class="emoji" src="null" name="nope" unicode="ffff" single="false"></emoji>)",
     ":partyparrot::nope:"},
    {"links open only for http, https and mailto",
     R"j([{"type":"link","url":"https://a.io/?q=\"x\"","text":"A"},{"type":"link","url":"mailto:ann@example.com"},{"type":"link","url":"javascript:alert(1)","text":"run"}])j",
     R"(<a href="https://a.io/?q=&quot;x&quot;">A</a><a href="mailto:ann@example.com">mailto:ann@example.com</a>run)",
     "Amailto:ann@example.comrun"},
    {"pictures load only over http and https",
     R"([{"type":"image","image_url":"data:image/png;base64,AAAA","alt_text":"<x>"},{"type":"image","image_url":"https://i.io/a.png"}])",
     R"(<icon src="null" alt="&lt;x&gt;"></icon><icon src="https://i.io/a.png" alt="null"></icon>)", ""},
    {"colours only as hexadecimal",
     R"j([{"type":"color","value":"#1d9bd1"},{"type":"color","value":"red;background:url(x)"}])j",
     "<color>#1d9bd1</color>red;background:url(x)", ""},
    {"mrkdwn objects of context rows keep their entities and pad when not verbatim",
     R"([{"type":"mrkdwn","text":"a &amp; *b*","verbatim":false},{"type":"plain_text","text":"c"}])",
     R"(<span style="padding-right: 18px;">a &amp; <strong>b</strong></span>c)", "a &amp; *b*c"},
};

TEST(SlackRichTextElements, GoldenTable)
{
    const SlackFormatLookups lookups = workspaceLookups();
    for (const ElementCase &c : kElementCases) {
        SCOPED_TRACE(c.name);
        const QJsonArray section = jsonArray(c.section);
        ASSERT_FALSE(section.isEmpty());
        const QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("rich_text_section")},
                                           {QStringLiteral("elements"), section}}};
        EXPECT_EQ(richTextBlockToHtml(parts, lookups, false).toStdString(), std::string(c.html));
        EXPECT_EQ(richTextBlockToMrkdwn(parts, lookups).toStdString(), std::string(c.mrkdwn));
    }
}

TEST(SlackRichTextToMrkdwn, ListsQuotesAndPreformatted)
{
    const SlackFormatLookups lookups = workspaceLookups();
    const QJsonArray parts = jsonArray(R"([
        {"type":"rich_text_list","style":{"ordered":true},"elements":[
            {"type":"rich_text_section","elements":[{"type":"text","text":"a"}]},
            {"type":"rich_text_section","elements":[{"type":"text","text":"b"}]},
            {"type":"rich_text_section","elements":[{"type":"text","text":"c"}]}]},
        {"type":"rich_text_list","style":{"bullet":true},"indent":1,"elements":[
            {"type":"rich_text_section","elements":[{"type":"text","text":"item"}]}]},
        {"type":"rich_text_quote","elements":[{"type":"text","text":"said"}]},
        {"type":"rich_text_preformatted","elements":[{"type":"text","text":"x = 1"}]}])");
    EXPECT_EQ(richTextBlockToMrkdwn(parts, lookups),
              QStringLiteral("1. a\n2. b\n3. c\n  • item\n> said\n```\nx = 1\n```\n"));
    // A neighbour without "indent" counts as -1 for the number of lists opened: two here.
    EXPECT_EQ(richTextBlockToHtml(parts, lookups, false),
              QStringLiteral("<ol style=\"list-style-type:decimal\"><li>a</li><li>b</li><li>c</li>"
                             "<ul style=\"list-style-type:circle\"><ul style=\"list-style-type:square\"><li>item</li></ul></ul>"
                             "<blockquote>said</blockquote><pre>x = 1</pre>"));
}

TEST(SlackRichTextGuards, ABrokenElementIsSkippedAndTheWalkGoesOn)
{
    const SlackFormatLookups lookups = workspaceLookups();
    const QJsonArray parts = jsonArray(R"([
        "not an object",
        {"type":"rich_text_quote"},
        {"type":"rich_text_section","elements":[{"type":"text","text":"bad","style":{"bold":"yes"}}]},
        {"type":"rich_text_section","elements":[{"type":"text","text":42},{"type":"text","text":"kept"}]}])");
    // The quote without elements keeps its opening; each failure loses only its element.
    EXPECT_EQ(richTextBlockToHtml(parts, lookups, false), QStringLiteral("<blockquote>kept"));
    EXPECT_EQ(richTextBlockToMrkdwn(parts, lookups), QStringLiteral("> kept"));
}

TEST(SlackRichTextSingleEmoji, ExactlyOneEmojiAndNothingElseVisible)
{
    const SlackFormatLookups lookups = workspaceLookups();
    EXPECT_TRUE(isSingleEmojiSection(jsonArray(R"([{"type":"emoji","name":"smile"},{"type":"text","text":" \n"}])"), lookups));
    EXPECT_FALSE(isSingleEmojiSection(jsonArray(R"([{"type":"emoji","name":"smile"},{"type":"text","text":"hi"}])"), lookups));
    EXPECT_FALSE(isSingleEmojiSection(jsonArray(R"([{"type":"emoji","name":"a"},{"type":"emoji","name":"b"}])"), lookups));
    EXPECT_FALSE(isSingleEmojiSection(jsonArray(R"([{"type":"text","text":"x"}])"), lookups));
}

} // namespace
} // namespace quorin
