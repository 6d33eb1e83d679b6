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

TEST_F(PagerInteractionTest, ARefusedDropLeavesTheItemAndTheSourceAsTheyWere)
{
    // June 2024 in the month grid; 1 July is a trailing day of the next month.
    source.add("launch", "2024-06-26T09:00", "2024-06-26T10:00");
    show(interactiveConfig(CalendarView::month, "2024-06-12T08:00"));
    ASSERT_TRUE(currentPage().items());
    const CalendarItem before = currentPage().items()->first();
    const QList<QDateTime> &dates = pager().currentVisibleDates();
    const int from = int(dates.indexOf(QDateTime(QDate(2024, 6, 26), QTime(0, 0))));
    const int to = int(dates.indexOf(QDateTime(QDate(2024, 7, 2), QTime(0, 0))));
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    dragPressed(&currentPage(), monthCellPoint(from, 42), monthCellPoint(to, 42));
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("noDrop"));
    // The dragged copy changes; the page's item does not.
    EXPECT_EQ(currentPage().items()->first(), before);
    release(&currentPage(), monthCellPoint(to, 42));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime, at("2024-06-26T09:00"));
    EXPECT_TRUE(sourceChanges.isEmpty());
    EXPECT_EQ(source.appointments->first(), QVariant(QStringLiteral("launch")));
    EXPECT_EQ(currentPage().items()->first(), before);
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("basic"));
}

TEST_F(PagerInteractionTest, OverTheAllDayAreaATimedItemBecomesAllDayAndBackItKeepsItsHour)
{
    source.add("standup", "2024-06-11T09:00", "2024-06-11T10:00");
    source.add("holiday", "2024-06-13T00:00", "2024-06-14T00:00", true);
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    const double A = probe().allDayHeight();
    ASSERT_GT(A, 0);
    dragPressed(&currentPage(), slotPoint(1, QTime(9, 30)), allDayPoint(2, A / 2));
    ItemDragState &drag = interaction().itemDrag();
    ASSERT_TRUE(drag.draggedItem);
    EXPECT_TRUE(drag.draggedItem->item->isAllDay);
    EXPECT_EQ(drag.dragTime, at("2024-06-12T00:00"));
    EXPECT_EQ(drag.previewDuration, std::chrono::hours(24));
    // Back over the slots: timed again, an hour long.
    moveTo(&currentPage(), slotPoint(2, QTime(11, 30)));
    EXPECT_FALSE(drag.draggedItem->item->isAllDay);
    EXPECT_EQ(drag.draggedItem->item->exactStartTime.msecsTo(drag.draggedItem->item->exactEndTime), 3'600'000);
    // Dropped in the all-day area, the item is all-day on that day with its end at its start.
    moveTo(&currentPage(), allDayPoint(4, A / 2));
    release(&currentPage(), allDayPoint(4, A / 2));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_TRUE(drops[0].isAllDay);
    EXPECT_EQ(drops[0].dropTime, at("2024-06-14T00:00"));
    EXPECT_EQ(recordOf(drops[0].item).startTime, recordOf(drops[0].item).endTime);
}

TEST_F(PagerInteractionTest, AnAllDayItemDraggedIntoTheSlotsTakesTheDefaultDuration)
{
    source.add("offsite", "2024-06-12T00:00", "2024-06-15T00:00", true);
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    controller.setDefaultDragDuration(90);
    const double A = probe().allDayHeight();
    dragPressed(&currentPage(), allDayPoint(2, A / 2), slotPoint(2, QTime(10, 10)));
    ItemDragState &drag = interaction().itemDrag();
    ASSERT_TRUE(drag.draggedItem);
    EXPECT_FALSE(drag.draggedItem->item->isAllDay);
    EXPECT_EQ(drag.previewDuration, std::chrono::minutes(90));
    EXPECT_EQ(drag.draggedItem->item->exactStartTime.secsTo(drag.draggedItem->item->exactEndTime), 90 * 60);
    // Back in the all-day area the three days come back (the end two days after the start).
    moveTo(&currentPage(), allDayPoint(3, A / 2));
    EXPECT_TRUE(drag.draggedItem->item->isAllDay);
    EXPECT_EQ(drag.draggedItem->item->exactStartTime.daysTo(drag.draggedItem->item->exactEndTime), 2);
    release(&currentPage(), allDayPoint(3, A / 2));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(recordOf(drops[0].item).startTime, at("2024-06-13T00:00"));
}

