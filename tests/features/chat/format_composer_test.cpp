#include "app/features/chat/data/format/composer_html.h"
#include "tests/features/chat/format_fixtures.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quorin {
namespace {

ComposerMentionLookups composerLookups()
{
    ComposerMentionLookups lookups;
    lookups.memberId = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("Ann"))
            return QStringLiteral("U1");
        if (name == QLatin1String("ops"))
            return QStringLiteral("U2");
        return std::nullopt;
    };
    lookups.groupId = [](const QString &handle) -> std::optional<QString> {
        if (handle == QLatin1String("design"))
            return QStringLiteral("S1");
        return std::nullopt;
    };
    lookups.channelId = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("general"))
            return QStringLiteral("C1");
        if (name == QLatin1String("ops"))
            return QStringLiteral("C2");
        return std::nullopt;
    };
    return lookups;
}

struct ComposerCase {
    const char *name;
    const char *html;
    const char *blocks; // JSON: a list of blocks, each the list of its parts
    const char *fallback;
};

#define SECTION(elements) R"({"type":"rich_text_section","elements":[)" elements "]}"
#define TEXT(t) R"({"type":"text","text":")" t R"("})"

const ComposerCase kCases[] = {
    {"the empty editor document", "<p><br/></p>", "[]", ""},
    {"a line break written otherwise is a line", "<p><br></p>", "[[" SECTION(TEXT("\\n")) "]]", ""},
    {"styles accumulate from the outside in", "<p>plain <strong>bold <em>both</em></strong></p>",
     R"([[{"type":"rich_text_section","elements":[{"type":"text","text":"plain "},{"type":"text","text":"bold ","style":{"bold":true}},{"type":"text","text":"both","style":{"bold":true,"italic":true}}]}]])",
     "plain bold both"},
    {"a line break inside a paragraph", "<p>one<br/>two</p>", "[[" SECTION(TEXT("one") "," TEXT("\\n") "," TEXT("two")) "]]",
     "onetwo"},
    {"paragraphs share one section", "<p>a</p><p>b</p>", "[[" SECTION(TEXT("a") "," TEXT("b")) "]]", "ab"},
    {"lists become one block of items, nested items one level deeper",
     "<p>intro</p><ul><li>one</li><li>two<ol><li>deep</li></ol></li></ul><p>outro</p>",
     R"([[{"type":"rich_text_section","elements":[{"type":"text","text":"intro"}]}],
         [{"type":"rich_text_list","style":"bullet","indent":0,"offset":0,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"one"}]}]},
          {"type":"rich_text_list","style":"bullet","indent":0,"offset":0,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"two"}]}]},
          {"type":"rich_text_list","style":"ordered","indent":1,"offset":1,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"deep"}]}]}],
         [{"type":"rich_text_section","elements":[{"type":"text","text":"outro"}]}]])",
     "introonetwodeepoutro"},
    {"text after a nested list in its item is in no block", "<ul><li>two<ol><li>deep</li></ol>after</li></ul>",
     R"([[{"type":"rich_text_list","style":"bullet","indent":0,"offset":0,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"two"}]}]},
          {"type":"rich_text_list","style":"ordered","indent":1,"offset":1,"border":0,"elements":[{"type":"rich_text_section","elements":[{"type":"text","text":"deep"}]}]}]])",
     "twodeepafter"},
    {"a quote", "<blockquote>quoted</blockquote>", R"([[{"type":"rich_text_quote","elements":[{"type":"text","text":"quoted"}]}]])",
     "quoted"},
    {"an empty pre is no block", "<pre></pre>", "[]", ""},
    {"pre keeps its spaces and line breaks", "<pre>a  b\nc</pre>",
     R"([[{"type":"rich_text_preformatted","elements":[{"type":"text","text":"a  b\nc"}]}]])", "a  b\nc"},
    {"a picked mention", "<p>\u200b@Ann\u200b hi</p>", "[[" SECTION(R"({"type":"user","user_id":"U1"},)" TEXT(" hi")) "]]",
     "\u200b@Ann\u200b hi"},
    {"a picked mention nobody carries stays text", "<p>\u200b@Nobody\u200b</p>", "[[" SECTION(TEXT("\u200b@Nobody\u200b")) "]]",
     "\u200b@Nobody\u200b"},
    {"typed broadcasts", "<p>@here and @channel</p>",
     "[[" SECTION(R"({"type":"broadcast","range":"here"},)" TEXT(" and ") R"(,{"type":"broadcast","range":"channel"})") "]]",
     "@here and @channel"},
    {"an at sign inside a word splits it", "<p>ab@Ann cd</p>",
     "[[" SECTION(TEXT("ab") R"(,{"type":"user","user_id":"U1"},)" TEXT(" cd")) "]]", "ab@Ann cd"},
    {"a conversation, unless a member has that name", "<p>\u200b#general\u200b \u200b#ops\u200b</p>",
     "[[" SECTION(R"({"type":"channel","channel_id":"C1"},)" TEXT(" ") R"(,{"type":"user","user_id":"U2"})") "]]",
     "\u200b#general\u200b \u200b#ops\u200b"},
    {"a group handle", "<p>@design</p>", "[[" SECTION(R"({"type":"usergroup","usergroup_id":"S1"})") "]]", "@design"},
    {"text outside any paragraph is only in the fallback", "loose<p>x</p>", "[[" SECTION(TEXT("x")) "]]", "loosex"},
    {"an emoji stands where it is written",
     R"(<p>hi <emoji class="emoji" name="smile" unicode="1f604" src="null"></emoji> there</p>)",
     "[[" SECTION(TEXT("hi ") R"(,{"type":"emoji","name":"smile","unicode":"1f604","url":"null"},)" TEXT(" there")) "]]",
     "hi  there"},
    {"mention elements carry their ids", R"(<p>see <span class="user-mention" data-user-id="U7">@Someone</span></p>)",
     "[[" SECTION(TEXT("see ") R"(,{"type":"user","user_id":"U7"})") "]]", "see @Someone"},
    {"a link keeps its text, not its formatting", R"(<p><a href="https://x.io">X <b>y</b></a></p>)",
     R"([[{"type":"rich_text_section","elements":[{"type":"link","text":"X y","url":"https://x.io"}]}]])", "X y"},
    {"a link without address outside paragraphs adds nothing", "<a>bare</a>", "[]", "bare"},
};

TEST(ComposerHtmlToRichText, GoldenTable)
{
    const ComposerMentionLookups lookups = composerLookups();
    for (const ComposerCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const ComposerRichText result = composerHtmlToRichText(QString::fromUtf8(c.html), lookups);
        QJsonArray actual;
        for (const QJsonArray &block : result.blocks)
            actual.append(block);
        QJsonParseError error;
        const QJsonArray expected = QJsonDocument::fromJson(QByteArray(c.blocks), &error).array();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.blocks;
        EXPECT_EQ(actual, expected) << QJsonDocument(actual).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(result.fallbackText, QString::fromUtf8(c.fallback));
    }
}

} // namespace
} // namespace quorin
