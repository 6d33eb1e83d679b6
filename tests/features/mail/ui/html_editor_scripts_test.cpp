/*
 * Checks the strings that pass between the program and the editor's page: scripts that carry text,
 * the markup of a picked image, the format report, the page with its script policy, and link
 * addresses. The tests call functions that build or read these strings, so no web view is started
 * and no script is run. literalValue turns a script literal back into its text for comparison, and
 * report turns JSON text into the object that readFormatSettings takes. The page test works out
 * each script's hash itself and looks for it in the policy.
 */
#include "app/features/mail/ui/compose/html_editor_page.h"
#include "app/features/mail/ui/compose/html_editor_scripts.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::mail_ui;

namespace {

// The value a script literal stands for, read back as the JSON it is.
std::optional<QString> literalValue(const QString &literal)
{
    // A JSON document has to be an array or object at its root, so the literal is wrapped in
    // brackets: "a" is read as ["a"].
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(("[" + literal + "]").toUtf8(), &error);
    // The size check catches a literal that ends too early. Something like "a","b" is still valid
    // inside the brackets but gives two elements.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first().toString();
}

QJsonObject report(const char *json)
{
    // JSON that does not parse gives an empty object and no error, so a row meant to be refused
    // has to be well formed to test what it is there for.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(HtmlEditorScripts, EveryTextReachesThePageUnchanged)
{
    // The two alert rows would close the call and start another if their quotes went in unescaped.
    // The &lt; row shows that HTML references are not decoded on the way. The last row is a null
    // QString, which compares equal to the empty text read back.
    const QString texts[] = {
        QStringLiteral("a\nb"),
        QStringLiteral("line one\r\nline two\rthree"),
        QStringLiteral("it's \"quoted\" and back\\slashed"),
        QStringLiteral("');alert(1);('"),
        QStringLiteral("\");alert(1);(\""),
        QStringLiteral("&lt;b&gt;typed&lt;/b&gt; <b>bold</b>"),
        QStringLiteral("tab\there, nul\u0001, separators \u2028\u2029, ünïcødé 😀"),
        QString(),
    };
    for (const QString &text : texts) {
        const QString literal = escapeForEditorScript(text);
        EXPECT_EQ(literalValue(literal), text) << literal.toStdString();
        // A raw line break cannot stand in a JavaScript string literal, and older engines treat
        // U+2028 and U+2029 the same way. JSON allows those two unescaped, so reading the literal
        // back would not notice them.
        EXPECT_FALSE(literal.contains(QLatin1Char('\n')) || literal.contains(QLatin1Char('\r')) ||
                     literal.contains(QChar(0x2028)) || literal.contains(QChar(0x2029)))
            << literal.toStdString();
        // The scripts carry the text as that one literal.
        EXPECT_EQ(editor_script::setText(text), "$('#summernote-2').summernote('code', " + literal + ");");
        EXPECT_EQ(editor_script::pasteHtml(text), "$('#summernote-2').summernote('pasteHTML', " + literal + ");");
        EXPECT_EQ(editor_script::insertPlainText(text), "document.execCommand(\"insertText\", false, " + literal + ");");
    }
    // Without an argument the call has no third parameter at all, rather than an empty string.
    EXPECT_EQ(editor_script::execCommand(QStringLiteral("bold")), "document.execCommand(\"bold\", false);");
    // Commands that make blocks of lines go through the page's helper that keeps the caret.
    EXPECT_EQ(editor_script::execCommand(QStringLiteral("insertOrderedList")), "quorinBlockCommand(\"insertOrderedList\");");
    // Each channel takes two upper-case digits and there is no "#": 0x0a becomes "0A", with its
    // leading zero.
    EXPECT_EQ(editor_script::execCommand(QStringLiteral("foreColor"), editorColorArgument(QColor(0x0a, 0xb0, 0xff))),
              "document.execCommand(\"foreColor\", false, \"0AB0FF\");");
}

TEST(HtmlEditorScripts, APickedImageIsOneElementWhateverItsName)
{
    // The image type is what follows the last dot of the name; "noext" has no dot, so the whole
    // name stands in for it. Directories are dropped from data-filename. The last row shows that
    // the type is escaped as well as the name.
    const struct {
        const char *name;
        const char *expectedStart;
        const char *expectedName;
    } cases[] = {
        {"cat.png", "<img src=\"data:image/png;base64,", "cat.png"},
        {"/home/ann/Pictures/noext", "<img src=\"data:image/noext;base64,", "noext"},
        {"a\"><b onmouseover=x()>.png", "<img src=\"data:image/png;base64,", "a&quot;&gt;&lt;b onmouseover=x()&gt;.png"},
        {"x.p\"ng", "<img src=\"data:image/p&quot;ng;base64,", "x.p&quot;ng"},
    };
    for (const auto &c : cases) {
        const QString html = editorImageHtml(QString::fromUtf8(c.name), QByteArray("\x89PNG"));
        EXPECT_TRUE(html.startsWith(QString::fromUtf8(c.expectedStart))) << html.toStdString();
        EXPECT_TRUE(html.contains("data-filename=\"" + QString::fromUtf8(c.expectedName) + "\" style=\"width: 50%\"/>"))
            << html.toStdString();
        // One "<" in the whole text means that the name opened no element of its own, even in the
        // row that contains a <b> tag.
        EXPECT_EQ(html.count(QLatin1Char('<')), 1) << html.toStdString();
    }
}

TEST(HtmlEditorScripts, TheFormatReportSetsTheToolbarOrIsRefusedWhole)
{
    // The raw string needs its j delimiter because the colours contain )" which would end a plain
    // one. In the lists, font starts with bold and italic, paragraph is bulleted then numbered,
    // and color is text then background. A null, as for italic here, counts as off.
    const auto bold = readFormatSettings(report(R"j({"style":"p","fontSize":"16","font":[true,null,false],
        "miscFont":[false,false,false],"color":["rgb(255, 0, 0)","rgb(0, 0, 0)"],"paragraph":[false,true],
        "align":[false,true,false,false]})j"));
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->bold);
    EXPECT_FALSE(bold->italic);
    EXPECT_TRUE(bold->numbered);
    EXPECT_FALSE(bold->bulleted);
    EXPECT_EQ(bold->align, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(bold->fontColor, QColor(255, 0, 0));
    EXPECT_EQ(bold->backgroundColor, QColor(0, 0, 0));

    const auto plain = readFormatSettings(report(R"j({"fontSize":"16","font":[false,false,false],
        "color":["",null],"paragraph":[null,null],"align":[null,null,null,null]})j"));
    ASSERT_TRUE(plain);
    // An empty colour and a null colour both mean none set, and the report is accepted without
    // style and miscFont.
    EXPECT_EQ(*plain, EditorFormatState{});

    // Each row breaks one thing: the size is a number, font has two entries, color has one, a
    // colour cannot be read, paragraph is absent, or a flag is a string.
    const char *refused[] = {
        R"j({"fontSize":16,"font":[false,false,false],"color":["",""],"paragraph":[false,false],"align":[false,false,false,false]})j",
        R"j({"fontSize":"16","font":[false,false],"color":["",""],"paragraph":[false,false],"align":[false,false,false,false]})j",
        R"j({"fontSize":"16","font":[false,false,false],"color":[""],"paragraph":[false,false],"align":[false,false,false,false]})j",
        R"j({"fontSize":"16","font":[false,false,false],"color":["not a colour",""],"paragraph":[false,false],"align":[false,false,false,false]})j",
        R"j({"fontSize":"16","font":[false,false,false],"color":["",""],"align":[false,false,false,false]})j",
        R"j({"fontSize":"16","font":[false,"yes",false],"color":["",""],"paragraph":[false,false],"align":[false,false,false,false]})j",
    };
    for (const char *json : refused)
        EXPECT_FALSE(readFormatSettings(report(json))) << json;
}

TEST(HtmlEditorPage, ThePageIsBuiltInWithAPolicyThatAllowsOnlyItsOwnScripts)
{
    const QByteArray page = assembledEditorPage();
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.contains("<div id=\"summernote-2\"></div>"));
    EXPECT_TRUE(page.contains("var quorinPressedKeys = [];"));
    EXPECT_TRUE(page.contains("function quorinSetUp(options)"));
    // The application's style block stands before the head's end, once.
    EXPECT_EQ(page.count("<style>:root{--ui-sans"), 1);
    EXPECT_LT(page.indexOf("<style>:root{--ui-sans"), page.indexOf("</head>"));

    // The capture runs to the next double quote. Policy keywords such as 'none' stand in single
    // quotes, so it takes in the whole policy.
    const QRegularExpression policyPattern(QStringLiteral("http-equiv=\"Content-Security-Policy\" content=\"([^\"]+)\""));
    const QRegularExpressionMatch policy = policyPattern.match(QString::fromUtf8(page));
    ASSERT_TRUE(policy.hasMatch());
    const QString rules = policy.captured(1);
    EXPECT_TRUE(rules.contains(QLatin1String("default-src 'none'")));
    QString scriptRule;
    // Directives are separated by semicolons. Only the script rule is searched for "unsafe", so
    // such a keyword in another directive does not fail this test.
    for (const QString &rule : rules.split(QLatin1Char(';'))) {
        if (rule.trimmed().startsWith(QLatin1String("script-src")))
            scriptRule = rule;
    }
    ASSERT_FALSE(scriptRule.isEmpty());
    EXPECT_FALSE(scriptRule.contains(QLatin1String("unsafe"))) << scriptRule.toStdString();
    EXPECT_TRUE(rules.contains(QLatin1String("connect-src 'none'")));

    // Each script of the page runs because its own hash is allowed, and only those do.
    int scripts = 0;
    // Each pass moves past the opening tag, takes the text up to the closing tag and searches on
    // from there. The counter rises after the body, so a failure prints the script's index from 0.
    for (qsizetype at = page.indexOf("<script>"); at >= 0; ++scripts) {
        at += qsizetype(sizeof("<script>") - 1);
        const qsizetype end = page.indexOf("</script>", at);
        ASSERT_GT(end, at);
        const QByteArray text = page.mid(at, end - at);
        at = page.indexOf("<script>", end);
        // The browser hashes the exact bytes between the tags, so the text must not be trimmed or
        // converted before hashing.
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64());
        EXPECT_TRUE(rules.contains("'sha256-" + hash + "'")) << scripts;
    }
    EXPECT_EQ(scripts, 3);
    // Counted separately because the loop only proves that each script has a hash; one left over
    // from a removed script would raise this number.
    EXPECT_EQ(rules.count(QLatin1String("'sha256-")), 3);
    // The loop looks for the bare tag and would pass over a script loaded by address.
    EXPECT_FALSE(page.contains("<script src"));
}

