/*
 * Checks how colours are stored, compared, hashed and printed, and which names the task colours
 * carry. RgbColor settles its channels into whole numbers from 0 to 255 on construction, so
 * equality and hash work on the settled values. HslColor keeps its numbers as given and rounds
 * only when comparing or hashing. The palette tests tie each swatch's position, hex value,
 * internal name and displayed name together.
 */
#include "app/core/color_values.h"
#include "app/core/task_colors.h"
#include "app/core/text_case.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

TEST(RgbColor, ChannelsAreReadWholeAndWithinRange)
{
    struct Case {
        // ColorNumber takes whole and fractional input alike, as the cases below mix both.
        ColorNumber red, green, blue;
        int alpha;
        const char *printed;
    };
    // Out-of-range values are clamped: 300 becomes 255 and -5 becomes 0. Fractions go to the
    // nearest whole number: 12.4 gives 12, 12.6 gives 13 and 254.5 gives 255. The -0.4 must print
    // as 0, without a sign.
    const Case cases[] = {
        {300, -5, 127, 255, "RgbColor(255, 0, 127, 255)"},
        {12.4, 12.6, 254.5, 10, "RgbColor(12, 13, 255, 10)"},
        {0.0, 255.0, -0.4, 0, "RgbColor(0, 255, 0, 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printed);
        const RgbColor color(c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(color.toString(), QString::fromLatin1(c.printed));
    }
    EXPECT_EQ(RgbColor(1, 2, 3).alpha, 255) << "opaque when no alpha is given";
}

TEST(RgbColor, EqualityAndHashFollowTheChannelsAsRead)
{
    const RgbColor clamped(300, -5, 127, 255);
    const RgbColor plain(255, 0, 127);
    EXPECT_EQ(clamped, plain);
    EXPECT_EQ(qHash(clamped), qHash(plain));
    EXPECT_EQ(RgbColor(10.2, 20, 30), RgbColor(10, 20, 30));
    EXPECT_NE(RgbColor(255, 0, 127, 254), plain) << "alpha counts";
    EXPECT_NE(RgbColor(254, 0, 127), plain);
    // The set can only drop the second colour if equal values also hash alike.
    QSet<RgbColor> set{clamped, plain};
    EXPECT_EQ(set.size(), 1);
}

TEST(HslColor, EqualityRoundsFractionsToSixPlaces)
{
    // Scaled by a million, 210.0000001 is 210000000.1, which rounds to the same number as 210.0.
    const HslColor a{210.0000001, 50.0, 40.0, 255};
    const HslColor b{210.0, 50.0, 40.0, 255};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ((HslColor{210, 50, 40, 255}), b) << "whole and fractional numbers of one value are equal";
    EXPECT_EQ(qHash(HslColor{210, 50, 40, 255}), qHash(b));
    EXPECT_NE((HslColor{210.000001, 50.0, 40.0, 255}), b) << "a difference in the sixth place counts";
    EXPECT_NE((HslColor{210.0, 50.0, 40.0, 254}), b);
    EXPECT_NE((HslColor{210.0, 50.0, 40.5, 255}), b);
}

TEST(HslColor, PrintsTheStoredNumbers)
{
    // Whole numbers print without a decimal part and fractional ones with it, so the kind of
    // number survives storage even though equality ignores it.
    EXPECT_EQ((HslColor{0, 0, 100, 255}).toString(), QStringLiteral("HslColor(0, 0, 100, 255)"));
    EXPECT_EQ((HslColor{0.0, 100.0, 50.0, 255}).toString(), QStringLiteral("HslColor(0.0, 100.0, 50.0, 255)"));
    EXPECT_EQ((HslColor{210.0000001, 12.5, 33, 7}).toString(), QStringLiteral("HslColor(210.0000001, 12.5, 33, 7)"));
}

TEST(TaskColors, TwelveSwatchesInOrderWithTheirNames)
{
    struct Row {
        const char *hex;
        const char *name;
        const char *shown;
    };
    // Some internal names are camel case, so "lightGreen" must be split and recased to "Light
    // green", while "Deep orange" passes through unchanged.
    const Row rows[] = {
        {"#f44336", "Red", "Red"},           {"#ff5722", "Deep orange", "Deep orange"},
        {"#ff9800", "orange", "Orange"},     {"#ffeb3b", "yellow", "Yellow"},
        {"#8bc34a", "lightGreen", "Light green"}, {"#4caf50", "green", "Green"},
        {"#009688", "teal", "Teal"},         {"#03a9f4", "lightBlue", "Light blue"},
        {"#3f51b5", "indigo", "Indigo"},     {"#673ab7", "deepPurple", "Deep purple"},
        {"#9c27b0", "purple", "Purple"},     {"#795548", "brown", "Brown"},
    };
    // Fatal on purpose, as the loop reads twelve entries by index.
    ASSERT_EQ(taskColors().size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(rows[i].name);
        const QColor color = taskColors().at(i);
        EXPECT_EQ(color.name(), QString::fromLatin1(rows[i].hex));
        EXPECT_EQ(color.alpha(), 255);
        EXPECT_EQ(colorSwatchName(color), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(toSentenceCase(colorSwatchName(color)), QString::fromLatin1(rows[i].shown));
        EXPECT_EQ(taskColorTable().at(i).color, color);
    }
}

TEST(TaskColors, SwatchNameIgnoresAlphaAndNamesOnlyThe500Shade)
{
    for (int alpha : {0, 77, 255})
        EXPECT_EQ(colorSwatchName(QColor(0xF4, 0x43, 0x36, alpha)), QStringLiteral("Red")) << alpha;
    // A colour outside the table has no name and falls back to its lower-case hex form.
    EXPECT_EQ(colorSwatchName(QColor(0xEF, 0x53, 0x50)), QStringLiteral("#ef5350")) << "red 400";
    EXPECT_EQ(colorSwatchName(QColor(0x3F, 0x51, 0xB5)), QStringLiteral("indigo"));
    EXPECT_EQ(colorSwatchName(QColor(1, 2, 3)), QStringLiteral("#010203"));
}

} // namespace
