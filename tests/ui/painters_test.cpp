/*
 * Checks the dash fitting, the dashed border and the diagonal stripes at three levels: path
 * geometry, value rules such as validation and repaint comparison, and painted pixels. The
 * geometry tests compare dash positions with distances worked out by hand, and the pixel tests
 * paint into a QImage and recompute for each sampled pixel which colour belongs there. A gallery
 * test then shows the border as a widget and saves pictures in the light and dark themes. That
 * last test changes the global theme mode, so its fixture puts light back; the other tests share
 * no state.
 */
#include "ui_fixture.h"

#include "app/ui/dashed_border.h"
#include "app/ui/diagonal_stripe_painter.h"
#include "app/ui/text_label.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QPainter>

#include <cmath>
#include <stdexcept>

using namespace quorin::ui;
using namespace quorin::ui::test;

namespace {

// The [start, end) distances of each dash along the contours of `dashes`.
QList<QPair<double, double>> dashSpans(const QPainterPath &dashes, QPointF origin)
{
    // Distances are measured straight from the origin, so they equal the length along the contour
    // only for a straight line that starts at the origin. Each dash must be its own subpath,
    // because one polygon gives one span.
    QList<QPair<double, double>> spans;
    for (const QPolygonF &part : dashes.toSubpathPolygons())
        spans << qMakePair(QLineF(origin, part.first()).length(), QLineF(origin, part.last()).length());
    return spans;
}

TEST(DashPath, TwelveOnTwelveOffOverOneHundredFitsFiveDashesOfTen)
{
    // The pattern does not divide 100, so the fit shrinks 12 to 10: a period of 20 puts dashes at
    // −116 + 6 × 20 = 4, then at 24, 44, 64 and 84.
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    DashIntervals intervals({12, 12});
    // The intervals keep the pattern as given; the shrinking shows only in the path that dashPath
    // returns.
    EXPECT_EQ(intervals.period(), 24);
    const QList<QPair<double, double>> spans = dashSpans(dashPath(line, intervals), QPointF(0, 0));
    // start = 100 − 9 × 24 = −116 and intervals of 10: the line opens 6 into a gap and
    // ends 6 into a gap, so the phase at its end equals the phase at its start.
    const QList<QPair<double, double>> expected = {{4, 14}, {24, 34}, {44, 54}, {64, 74}, {84, 94}};
    // A fatal check, since the loop below indexes both lists by the size of the first.
    ASSERT_EQ(spans.size(), expected.size());
    for (int i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(spans[i].second, expected[i].second, 1e-9) << i;
    }
}

TEST(DashPath, AnOddPatternIsReadTwiceSoDashesAndGapsAlternate)
{
    DashIntervals intervals({4, 2, 1});
    EXPECT_EQ(intervals.values(), (QList<double>{4, 2, 1, 4, 2, 1}));
    EXPECT_EQ(intervals.period(), 14);
    // On a contour of exactly one period nothing is shrunk: dashes 4, 1, 2 and gaps 2, 4, 1.
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(14, 0);
    const QList<QPair<double, double>> spans = dashSpans(dashPath(line, intervals), QPointF(0, 0));
    // Running sums of 4, 2, 1, 4, 2, 1 are 4, 6, 7, 11, 13 and 14. Dashes take every other
    // interval from the first, which gives 0–4, 6–7 and 11–13.
    const QList<QPair<double, double>> expected = {{0, 4}, {6, 7}, {11, 13}};
    ASSERT_EQ(spans.size(), expected.size());
    for (int i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].first, expected[i].first, 1e-9) << i;
        EXPECT_NEAR(spans[i].second, expected[i].second, 1e-9) << i;
    }
}

TEST(DashPath, EveryContourGetsItsOwnFitAndEmptyOnesNone)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(100, 0);
    path.moveTo(0, 10);
    path.lineTo(48, 10);
    path.moveTo(5, 5); // a contour of length 0
    path.lineTo(5, 5);
    DashIntervals intervals({12, 12});
    const QList<QPolygonF> parts = dashPath(path, intervals).toSubpathPolygons();
    // Counts the dashes of the second contour by their height, since y = 10 occurs in no other
    // contour.
    int second = 0;
    for (const QPolygonF &part : parts)
        second += part.first().y() == 10;
    // 48 = two whole repetitions: dashes of exactly 12, the first from 0.
    EXPECT_EQ(second, 2);
    // The first contour brings five dashes, as in the test of a single line of 100, and the second
    // two. The total therefore also shows that the zero-length contour adds no part.
    EXPECT_EQ(parts.size(), 5 + 2);
}