TEST(HtmlEditorScripts, ALinkGoesOnlyToAWebOrMailAddress)
{
    // Outer blanks are trimmed and the scheme is lowered. An address without a scheme gets https,
    // even with a port, whose colon must not be taken for a scheme's; one with an @ gets mailto.
    // Other schemes, inner blanks, and addresses without a host or recipient give nothing.
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        {"https://harbourhall.example/rooms?a=1#b", "https://harbourhall.example/rooms?a=1#b"},
        {"  http://harbourhall.example  ", "http://harbourhall.example"},
        {"harbourhall.example/rooms", "https://harbourhall.example/rooms"},
        {"harbourhall.example:8080/x", "https://harbourhall.example:8080/x"},
        {"tom@harbourline.example", "mailto:tom@harbourline.example"},
        {"MAILTO:tom@harbourline.example?subject=Rooms", "mailto:tom@harbourline.example?subject=Rooms"},
        {"https://harbourhall.example/a b", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"JavaScript:alert(1)", std::nullopt},
        {"java\tscript:alert(1)", std::nullopt},
        {"data:text/html;base64,PHNjcmlwdD4=", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://harbourhall.example", std::nullopt},
        {"vbscript:msgbox", std::nullopt},
        {"https://", std::nullopt},
        {"//harbourhall.example", std::nullopt},
        {"mailto:", std::nullopt},
        {"mailto:@harbourline.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[typed, expected] : cases) {
        const std::optional<QString> address = editorLinkAddress(QString::fromUtf8(typed));
        // A refused address is nullopt, which differs from an empty string, so returning "" for a
        // bad address would fail here.
        EXPECT_EQ(address, expected ? std::optional<QString>(QString::fromUtf8(*expected)) : std::nullopt) << typed;
    }
    // What goes into the page is one string literal, whatever the address holds.
    EXPECT_EQ(editor_script::applyLink(QStringLiteral("https://a.example/'\");x")),
              QStringLiteral("quorinApplyLink(\"https://a.example/'\\\");x\");"));
}
