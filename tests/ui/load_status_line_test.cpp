// The loading line under list headers, read from its pixels on the manual clock.
#include "ui_fixture.h"

#include "app/ui/load_status_line.h"
#include "line_options.h"

#include <QVBoxLayout>

namespace quorin::ui::test {
namespace {


// Far from the line colours used below, so a pixel left unpainted cannot pass for a painted one.
const QColor kBehind(255, 0, 255);
// The flash colours expected when the options give no statusColour: green for success, red for
// failure.
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);

class LoadStatusLineTest : public UiTest {
protected:
    // The line in a magenta box, so every pixel it leaves clear shows magenta.
    LoadStatusLine *mount(LoadStatusLine::Options options)
    {
        // Each call replaces the holder pointer, so tests that mount in a loop delete the old
        // holder first, and the line goes with it as its child.
        holder = new QWidget(page);
        // A plain child widget does not paint its palette's Window colour unless this is set.
        holder->setAutoFillBackground(true);
        QPalette palette = holder->palette();
        palette.setColor(QPalette::Window, kBehind);
        holder->setPalette(palette);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *line = new LoadStatusLine(options, holder);
        layout->addWidget(line);
        // The stretch takes up the rest of the 10 pixel height, which keeps the line at its own
        // height at the top.
        layout->addStretch();
        holder->setGeometry(0, 0, 200, 10);
        holder->show();
        flush();
        return line;
    }
    // Every call renders the widget anew, so the image shows the state at the current clock time.
    // Tests that compare several pixels of one moment keep a single frame.
    QImage frame() const { return holder->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor at(int x, int y) const { return frame().pixelColor(x, y); }

    QWidget *holder = nullptr;
};

TEST_F(LoadStatusLineTest, OnlyTheTopPixelRowIsPaintedWhateverTheBoxHeight)
{
    for (double height : {1.0, 2.0, 6.0}) {
        SCOPED_TRACE(height);
        LoadStatusLine *line = mount(lineOptions().box(height).line(ThemeColor(QColor(10, 20, 30))));
        EXPECT_EQ(line->height(), qRound(height));
        const QImage image = frame();
        // The first, a middle and the last column of the 200 pixel width.
        for (int x : {0, 100, 199})
            EXPECT_TRUE(colorNear(image.pixelColor(x, 0), QColor(10, 20, 30))) << x;
        for (int y = 1; y < 10; ++y)
            EXPECT_TRUE(colorNear(image.pixelColor(100, y), kBehind)) << y;
        delete holder;
    }
}

// A thicker line paints that many top rows in each of its looks, and nothing below them;
// a box lower than the line grows to hold it.
TEST_F(LoadStatusLineTest, AThickLinePaintsItsTopRowsInEveryLook)
{
    const QColor base(10, 20, 30);
    struct Case {
        double box;
        std::optional<bool> loading, success;
        int advanceMs;
        QColor expected;
    };
    // With a thickness of 2, the box of 1 grows to 2, while the box of 4 keeps its height and must
    // leave its lower two rows clear. The third case looks 750 ms into a failure flash, when the
    // colour is at full strength.
    for (const Case &c : {Case{2, std::nullopt, std::nullopt, 0, base}, Case{1, std::nullopt, std::nullopt, 0, base},
                          Case{4, false, false, 750, kRed}}) {
        SCOPED_TRACE(c.box);
        LoadStatusLine *line = mount(lineOptions().loading(c.loading).success(c.success).box(c.box).thick(2)
                                         .line(ThemeColor(base)).status());
        EXPECT_EQ(line->height(), qRound(std::max(c.box, 2.0)));
        advance(c.advanceMs);
        const QImage image = frame();
        for (int y : {0, 1})
            for (int x : {0, 100, 199})
                EXPECT_TRUE(colorNear(image.pixelColor(x, y), c.expected, 3)) << x << "," << y;
        for (int y = 2; y < 10; ++y)
            EXPECT_TRUE(colorNear(image.pixelColor(100, y), kBehind)) << y;
        delete holder;
    }
    // While loading the band runs over both rows alike.
    mount(lineOptions().loading(true).box(2).thick(2).line(ThemeColor(base)).status());
    // Half of a 1500 ms sweep, which puts the band near the middle of the line.
    advance(750);
    const QImage image = frame();
    // Two equal rows would also be found on a flat line, so at least one column has to differ
    // clearly from the base colour.
    bool banded = false;
    for (int x = 0; x < 200; ++x) {
        EXPECT_TRUE(colorNear(image.pixelColor(x, 0), image.pixelColor(x, 1), 2)) << x;
        banded = banded || !colorNear(image.pixelColor(x, 0), base, 20);
    }
    EXPECT_TRUE(banded);
}

TEST_F(LoadStatusLineTest, TheRestingLineTakesTheSchemeBackgroundByDefault)
{
    // No line colour is given, so the default applies; the box of 2 also shows that the default
    // thickness is one row.
    mount(lineOptions().box(2));
    EXPECT_TRUE(colorNear(at(50, 0), schemeBackgroundColor()));
    EXPECT_TRUE(colorNear(at(50, 1), kBehind));
}

TEST_F(LoadStatusLineTest, WithoutShowStatusTheLineNeverShimmersOrFlashes)
{
    struct Case {
        std::optional<bool> loading, success;
    };
    for (Case c : {Case{true, std::nullopt}, Case{false, true}, Case{false, false}, Case{true, true}}) {
        LoadStatusLine *line = mount(lineOptions().loading(c.loading).success(c.success).box(1).line(ThemeColor(QColor(10, 20, 30))));
        EXPECT_EQ(line->content(), LoadStatusLine::Content::plain);
        // Samples at 0, 250 and so on up to 1250 ms, which are spread over one whole sweep and
        // would also catch a flash at its strongest.
        for (int step = 0; step < 6; ++step) {
            const QImage image = frame();
            for (int x = 0; x < 200; x += 7)
                ASSERT_TRUE(colorNear(image.pixelColor(x, 0), QColor(10, 20, 30))) << x << " at step " << step;
            advance(250);
        }
        delete holder;
    }
}

TEST_F(LoadStatusLineTest, WhileLoadingAPrimaryBandSweepsLeftToRightEveryOneAndAHalfSeconds)
{
    const QColor base(10, 20, 30);
    mount(lineOptions().loading(true).box(1).line(ThemeColor(base)).status());
    // The brightest column of the line, nearest to the primary colour.
    auto bandAt = [&] {
        const QImage image = frame();
        const QColor primary = currentPrimaryColor();
        int best = -1, bestDistance = 1 << 30;
        for (int x = 0; x < 200; ++x) {
            const QColor c = image.pixelColor(x, 0);
            // The distance is the sum of the three channel differences. The strict comparison
            // below keeps the leftmost column when several are equally close.
            const int d = std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green())
                          + std::abs(c.blue() - primary.blue());
            if (d < bestDistance) {
                bestDistance = d;
                best = x;
            }
        }
        EXPECT_LT(bestDistance, 24) << "the band reaches the primary colour";
        return best;
    };
    // Half a sweep: the band is at the centre; a quarter later it has moved right.
    advance(750);
    const int middle = bandAt();
    EXPECT_NEAR(middle, 100, 12);
    // A tenth of a sweep, in which the band must move by more than 20 of the 200 columns. The base
    // colour is then checked near the edge away from the band: column 5 if it is past 100,
    // otherwise column 195.
    advance(150);
    const int later = bandAt();
    EXPECT_GT(later, middle + 20);
    // Outside the band the line keeps its base colour.
    EXPECT_TRUE(colorNear(frame().pixelColor(later > 100 ? 5 : 195, 0), base));
    // One whole sweep later it is back where it was.
    advance(1500);
    EXPECT_NEAR(bandAt(), later, 4);
}

TEST_F(LoadStatusLineTest, AFinishedLoadFlashesItsResultColourThenShowsTheBaseLineAgain)
{
    const QColor base(10, 20, 30);
    struct Case {
        std::optional<bool> success;
        std::optional<ThemeColor> status;
        QColor expected;
    };
    for (const Case &c : {Case{true, std::nullopt, kGreen}, Case{false, std::nullopt, kRed},
                          Case{true, ThemeColor(QColor(0, 0, 250)), QColor(0, 0, 250)}}) {
        SCOPED_TRACE(c.expected.name().toStdString());
        // The result is already set while loading is true, yet the flash waits until loading ends.
        LoadStatusLine *line = mount(lineOptions().loading(true).success(c.success).box(2).line(ThemeColor(base)).flash(c.status).status());
        advance(300);
        auto options = line->options();
        // Changing this one field is the whole trigger; success and the colours stay as they were.
        options.isLoading = false;
        line->setOptions(options);
        EXPECT_EQ(line->content(), LoadStatusLine::Content::result);
        const QColor start = at(100, 0);
        EXPECT_TRUE(colorNear(start, base, 6)) << "the flash fades in from the base line";
        advance(250);
        // Halfway through the fade the colour must be clearly away from both ends, which rules out
        // a sudden switch.
        const QColor halfIn = at(100, 0);
        EXPECT_FALSE(colorNear(halfIn, base, 20));
        EXPECT_FALSE(colorNear(halfIn, c.expected, 20));
        advance(500); // 750 ms: held at full strength
        EXPECT_TRUE(colorNear(at(100, 0), c.expected, 3));
        EXPECT_TRUE(colorNear(at(100, 1), kBehind)) << "still only the top row";
        advance(500); // 1250 ms: fading out
        const QColor halfOut = at(100, 0);
        EXPECT_FALSE(colorNear(halfOut, c.expected, 20));
        EXPECT_FALSE(colorNear(halfOut, base, 20));
        // 1650 ms since the result (250 + 500 + 500 + 400), when the fade out is over.
        advance(400);
        EXPECT_TRUE(colorNear(at(100, 0), base));
        advance(2000);
        EXPECT_TRUE(colorNear(at(100, 0), base)) << "the flash plays once";
        delete holder;
    }
}

TEST_F(LoadStatusLineTest, TheFlashPlaysAgainForEachNewResult)
{
    const QColor base(10, 20, 30);
    LoadStatusLine *line = mount(lineOptions().loading(false).success(true).box(1).line(ThemeColor(base)).status());
    advance(750);
    EXPECT_TRUE(colorNear(at(10, 0), kGreen, 3)) << "a line built with a result flashes it";
    advance(2000);
    // Loading stays false here, so the change from success to failure is enough to start a new
    // flash.
    line->setOptions(lineOptions().loading(false).success(false).box(1).line(ThemeColor(base)).status());
    advance(750);
    EXPECT_TRUE(colorNear(at(10, 0), kRed, 3));
    advance(2000);
    // Success stays false from here on, so only the passage through loading can make the next
    // flash start.
    line->setOptions(lineOptions().loading(true).success(false).box(1).line(ThemeColor(base)).status());
    advance(100);
    line->setOptions(lineOptions().loading(false).success(false).box(1).line(ThemeColor(base)).status());
    advance(750);
    EXPECT_TRUE(colorNear(at(10, 0), kRed, 3)) << "the same result after a new load flashes again";
}

} // namespace
} // namespace quorin::ui::test