TEST(DashPattern, InvalidPatternsAreNamedAndRaiseTheirMessage)
{
    // An empty result marks a valid pattern, which must then paint without throwing. The case {0,
    // 5} shows that single zeros are allowed as long as one value is positive.
    struct Case {
        QList<double> pattern;
        std::optional<InvalidDashPatternResult> result;
        const char *message;
    };
    const Case cases[] = {
        {{}, InvalidDashPatternResult::emptyDashPattern, "Dash pattern cannot be empty."},
        {{3, -1}, InvalidDashPatternResult::negativeDashPattern, "Dash pattern cannot have negative values."},
        {{0, 0, 0}, InvalidDashPatternResult::zeroDashPattern, "Dash pattern cannot contain all zeros."},
        {{0, 5}, std::nullopt, ""},
        {{12, 12}, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(validateDashPattern(c.pattern), c.result);
        DashedBorderPainter painter;
        painter.dashPattern = c.pattern;
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        // Declared after the image so that it is destroyed first; a QPainter must not outlive the
        // device it paints on.
        QPainter p(&image);
        if (c.result) {
            // Written out instead of EXPECT_THROW because the text of the exception is compared
            // too. An exception of another type is not caught here and fails the test.
            try {
                painter.paint(p, QSizeF(20, 20));
                ADD_FAILURE() << "no error";
            } catch (const std::invalid_argument &error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        } else {
            EXPECT_NO_THROW(painter.paint(p, QSizeF(20, 20)));
        }
    }
}

TEST(DashedBorder, OutlinesByBorderType)
{
    // A circle takes the shorter side as its diameter and is centred on the longer one: (40 − 20)
    // / 2 = 10 to the left. The next line is the same case turned upright.
    EXPECT_EQ(dashedBorderOutline(BorderType::Circle, QSizeF(40, 20), 0).boundingRect(), QRectF(10, 0, 20, 20));
    EXPECT_EQ(dashedBorderOutline(BorderType::Circle, QSizeF(20, 40), 0).boundingRect(), QRectF(0, 10, 20, 20));
    // The radius passed with Rect must not change the bounds, which stay the full size.
    EXPECT_EQ(dashedBorderOutline(BorderType::Rect, QSizeF(40, 20), 5).boundingRect(), QRectF(0, 0, 40, 20));
    EXPECT_EQ(dashedBorderOutline(BorderType::Oval, QSizeF(40, 20), 0).boundingRect(), QRectF(0, 0, 40, 20));
    const QPainterPath rounded = dashedBorderOutline(BorderType::RRect, QSizeF(40, 20), 8);
    // The corner arc has its centre at (8, 8). The tested point is 7.5 × √2 ≈ 10.6 away from it,
    // beyond the radius of 8, so it lies outside the outline.
    EXPECT_FALSE(rounded.contains(QPointF(0.5, 0.5))) << "corners are cut";
    EXPECT_TRUE(rounded.contains(QPointF(20, 10)));
}

TEST(DashedBorder, RepaintsOnlyWhenItsLookChanges)
{
    DashedBorderPainter a;
    a.dashPattern = {12, 12};
    DashedBorderPainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.radius = 8;
    EXPECT_TRUE(b.shouldRepaint(a));
    // Back to an exact copy before each change, so that only one field differs and a field left
    // out of the comparison cannot hide behind another.
    b = a;
    b.dashPattern = {12, 10};
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.color = Qt::red;
    EXPECT_TRUE(b.shouldRepaint(a));

    DiagonalStripePainter s;
    DiagonalStripePainter t = s;
    EXPECT_FALSE(t.shouldRepaint(s));
    // Works as a change only while the default angle is not 0; the same holds for the other values
    // set here and the defaults they replace.
    t.angle = 0;
    EXPECT_TRUE(t.shouldRepaint(s));
    t = s;
    t.backgroundColor = Qt::blue;
    EXPECT_TRUE(t.shouldRepaint(s));
}

// A 30 × 20 rectangle has a perimeter of 100: with 12 on, 12 off its dashes are the
// distances 4–14, 24–34, 44–54, 64–74 and 84–94, starting at the top-left corner and
// running clockwise. A stroke of 2 centred on the edge covers the outer pixel ring.
TEST(DashedBorder, PaintsTwelveOnTwelveOffAsFiveDashesOfTenAroundOneHundredPixels)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        DashedBorderPainter border;
        border.strokeWidth = 2;
        border.dashPattern = {12, 12};
        border.borderType = BorderType::Rect;
        // Dashes end at whole distances, so a ring pixel away from the corners is covered fully or
        // not at all and antialiasing leaves no grey in between.
        painter.setRenderHint(QPainter::Antialiasing);
        border.paint(painter, QSizeF(30, 20));
    }
    // The pixel of the ring at each distance (its centre half a pixel on).
    auto pixelAt = [](double d) -> QPoint {
        // Top edge 0–30, right 30–50, bottom 50–80, left 80–100. For example 44.5 gives (29, 14)
        // and 64.5 gives (15, 19), since the bottom runs leftwards.
        if (d < 30)
            return QPoint(int(d), 0);
        if (d < 50)
            return QPoint(29, int(d - 30));
        if (d < 80)
            return QPoint(29 - int(d - 50), 19);
        return QPoint(0, 19 - int(d - 80));
    };
    auto onDash = [](double d) {
        for (double start : {4.0, 24.0, 44.0, 64.0, 84.0})
            if (d >= start && d < start + 10)
                return true;
        return false;
    };
    int inked = 0;
    for (int step = 0; step < 100; ++step) {
        const double d = step + 0.5;
        const QPoint p = pixelAt(d);
        // Corner pixels belong to two edges; the one that starts there decides above.
        if ((p.x() == 0 || p.x() == 29) && (p.y() == 0 || p.y() == 19))
            continue;
        // A pixel about half covered in black would be near 128 and so count as clear; the default
        // border colour has to be dark for this test.
        const bool dark = qGray(image.pixel(p)) < 64;
        EXPECT_EQ(dark, onDash(d)) << "distance " << d << " at " << p.x() << "," << p.y();
        inked += dark;
    }
    // Half of the 100 steps are dashes; four of them fall on the skipped corner pixels.
    EXPECT_EQ(inked, 50 - 4);
    EXPECT_EQ(qGray(image.pixel(15, 10)), 255) << "the inside stays clear";
}

