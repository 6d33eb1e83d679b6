#include "interaction_fixture.h"

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

class PagerInteractionTest : public InteractionTest {};

} // namespace

TEST_F(PagerInteractionTest, TappingAnEmptySlotSelectsItAndReportsTheCell)
{
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    ASSERT_NE(calendar->interaction(), nullptr);
    // Monday 10 June is the first column; Wednesday is column 2.
    tap(&currentPage(), slotPoint(2, QTime(9, 20)));
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0].element, CalendarElement::calendarCell);
    EXPECT_EQ(taps[0].date, at("2024-06-12T09:15"));
    ASSERT_TRUE(currentPage().selectedDate());
    EXPECT_EQ(*currentPage().selectedDate(), at("2024-06-12T09:15"));
    EXPECT_EQ(controller.selectedDate(), at("2024-06-12T09:15"));
}

TEST_F(PagerInteractionTest, DraggingAnItemMovesACopyAndDropsItAtTheNewTime)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T10:00");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    ASSERT_TRUE(currentPage().items());
    const CalendarItem before = currentPage().items()->first();
    const int layouts = layoutsOfAllPages();
    dragPressed(&currentPage(), slotPoint(1, QTime(9, 30)), slotPoint(3, QTime(13, 30)));
    // While it moves, the page's own item stays where it was and nothing is laid out again.
    EXPECT_EQ(currentPage().items()->first(), before);
    EXPECT_EQ(layoutsOfAllPages(), layouts);
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("move"));
    ASSERT_TRUE(interaction().itemDrag().draggedItem);
    EXPECT_EQ(interaction().itemDrag().dragTime, at("2024-06-13T13:00"));
    release(&currentPage(), slotPoint(3, QTime(13, 30)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime, at("2024-06-13T13:00"));
    EXPECT_FALSE(drops[0].isAllDay);
    EXPECT_EQ(recordOf(drops[0].item).startTime, at("2024-06-13T13:00"));
    EXPECT_EQ(recordOf(drops[0].item).endTime, at("2024-06-13T14:00"));
    ASSERT_EQ(sourceChanges.size(), 2);
    EXPECT_EQ(sourceChanges[0].action, CalendarDataSourceAction::remove);
    EXPECT_EQ(sourceChanges[0].objects, QList<QVariant>{QStringLiteral("review")});
    EXPECT_EQ(sourceChanges[1].action, CalendarDataSourceAction::add);
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("basic"));
    EXPECT_FALSE(interaction().itemDrag().position.value());
    ASSERT_EQ(dragStarts.size(), 1);
}
