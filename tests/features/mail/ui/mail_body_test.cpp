#include "app/core/colors.h"
#include "app/features/mail/ui/body/dark_mode_mail_html.h"
#include "tests/support/build_paths.h"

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