// Whatever the angle, the band at any point is stripe when its distance across the
// stripes, counted from the first stripe, lies in the first 4 of each 8.
TEST(DiagonalStripes, StripesAreFourThickWithFourPixelGapsAtAnyAngle)
{
    const QColor background(20, 40, 200);
    const QColor stripe(250, 250, 0);
    for (double angle : {0.0, 0.5235987755982988, M_PI / 4, M_PI / 2}) {
        SCOPED_TRACE(angle);
        const QSizeF size(120, 60);
        QImage image(size.toSize(), QImage::Format_RGB32);
        // Black is neither of the two colours, so a pixel the painter fails to cover is caught.
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            DiagonalStripePainter stripes;
            stripes.angle = angle;
            stripes.stripeColor = stripe;
            stripes.backgroundColor = background;
            stripes.paint(painter, size);
        }
        int checked = 0, striped = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Back into the unrotated band: across = the rotated y.
                const double dx = x + 0.5 - size.width() / 2;
                const double dy = y + 0.5 - size.height() / 2;
                // Turns the pixel back about the centre and keeps its y. The last term moves the
                // zero point to the first stripe, 20 heights above the top: 1200 here, which also
                // keeps the sum positive, so fmod returns a phase from 0 up to 8. At angle 0, row
                // 1 gives 1201.5 and phase 1.5, a stripe.
                const double across = -std::sin(angle) * dx + std::cos(angle) * dy + size.height() / 2 + 20 * size.height();
                const double phase = std::fmod(across, 8.0);
                if (std::abs(phase - 0) < 0.8 || std::abs(phase - 4) < 0.8 || std::abs(phase - 8) < 0.8)
                    continue; // too near an edge for a whole pixel
                const QColor expected = phase < 4 ? stripe : background;
                ++checked;
                striped += phase < 4;
                // Fatal, so a wrong angle stops at its first bad pixel instead of reporting
                // thousands.
                ASSERT_TRUE(colorNear(image.pixelColor(x, y), expected, 8)) << x << "," << y << " phase " << phase;
            }
        // Guards against a loop that skips nearly everything. The edge zones take 3.2 of each 8,
        // and at angle 0 rows with phases 1.5, 2.5, 5.5 and 6.5 remain, which is half the image
        // and well above a third.
        EXPECT_GT(checked, int(size.width() * size.height() / 3));
        EXPECT_NEAR(double(striped) / checked, 0.5, 0.05);
    }
}

