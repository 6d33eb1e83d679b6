#include "app/core/colors.h"
#include "app/features/mail/ui/body/dark_mode_mail_html.h"
#include "app/features/mail/ui/details/mail_quoted_text.h"
#include "tests/support/build_paths.h"
#include "tests/support/hostile_html.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

QString goldenText(const QString &name)
{
    QFile file(quorin::test::buildPath("MAIL_GOLDEN_DIR") + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(CssColorReader, ReadsPaletteNamesRgbAndHexAndNothingElse)
{
    struct Case {
        const char *text;
        std::optional<QRgb> argb;
    };
    const Case cases[] = {
        {"black", 0xff000000u},      {"blue", 0xff2196f3u},        {"transparent", 0x00000000u},
        {"#ffffff", 0xffffffffu},    {"2196F3", 0xff2196f3u},      {"#abc", 0xffaabbccu},
        {"#80ff0000", 0x80ff0000u},  {"rgb(1, 2, 3)", 0xff010203u}, {"rgba(0,0,0,.05)", 0x0d000000u},
        {"red", std::nullopt},       {"Blue", std::nullopt},       {"currentColor", std::nullopt},
        {"#abcd", std::nullopt},     {"rgb(300, 0, 0)", std::nullopt}, {"url(x.png)", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> color = readCssColor(QString::fromLatin1(c.text));
        ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text;
        if (color)
            EXPECT_EQ(color->rgba(), *c.argb) << c.text;
        // A second reading comes from the table and agrees.
        EXPECT_EQ(readCssColor(QString::fromLatin1(c.text)), color) << c.text;
    }
}

TEST(DarkModeColours, LightnessTurnsOverAndHueAndAlphaStay)
{
    const std::pair<const char *, const char *> cases[] = {
        {"#000000", "#ffffff"}, {"#ffffff", "#000000"}, {"#333333", "#cccccc"}, {"#808080", "#7f7f7f"},
        {"#f5f5f5", "#0a0a0a"}, {"#202124", "#dbdcdf"}, {"#2196f3", "#0c81de"}, {"#ff0000", "#ff0000"},
        {"#00ff00", "#00ff00"},
    };
    for (const auto &[from, to] : cases)
        EXPECT_EQ(mail_ui::invertedLightnessText(*readCssColor(QString::fromLatin1(from))), QString::fromLatin1(to)) << from;
    // A see-through shade stays see-through: a faint dark wash becomes a faint light one,
    // not an opaque white box.
    EXPECT_EQ(mail_ui::invertedLightnessText(*readCssColor(QStringLiteral("rgba(0,0,0,.05)"))),
              QStringLiteral("rgba(255, 255, 255, 0.05)"));
}

TEST(DarkModeMailHtml, RewritesInlineColoursAndForcesTheBody)
{
    const QString input = goldenText(QStringLiteral("dark_mode_input.html"));
    ASSERT_FALSE(input.isEmpty());
    const QString expected = goldenText(QStringLiteral("dark_mode_expected.html"));
    const QString produced = mail_ui::darkModeMailHtml(input);
    if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN")) {
        QFile out(quorin::test::buildPath("MAIL_GOLDEN_DIR") + QStringLiteral("/dark_mode_expected.html"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(produced.toUtf8());
    }
    EXPECT_EQ(produced.trimmed(), expected.trimmed());
}

// The parser's size bound is for outside HTML that is only read; a body that is shown
// must come through whole, however long, and the readers still stay linear and small.
TEST(MailBodyReaders, ABodyBeyondTheParsersSizeBoundComesThroughWhole)
{
    const QString body = QStringLiteral("<html><body>") + test::longParagraphs(html::kMaxHtmlBytes + 64 * 1024)
        + QStringLiteral("<p>The last line.</p><div class=\"gmail_quote\">Earlier mail</div></body></html>");
    EXPECT_TRUE(mail_ui::darkModeMailHtml(body).contains(QStringLiteral("<p style=\"\">The last line.</p>")));
    const mail_ui::MailBodyParts parts = mail_ui::detectQuotedText(body);
    EXPECT_TRUE(parts.main.endsWith(QStringLiteral("<p>The last line.</p>"))) << parts.main.right(80).toStdString();
    EXPECT_EQ(parts.quoted, QStringLiteral("<div class=\"gmail_quote\">Earlier mail</div>"));

    test::expectBoundedOnHostileHtml("darkModeMailHtml", [](const QString &html) { (void)mail_ui::darkModeMailHtml(html); });
    test::expectBoundedOnHostileHtml("detectQuotedText", [](const QString &html) { (void)mail_ui::detectQuotedText(html); });
}

TEST(DarkModeMailHtml, ABodylessDocumentAndTheBodysOwnDeclarations)
{
    // The parser always makes a body; one without style gets the forced colours in order.
    EXPECT_EQ(mail_ui::darkModeMailHtml(QString()),
              QStringLiteral("<body style=\"color: #ffffff!important; background: #3a3a3c!important; "
                             "background-color: #3a3a3c!important; font-color: #3a3a3c!important\"></body>"));
    // Two declarations of one property both become the rewritten first.
    EXPECT_EQ(mail_ui::darkModeMailHtml(QStringLiteral("<body><p style=\"color: #000; color: #fff\">x</p></body>")),
              QStringLiteral("<body style=\"color: #ffffff!important; background: #3a3a3c!important; "
                             "background-color: #3a3a3c!important; font-color: #3a3a3c!important\">"
                             "<p style=\"color: #ffffff; color: #ffffff\">x</p></body>"));
}

#include "app/features/mail/ui/body/mail_html_document.h"
#include "app/features/mail/ui/details/mail_content_view.h"
#include "app/ui/ui_metrics.h"

namespace {

using quorin::mail_ui::mailHtmlDocument;

QStringList pageLines(const QString &page)
{
    QStringList lines = page.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

// Keeps the text scale a test sets from reaching the next test.
struct TextScale {
    explicit TextScale(double scale) { ui::UiMetrics::instance().setTextScale(scale); }
    ~TextScale() { ui::UiMetrics::instance().setTextScale(1.0); }
};

} // namespace

TEST(MailHtmlDocument, TheLightPageIsTheGoldenPageAroundTheBodyAsPrepared)
{
    const QString body = goldenText(QStringLiteral("mail_page_body.html"));
    ASSERT_FALSE(body.isEmpty());
    const QString page = mailHtmlDocument(body, false, 684);
    const QString expected = goldenText(QStringLiteral("mail_page_light.html"));
    if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN")) {
        QFile out(quorin::test::buildPath("MAIL_GOLDEN_DIR") + QStringLiteral("/mail_page_light.html"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(page.toUtf8());
    }
    EXPECT_EQ(page.toStdString(), expected.toStdString());
}

TEST(MailHtmlDocument, DarkEmptyAndScaledPages)
{
    const QStringList light = pageLines(mailHtmlDocument(QStringLiteral("<p>Hi</p>"), false, 600));
    EXPECT_EQ(light.at(5), QString());
    EXPECT_TRUE(light.contains(QStringLiteral("min-width: 600.0px;")));
    EXPECT_TRUE(light.contains(QStringLiteral("min-height: 0.0px;")));
    EXPECT_TRUE(light.contains(QStringLiteral("background: #b7d8ff;")));
    EXPECT_TRUE(light.contains(QStringLiteral("font-size: 12px;")));
    EXPECT_EQ(light.at(light.indexOf(QStringLiteral("</head>")) + 1), QStringLiteral("<p>Hi</p>"));

    const QStringList dark = pageLines(mailHtmlDocument(QString(), true, 523.5));
    EXPECT_EQ(dark.at(5), QStringLiteral("<meta name=\"color-scheme\" content=\"light dark\">"));
    EXPECT_TRUE(dark.contains(QStringLiteral("min-width: 523.5px;")));
    EXPECT_TRUE(dark.contains(QStringLiteral("background: #66809e;")));
    // The empty body's placeholder goes through the rewrite like any body.
    const QString body = dark.at(dark.indexOf(QStringLiteral("</head>")) + 1);
    EXPECT_TRUE(body.startsWith(QStringLiteral("<body style=\"color: #ffffff!important; background: #3a3a3c!important;")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("(No Content)")));

    for (const auto &[scale, line] : {std::pair{1.25, "font-size: 15px;"}, std::pair{1.24, "font-size: 14px;"}}) {
        TextScale scaled(scale);
        EXPECT_TRUE(pageLines(mailHtmlDocument(QStringLiteral("x"), false, 10)).contains(QLatin1String(line))) << scale;
    }
}

TEST(MailHtmlDocument, OnlyAddressesAskForHttpsAndNumbersAreWrittenAsReals)
{
    const struct {
        const char *html;
        const char *expected;
    } cases[] = {
        {R"x(<a href="http://a.example/x">see http://a.example/x</a>)x", R"x(<a href="https://a.example/x">see http://a.example/x</a>)x"},
        {R"x(<img src='http://i.example/1.png' srcset="http://i.example/1.png 1x, http://i.example/2.png 2x" alt="http://alt">)x",
         R"x(<img src='https://i.example/1.png' srcset="https://i.example/1.png 1x, https://i.example/2.png 2x" alt="http://alt">)x"},
        {R"x(<td background=http://b.example/bg.gif style="background: url('http://c.example/c.png')">)x",
         R"x(<td background=https://b.example/bg.gif style="background: url('https://c.example/c.png')">)x"},
        {R"x(<A HREF="HTTP://upper.example">x</A>)x", R"x(<A HREF="HTTP://upper.example">x</A>)x"},
        {R"x(<!-- <a href="http://c.example"> --><p title="http://t.example">a > b http://x</p>)x",
         R"x(<!-- <a href="http://c.example"> --><p title="http://t.example">a > b http://x</p>)x"},
        {R"x(<a title="1 > 0" href="http://q.example">)x", R"x(<a title="1 > 0" href="https://q.example">)x"},
        {"plain http://text < 3", "plain http://text < 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mail_ui::secureUrlAttributes(QString::fromUtf8(c.html)).toStdString(), c.expected) << c.html;

    const struct {
        double value;
        const char *text;
    } numbers[] = {{684, "684.0"}, {523.5, "523.5"}, {0, "0.0"}, {2.0 / 3, "0.6666666666666666"}, {1e21, "1000000000000000000000.0"}};
    for (const auto &n : numbers)
        EXPECT_EQ(mail_ui::pageNumber(n.value).toStdString(), n.text);
}

TEST(MailContentView, CidReferencesBecomeDataAddressesOfTheFetchedAttachments)
{
    MailFileEntity spaced;
    spaced.id = QStringLiteral("a1");
    spaced.cid = QStringLiteral("  logo@x  ");
    spaced.mimeType = QStringLiteral("image/png");
    MailFileEntity unfetched;
    unfetched.id = QStringLiteral("a2");
    unfetched.cid = QStringLiteral("other@x");
    unfetched.mimeType = QStringLiteral("image/gif");
    MailFileEntity noCid;
    noCid.id = QStringLiteral("a3");
    noCid.mimeType = QStringLiteral("image/jpeg");
    const QString html = QStringLiteral(R"(<img src="cid:logo@x"><img src="cid:other@x"><img src="cid:logo@x">)");
    const QString resolved = mail_ui::resolveCidImages(html, {spaced, unfetched, noCid},
                                                       {{QStringLiteral("a1"), QStringLiteral("iVBO")}, {QStringLiteral("a3"), QStringLiteral("/9j/")}});
    EXPECT_EQ(resolved, QStringLiteral(R"(<img src="data:image/png;base64,iVBO"><img src="cid:other@x"><img src="data:image/png;base64,iVBO">)"));
}
