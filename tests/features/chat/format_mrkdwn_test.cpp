#include "app/features/chat/data/format/slack_mrkdwn.h"
#include "tests/features/chat/format_fixtures.h"
#include "tests/support/local_zone.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorin {
namespace {

using format_test::workspaceLookups;

struct MrkdwnCase {
    const char *name;
    const char *mrkdwn;
    const char *html;
};

const char kSmileEmoji[] = R"(<emoji class="emoji" src="null" name="smiling face with open mouth and smiling eyes" unicode="1f604"></emoji>)";

const MrkdwnCase kHtmlCases[] = {
    {"emoji eats the space after it", "word :smile: second",
     "word <emoji class=\"emoji\" src=\"null\" name=\"smiling face with open mouth and smiling eyes\" unicode=\"1f604\"></emoji>second"},
    {"unknown emoji", ":custom_one:", R"(<emoji class="emoji" src="null" name="null" unicode="null"></emoji>)"},
    {"an emoji name with underscores is read whole", "Anytime :slightly_smiling_face: ok",
     R"(Anytime <emoji class="emoji" src="null" name="slightly smiling face" unicode="1f642"></emoji>ok)"},
    {"a known emoji inside emphasis keeps its name", "_done :heavy_check_mark:_",
     R"(<em>done <emoji class="emoji" src="null" name="heavy check mark" unicode="2714-fe0f"></emoji></em>)"},
    {"an unknown name between colons still formats", ":a_b_c:", R"(<emoji class="emoji" src="null" name="null" unicode="null"></emoji>)"},
    {"an address with two underscores stays one link", "<https://x.io/a_b_c|the_file_name> and _this_",
     R"(<a href="https://x.io/a_b_c" class="link">the_file_name</a> and <em>this</em>)"},
    {"custom emoji", ":partyparrot:",
     R"(<emoji class="emoji" src="https://emoji.example.com/parrot.gif" name="partyparrot"></emoji>)"},
    {"custom emoji with a script address loads nothing", ":sneaky:",
     R"(<emoji class="emoji" src="null" name="sneaky"></emoji>)"},
    {"a \"&gt;\" in the middle of a line is text", "a &gt; quoted\nnext", "a &gt; quoted<br/>next"},
    {"a quote on a later line", "first\n&gt; quoted", "first<br/><blockquote>quoted</blockquote>"},
    {"quote stops at a carriage return as ECMAScript's dot does", "&gt; a\r\nb", "&gt; a\r<br/>b"},
    {"quote at the very end", "&gt;   last", "<blockquote>last</blockquote>"},
    {"known member", "<@U1> hi", R"(<span class="user-mention" data-user-id="U1">@Ann</span> hi)"},
    {"unknown member keeps the id", "<@U9>", R"(<span class="user-mention" data-user-id="U9">@U9</span>)"},
    {"broadcast", "<!here> now", R"(<span class="broadcast-mention" data-range="here">@here</span> now)"},
    {"labelled and bare links", "<https://example.com|Example> and https://quorin.app",
     R"(<a href="https://example.com" class="link">Example</a> and <a href="https://quorin.app" class="link">https://quorin.app</a>)"},
    {"link in code", "`<https://x.io|x>`", R"(<code><a href="https://x.io" class="link">x</a></code>)"},
    {"code keeps its entities once", "`a &amp; b`", "<code>a &amp; b</code>"},
    {"styles", "*bold* _it_ ~gone~", "<strong>bold</strong> <em>it</em> <del>gone</del>"},
    {"date with two placeholders shows its fallback", "x <!date^1699963200^{date_short_pretty} at {time}|Nov 14> y",
     "x  Nov 14  y"},
    {"short date", "<!date^1699963200^{date_short_pretty}|fallback>", " Nov 14 "},
    {"long date", "<!date^1699963200^{date_long_pretty}|fallback>", " Tuesday, November 14th "},
    {"address cut by an emphasis before it is a link", "https://example.com/a_b_c",
     R"(<a href="https://example.com/aem" class="link">https://example.com/aem</a>b</em>c)"},
    {"conversation tokens stay as text", "see <#C1|general>", "see &lt;#C1|general&gt;"},
    {"line breaks", "a\n\nb", "a<br/><br/>b"},
    {"ECMAScript white space after an emoji", ":smile:\u00a0next",
     "<emoji class=\"emoji\" src=\"null\" name=\"smiling face with open mouth and smiling eyes\" unicode=\"1f604\"></emoji>next"},
    // Text that Slack did not escape never becomes markup, and no address runs script.
    {"raw element", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"element hidden behind a formatting pair inside a token", "<@_x_<img src=1 onerror=alert(1)>",
     R"(<span class="user-mention" data-user-id="&lt;em">@&lt;em</span>x</em>&lt;img src=1 onerror=alert(1)&gt;)"},
    {"script address is no link", "<javascript:alert(1)|click>", "&lt;javascript:alert(1)|click&gt;"},
    {"quote in an address stays inside the attribute", "<https://x.io/\"onmouseover=\"a|x>",
     R"(<a href="https://x.io/&quot;onmouseover=&quot;a" class="link">x</a>)"},
    {"our markup stand-ins in the text are not markup", "\xee\x80\x80" "b\xee\x80\x81", "\xef\xbf\xbd" "b" "\xef\xbf\xbd"},
};

TEST(SlackMrkdwnToHtml, GoldenTable)
{
    // The date cases name the day of their instant in UTC.
    const quorin::test::LocalZone zone("UTC");
    const SlackFormatLookups lookups = workspaceLookups();
    for (const MrkdwnCase &c : kHtmlCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mrkdwnToHtml(QString::fromUtf8(c.mrkdwn), lookups, false).toStdString(), std::string(c.html));
    }
}

TEST(SlackMrkdwnToHtml, EditingWritesMentionsAsParagraphsAndPaddingWrapsTheText)
{
    const SlackFormatLookups lookups = workspaceLookups();
    EXPECT_EQ(mrkdwnToHtml(QStringLiteral("<@U1> <!channel>"), lookups, true),
              QStringLiteral(R"(<p class="user-mention" data-user-id="U1">@Ann</p> <p class="broadcast-mention" data-range="channel">@channel</p>)"));
    EXPECT_EQ(mrkdwnToHtml(QStringLiteral("note"), lookups, false, false),
              QStringLiteral(R"(<span style="padding-right: 18px;">note</span>)"));
    EXPECT_EQ(mrkdwnToHtml(QStringLiteral(":smile:"), lookups, false), QString::fromUtf8(kSmileEmoji));
}

const MrkdwnCase kMarkdownCases[] = {
    {"quote", "&gt; hello\nworld", "> hello\nworld"},
    {"member by name", "<@U1> joined", "@Ann joined"},
    {"group by handle", "<@S1>", "@design"},
    {"unknown id", "<@U9>", "@U9"},
    {"long date", "on <!date^1699963200^{date_long_pretty}|x>", "on  Tuesday, November 14th "},
    {"unknown date format", "<!date^1699963200^{date_pretty}|Nov 14, 2023>", " Nov 14, 2023 "},
    {"labelled link", "<https://example.com|Example>", "Example"},
    {"link without label", "<https://example.com>", "https://example.com"},
    {"broadcasts", "<!here> <!channel>", "@here @channel"},
    {"known emoji eats the space", ":smile: word", "😄word"},
    {"unknown emoji loses its colons", ":custom_one:", "custom_one"},
    {"clock time loses its inner colons", "10:30:45", "103045"},
    {"code and code link", "`x = 1` `<https://x.io|docs>`", "`x = 1` `docs`"},
    {"styles keep their markers", "*b* _i_ ~s~", "*b* _i_ ~s~"},
    {"mentions among words", "a <@U1> b <@S1> c <@U9>", "a @Ann b @design c @U9"},
    {"a mention runs to the first closing bracket", "<@U1 <@U2>", "@U1 <@U2"},
    {"an empty mention is text", "<@> and <@U1>", "<@> and @Ann"},
    {"an unclosed mention is text", "see <@U1", "see <@U1"},
    {"brackets that are no token", "a <b> c <@U1>", "a <b> c @Ann"},
    {"a broadcast beside a mention", "<!here> <@U1>", "@here @Ann"},
    {"a bare address", "<@U1> https://x.io", "@Ann https://x.io"},
};

TEST(SlackMrkdwnToMarkdown, GoldenTable)
{
    // The date cases name the day of their instant in UTC.
    const quorin::test::LocalZone zone("UTC");
    const SlackFormatLookups lookups = workspaceLookups();
    for (const MrkdwnCase &c : kMarkdownCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mrkdwnToMarkdown(QString::fromUtf8(c.mrkdwn), lookups).toStdString(), std::string(c.html));
    }
}

TEST(SlackOrdinalSuffix, EnglishSuffixesAndInvalidDays)
{
    const std::pair<int, const char *> days[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},  {11, "th"}, {12, "th"},
                                                 {13, "th"}, {21, "st"}, {22, "nd"}, {23, "rd"}, {31, "st"}};
    for (const auto &[day, suffix] : days)
        EXPECT_EQ(ordinalSuffix(day), QLatin1String(suffix)) << day;
    EXPECT_THROW((void)ordinalSuffix(0), std::invalid_argument);
    EXPECT_THROW((void)ordinalSuffix(32), std::invalid_argument);
}

} // namespace
} // namespace quorin
