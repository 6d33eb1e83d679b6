#include "app/features/calendar/engine/views/pager_layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorin::calendar_engine;

namespace {

// x of slots 0, 1, 2.
std::array<double, 3> xs(const std::array<QPointF, 3> &positions)
{
    return {positions[0].x(), positions[1].x(), positions[2].x()};
}

} // namespace

TEST(PagerLayoutBox, EachPageIndexShowsItsSlotInTheMiddleWithTheNeighboursBeside)
{
    struct Case {
        int pageIndex;
        std::array<double, 3> slotX;
    };
    // e = 740: the shown slot at 740, its left neighbour at 0, its right one at 1480.
    const Case cases[] = {
        {0, {740, 1480, 0}},
        {1, {0, 740, 1480}},
        {2, {1480, 0, 740}},
    };
    for (const Case &c : cases) {
        PagerLayoutBox box;
        box.setPageIndex(c.pageIndex);
        EXPECT_EQ(xs(box.layout(QSizeF(2220, 600))), c.slotX) << "page index " << c.pageIndex;
        const PagerSlotRoles roles = pagerSlotRoles(c.pageIndex);
        EXPECT_EQ(box.positions()[roles.shown].x(), 740);
    }
}

TEST(PagerLayoutBox, ASwipeMovesAllPagesAndAWholePageBringsTheFarNeighbourAcross)
{
    PagerLayoutBox box;
    const QSizeF size(2220, 600);
    box.layout(size);
    ASSERT_TRUE(box.setOffset(-300));
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{-300, 440, 1180}));
    // Rounded values are compared: a hair short of a page is a whole page.
    ASSERT_TRUE(box.setOffset(-739.6));
    const std::array<double, 3> nearly = xs(box.layout(size));
    EXPECT_EQ(nearly[0], 1480);
    EXPECT_NEAR(nearly[1], 0.4, 1e-9);
    EXPECT_NEAR(nearly[2], 740.4, 1e-9);
    ASSERT_TRUE(box.setOffset(-740));
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{1480, 0, 740}));
    // Settling on the neighbour: the index moves on and the offset returns to 0, which
    // keeps the same picture.
    ASSERT_TRUE(box.setPageIndex(2));
    EXPECT_EQ(box.offset(), 0);
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{1480, 0, 740}));
    // The other way: a whole page towards the left-hand neighbour.
    box.setOffset(300);
    box.layout(size);
    box.setOffset(740);
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{0, 740, 1480}));
}

TEST(PagerLayoutBox, APageAtRestIsNotShiftedAgainAndANewIndexDropsTheOffset)
{
    PagerLayoutBox box;
    const QSizeF size(2220, 600);
    box.layout(size);
    // The shown page already rests at x = 740: an offset of one whole page is dropped.
    box.setOffset(-740);
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{0, 740, 1480}));
    EXPECT_EQ(box.offset(), 0);

    // An offset and a new index in one update: laid out at rest.
    box.setOffset(-200);
    box.setPageIndex(0);
    EXPECT_EQ(box.offset(), 0);
    EXPECT_EQ(xs(box.layout(size)), (std::array<double, 3>{740, 1480, 0}));

    // Setting the same values asks for no layout; a NaN always does.
    EXPECT_FALSE(box.setPageIndex(0));
    EXPECT_FALSE(box.setOffset(0));
    EXPECT_TRUE(box.setOffset(std::nan("")));
    EXPECT_TRUE(box.setOffset(std::nan("")));
}

TEST(PagerLayoutBox, VerticalPagesFollowTheSameRulesDownwards)
{
    PagerLayoutBox box;
    box.setDirection(CustomScrollDirection::vertical);
    const QSizeF size(400, 1800);
    EXPECT_EQ(box.pageSize(size), QSizeF(400, 600));
    box.layout(size);
    box.setOffset(-250);
    const std::array<QPointF, 3> &positions = box.layout(size);
    EXPECT_EQ(positions[0], QPointF(0, -250));
    EXPECT_EQ(positions[1], QPointF(0, 350));
    EXPECT_EQ(positions[2], QPointF(0, 950));
}
