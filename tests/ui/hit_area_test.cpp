/*
 * Checks that buttons can be hit a little outside their own box when they sit in a scope. Clicks
 * are sent to the scope, not to the buttons, so the scope has to find the target from the buttons'
 * registered insets. Tests create buttons, call settle(), click at scope coordinates and compare
 * tap counters.
 */
#include "app/ui/hit_area_scope.h"
#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"
#include "ui_fixture.h"

namespace quorin::ui::test {
namespace {

class HitAreaTest : public UiTest {
protected:
    // The base class must run first, because it provides the page. The scope sits at the page's
    // origin, so scope and page coordinates are the same.
    void SetUp() override
    {
        UiTest::SetUp();
        scope = new HitAreaScope(nullptr, page);
        scope->setGeometry(0, 0, 400, 300);
        scope->show();
    }
    // The zoom belongs to one shared instance, so it is put back here, where it also happens after
    // a failed assertion.
    void TearDown() override
    {
        UiMetrics::instance().setZoom(1.0);
        UiTest::TearDown();
    }
    // Makes a shown button that counts its taps. The counter is kept by pointer, so it must
    // outlive the button.
    QuorinButton *button(QWidget *parent, QRect geometry, std::optional<QMarginsF> insets, bool nested, int *taps)
    {
        QuorinButtonStyle style;
        style.hitExtension = insets;
        style.hitExtensionNested = nested;
        auto *b = new QuorinButton(style, QuorinButtonAnimationType::scaleAndOpacity, parent);
        b->setGeometry(geometry);
        b->onTap = [taps] { ++*taps; };
        b->show();
        return b;
    }
    // Needed after buttons are made or restyled, so that the scope knows them before a click.
    void settle()
    {
        flush();
        advance(16);
    }
    HitAreaScope *scope = nullptr;
};

// A row (a target itself) holding a small button; where a click lands and which of the
// two it reaches.
TEST_F(HitAreaTest, ClicksReachTheInnermostTargetAndANestedOneHitsTheRowToo)
{
    struct Case {
        const char *name;
        QMarginsF smallInsets;
        bool nested;
        QPoint click; // in the scope
        int smallTaps, rowTaps;
    };
    // The small button covers x 150 to 189 and y 50 to 89 in the scope. Insets of 6 move its left
    // edge to 144, so a click at 146 reaches it and one at 140 falls to the row. The row ends at y
    // = 100, and its bottom inset of 10 takes in the click at 108.
    const Case cases[] = {
        {"on the small button", QMarginsF(), false, QPoint(160, 60), 1, 0},
        {"nested, on the small button", QMarginsF(), true, QPoint(160, 60), 1, 1},
        {"in the grown edge, inside the row", QMarginsF(6, 6, 6, 6), false, QPoint(146, 60), 1, 0},
        {"nested, in the grown edge", QMarginsF(6, 6, 6, 6), true, QPoint(146, 60), 1, 1},
        {"past the grown edge", QMarginsF(6, 6, 6, 6), false, QPoint(140, 60), 0, 1},
        {"row's own grown edge", QMarginsF(), false, QPoint(20, 108), 0, 1},
        {"outside everything", QMarginsF(), false, QPoint(20, 200), 0, 0},
    };
    for (const Case &c : cases) {
        int rowTaps = 0, smallTaps = 0;
        QuorinButton *row = button(scope, QRect(10, 40, 300, 60), QMarginsF(0, 0, 0, 10), false, &rowTaps);
        QuorinButton *small = button(row, QRect(140, 10, 40, 40), c.smallInsets, c.nested, &smallTaps);
        settle();
        QTest::mouseClick(scope, Qt::LeftButton, {}, c.click);
        EXPECT_EQ(smallTaps, c.smallTaps) << c.name;
        EXPECT_EQ(rowTaps, c.rowTaps) << c.name;
        // The small button goes first because the row is its parent. Deleting the row first would
        // destroy it too, and this would then be a second delete.
        delete small;
        delete row;
    }
}

// The whole press follows the target; outside its box it arrives at the top-left corner.
TEST_F(HitAreaTest, PressMovesAndReleaseGoToTheTargetAtItsCorner)
{
    int taps = 0;
    QuorinButton *b = button(scope, QRect(100, 100, 40, 40), QMarginsF(4, 4, 4, 4), false, &taps);
    QList<QPointF> downs;
    b->onTapDown = [&](const TapDetails &d) { downs << d.localPosition; };
    settle();
    // The press is 3 px left of the box but within the 4 px inset. Its local position would be
    // (-3, 2), yet the button must be told (0, 0).
    QTest::mousePress(scope, Qt::LeftButton, {}, QPoint(97, 102));
    QTest::mouseMove(scope, QPoint(98, 103));
    QTest::mouseRelease(scope, Qt::LeftButton, {}, QPoint(98, 103));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(downs, QList<QPointF>{QPointF(0, 0)});
}

TEST_F(HitAreaTest, OutsideAScopeAButtonWithInsetsIsPlain)
{
    int taps = 0;
    QuorinButton *b = button(page, QRect(100, 200, 40, 40), QMarginsF(4, 4, 4, 4), false, &taps);
    // The scope is shrunk so that it covers neither the button nor the click at (98, 220).
    scope->setGeometry(0, 0, 50, 50);
    settle();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(98, 220));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(scope->targets().isEmpty());
}

TEST_F(HitAreaTest, ANewStyleReplacesTheTargetsEntryAndFollowsTheZoom)
{
    int taps = 0;
    QuorinButton *b = button(scope, QRect(100, 100, 40, 40), QMarginsF(2, 2, 2, 2), false, &taps);
    settle();
    // Changing a copy of the current style keeps its other fields as they were.
    QuorinButtonStyle style = b->style();
    style.hitExtension = QMarginsF(8, 8, 8, 8);
    b->setStyle(style);
    settle();
    ASSERT_EQ(scope->targets().size(), 1);
    EXPECT_EQ(scope->targets().first().insets, QMarginsF(8, 8, 8, 8));
    // The insets grow with the zoom: 8 * 1.25 = 10 moves the left edge from 100 to 90, so 91 hits
    // and 89 misses. There is no settle() in between, so the new zoom must count at once.
    UiMetrics::instance().setZoom(1.25);
    QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(91, 120)); // 10 px out at 1.25
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(scope, Qt::LeftButton, {}, QPoint(89, 120));
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace quorin::ui::test