class PaintersGalleryTest : public UiTest {
protected:
    void TearDown() override
    {
        // The theme mode is global and would leak into later tests. Time is advanced while the
        // fixture still stands, so that the change back has run before the base class tears down.
        UiGlobals::setThemeMode(ThemeMode::light);
        advance(1000);
        UiTest::TearDown();
    }
};

// The drop zone's dashed outline and a tentative tile's stripes, as the mail and
// calendar screens use them, in both themes.
TEST_F(PaintersGalleryTest, WritesPngsOfTheDropZoneAndStripes)
{
    const QString dir = quorin::test::buildPath("QUORIN_GALLERY_DIR");
    QDir().mkpath(dir);
    // Each save adds its bool result, so a picture that could not be written shows up in the final
    // count.
    int written = 0;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        UiGlobals::setThemeMode(mode);
        // Lets the theme change finish first, because the colours below are read once and kept in
        // the options.
        advance(kThemeAnimationMs + 20);
        const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto *label = new TextLabel(QStringLiteral("Drop to Attach"), [] { return bodyLargeTextStyle(); },
                                    ThemeColor(&themeOutlineVariantColor));
        label->setAlignment(Qt::AlignCenter);
        DashedBorderOptions options;
        options.borderType = BorderType::RRect;
        options.radius = 8;
        options.strokeWidth = 6;
        options.dashPattern = {12, 12};
        options.color = themeInversePrimaryColor();
        auto *zone = new DashedBorder(label, options, page);
        zone->setAutoFillBackground(true);
        zone->setPalette(QPalette(schemeBackgroundColor()));
        zone->setGeometry(10, 10, 300, 160);
        zone->show();
        flush();
        const QImage zoneImage = zone->grab().toImage().convertToFormat(QImage::Format_RGB32);
        written += zoneImage.save(dir + QStringLiteral("/dashed_border_") + theme + QStringLiteral(".png"));
        // The two samples are 12 apart, about one dash or gap, so when one falls in a gap the
        // other should meet a dash. Row 1 lies inside the stroke, whose inner half is 3 wide.
        EXPECT_TRUE(colorNear(zoneImage.pixelColor(40, 1), themeInversePrimaryColor(), 30) ||
                    colorNear(zoneImage.pixelColor(52, 1), themeInversePrimaryColor(), 30))
            << "a dash on the top edge";
        delete zone;

        // The image starts with undefined pixels, so the painter has to cover the whole tile
        // itself.
        QImage tile(160, 60, QImage::Format_RGB32);
        const QColor tileColor = currentPrimaryColor();
        {
            QPainter painter(&tile);
            DiagonalStripePainter stripes;
            stripes.backgroundColor = tileColor;
            // Derived from the tile's own colour, so the stripes stay a faint shade of it in
            // either theme.
            stripes.stripeColor = blendOver(tileColor, withAlpha(themeOnSurfaceColor(), 0.08));
            stripes.paint(painter, tile.size());
        }
        written += tile.save(dir + QStringLiteral("/diagonal_stripes_") + theme + QStringLiteral(".png"));
    }
    // Two themes with two pictures each.
    EXPECT_EQ(written, 4);
}

} // namespace