TEST_F(PagerInteractionTest, DropsAcrossTheSpringChangeKeepTheWallClockTime)
{
    // 31 March 2024 has 23 hours in Berlin.
    source.add("brunch", "2024-03-30T09:00", "2024-03-30T10:00");
    show(interactiveConfig(CalendarView::week, "2024-03-25T08:00"));
    drag(&currentPage(), slotPoint(5, QTime(9, 10)), slotPoint(6, QTime(9, 10)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime, at("2024-03-31T09:00"));
    const AppointmentRecord moved = recordOf(drops[0].item);
    EXPECT_EQ(moved.startTime, at("2024-03-31T09:00"));
    EXPECT_EQ(moved.endTime, at("2024-03-31T10:00"));
    EXPECT_EQ(moved.startTime.offsetFromUtc(), 7200);
}

TEST_F(PagerInteractionTest, InAUtcCalendarTheDropTimeIsReadBackIntoLocalTime)
{
    // 10:00 in Berlin in June is 08:00 UTC, where the calendar shows it.
    source.add("sync", "2024-06-11T10:00", "2024-06-11T11:00");
    CalendarViewWidgetConfig config = interactiveConfig(CalendarView::week, "2024-06-10T08:00");
    config.timeZone = QStringLiteral("UTC");
    show(config);
    ASSERT_TRUE(currentPage().items());
    EXPECT_EQ(currentPage().items()->first().actualStartTime.time(), QTime(8, 0));
    drag(&currentPage(), slotPoint(1, QTime(8, 10)), slotPoint(1, QTime(14, 10)));
    ASSERT_EQ(drops.size(), 1);
    // The drop time is the calendar's reading; the stored record is local.
    EXPECT_EQ(drops[0].dropTime.time(), QTime(14, 0));
    EXPECT_EQ(recordOf(drops[0].item).startTime, at("2024-06-11T16:00"));
}

TEST_F(PagerInteractionTest, RightToLeftDropsLandUnderThePointer)
{
    source.add("call", "2024-06-11T09:00", "2024-06-11T10:00");
    CalendarViewWidgetConfig config = interactiveConfig(CalendarView::week, "2024-06-10T08:00");
    config.locale = QStringLiteral("ar");
    show(config);
    ASSERT_TRUE(pager().config().rightToLeft);
    // Right to left, Tuesday is the second column from the right.
    const PageProbe p = probe();
    const double column = p.width() / 7;
    const auto point = [&](int dayIndex, QTime time) {
        const double x = p.width() - column * (dayIndex + 0.5);
        const double y = p.bodyTop() + (time.hour() * 60 + time.minute()) / 60.0 * p.slotSize() - p.scrollOffset;
        return QPointF(x, y).toPoint();
    };
    drag(&currentPage(), point(1, QTime(9, 20)), point(4, QTime(9, 20)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime.date(), QDate(2024, 6, 14));
}

TEST_F(PagerInteractionTest, DragToCreateReportsTheRangeOnceAColourIsSet)
{
    show(interactiveConfig(CalendarView::day, "2024-06-11T08:00"));
    // Without a colour nothing is reported.
    drag(&currentPage(), slotPoint(0, QTime(10, 5)), slotPoint(0, QTime(10, 10)));
    EXPECT_TRUE(ranges.isEmpty());
    controller.setDragPreviewColor(QColor(0xFFF44336));
    frame();
    struct Case {
        const char *name;
        QTime from;
        QTime to;
        const char *start;
        const char *end;
    };
    const Case cases[] = {
        {"within a quarter", QTime(10, 2), QTime(10, 12), "2024-06-11T10:00", "2024-06-11T10:15"},
        {"upwards", QTime(11, 5), QTime(9, 35), "2024-06-11T09:30", "2024-06-11T11:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ranges.clear();
        drag(&currentPage(), slotPoint(0, c.from), slotPoint(0, c.to));
        ASSERT_EQ(ranges.size(), 1);
        EXPECT_EQ(ranges[0].start, at(c.start));
        EXPECT_EQ(ranges[0].end, at(c.end));
        EXPECT_FALSE(ranges[0].isAllDay);
        ASSERT_TRUE(ranges[0].previewRect);
        EXPECT_GT(ranges[0].previewRect->height(), 0);
    }
    // The preview stays until the screen clears it.
    EXPECT_TRUE(controller.isDragPreviewActive());
    controller.clearDragPreview();
    EXPECT_FALSE(controller.isDragPreviewActive());
}

TEST_F(PagerInteractionTest, DragToCreateOverMonthCellsAndTheAllDayArea)
{
    show(interactiveConfig(CalendarView::month, "2024-06-12T08:00"));
    controller.setDragPreviewColor(QColor(0xFFF44336));
    frame();
    const QList<QDateTime> &dates = pager().currentVisibleDates();
    const int third = int(dates.indexOf(QDateTime(QDate(2024, 6, 3), QTime(0, 0))));
    const int fifth = int(dates.indexOf(QDateTime(QDate(2024, 6, 5), QTime(0, 0))));
    drag(&currentPage(), monthCellPoint(third, 80), monthCellPoint(fifth, 80));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].start.date(), QDate(2024, 6, 3));
    EXPECT_EQ(ranges[0].end.date(), QDate(2024, 6, 6));
    EXPECT_TRUE(ranges[0].isAllDay);

    controller.update({.displayDate = at("2024-06-10T08:00"), .view = CalendarView::week});
    CalendarViewWidgetConfig week = interactiveConfig(CalendarView::week, "2024-06-10T08:00");
    calendar->setConfig(week);
    settle();
    ranges.clear();
    // Tuesday to Thursday in the all-day band (the header's lower half starts the range).
    drag(&currentPage(), allDayPoint(1, -5), allDayPoint(3, -5));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_TRUE(ranges[0].isAllDay);
    EXPECT_EQ(ranges[0].start, at("2024-06-11T00:00"));
    EXPECT_EQ(ranges[0].end, at("2024-06-14T00:00"));
}
