#include "interaction_fixture.h"
#include "tests/support/build_paths.h"

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

class PagerInteractionTest : public InteractionTest {
protected:
    // What the system hands a page for a finger on a touch screen; `at` is where the
    // finger is on the screen, given in the page's coordinates as they were at the press
    // (the page may slide under a finger that stays put).
    void touch(QEvent::Type type, QWidget *on, QPoint at)
    {
        static const QPointingDevice *screen = QTest::createTouchDevice();
        if (type == QEvent::MouseButtonPress)
            touchOrigin = on->mapToGlobal(QPoint(0, 0));
        const QPoint global = touchOrigin + at;
        const bool up = type == QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(on->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, up ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier, screen);
        QApplication::sendEvent(on, &event);
        QCoreApplication::processEvents();
    }
    QPoint touchOrigin;
};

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
    // The preview layer draws a tint of the tile's colour where it would land, and
    // nothing an hour below.
    const QImage shown = calendar->grab().toImage();
    shown.save(quorin::test::buildPath("QUORIN_GALLERY_DIR", "/calendar_item_drag.png"));
    const QPoint landing = currentPage().mapTo(calendar.get(), slotPoint(3, QTime(13, 40)));
    const auto tinted = [&](QPoint p) {
        const QColor c = shown.pixelColor(p);
        return c.blue() - c.red() > 10;
    };
    EXPECT_TRUE(tinted(landing));
    EXPECT_FALSE(tinted(landing + QPoint(0, 40)));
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

TEST_F(PagerInteractionTest, DropsAndPreviewsFollowTheSourceAndControllerTheScreenHandsOver)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T10:00");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    RecordingSource other;
    other.add("retro", "2024-06-12T09:00", "2024-06-12T10:00");
    QList<CalendarDataSourceAction> otherChanges;
    const auto otherListener = other.listeners.add(
        [&](CalendarDataSourceAction action, const QList<QVariant> &) { otherChanges.append(action); });
    calendar->setDataSource(other);
    frame();
    ASSERT_EQ(interaction().dataSource(), &other);
    drag(&currentPage(), slotPoint(2, QTime(9, 30)), slotPoint(4, QTime(13, 30)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(recordOf(drops[0].item).subject, QStringLiteral("retro"));
    EXPECT_EQ(otherChanges, (QList<CalendarDataSourceAction>{CalendarDataSourceAction::remove,
                                                              CalendarDataSourceAction::add}));
    EXPECT_TRUE(sourceChanges.isEmpty());
    EXPECT_EQ(source.appointments->size(), 1);

    // Another controller: its preview slots reach the pages, the old one's answer nothing.
    CalendarViewController next;
    calendar->setController(next);
    frame();
    next.setDragPreviewTitle(QStringLiteral("Plan"));
    EXPECT_TRUE(next.isDragPreviewActive());
    EXPECT_EQ(next.getVisibleDates(), pager().currentVisibleDates());
    EXPECT_TRUE(controller.getVisibleDates().isEmpty());
    other.listeners.remove(otherListener);
    // The component goes before the source and the controller it was handed.
    calendar.reset();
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
    // Right to left, Tuesday is the second column from the right. The points lie 20
    // pixels inside a column's right edge, so a shift by the time-label width would land
    // in the next column.
    const PageProbe p = probe();
    const double column = p.width() / 7;
    const auto point = [&](int dayIndex, QTime time) {
        const double x = p.width() - column * dayIndex - 20;
        const double y = p.bodyTop() + (time.hour() * 60 + time.minute()) / 60.0 * p.slotSize() - p.scrollOffset;
        return QPointF(x, y).toPoint();
    };
    drag(&currentPage(), point(1, QTime(9, 20)), point(4, QTime(9, 20)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime.date(), QDate(2024, 6, 14));
}

TEST_F(PagerInteractionTest, DragToCreateReportsTheRangeWithOrWithoutAColourSet)
{
    show(interactiveConfig(CalendarView::day, "2024-06-11T08:00"));
    // Before the screen sets a colour the engine draws with its own.
    drag(&currentPage(), slotPoint(0, QTime(10, 5)), slotPoint(0, QTime(10, 10)));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].start, at("2024-06-11T10:00"));
    controller.setDragPreviewColor(QColor(0xFF2196F3));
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

TEST_F(PagerInteractionTest, AnItemDraggedInFromAnotherPaneIsOutlinedWhereItWouldLand)
{
    source.add("holiday", "2024-06-13T00:00", "2024-06-14T00:00", true);
    show(interactiveConfig(CalendarView::week, "2024-06-10T00:00"));
    EXPECT_FALSE(controller.getDragHoverDate());
    const double T = pager().timeLabelWidth();
    const double A = probe().allDayHeight();
    const double column = probe().width() / 7;
    std::optional<QRectF> reported;
    // 60 below the slots' top of the third column: 1:30, an hour long.
    controller.updateExternalDrag(QPointF(T + column * 2.5, 60 + A + 60), std::chrono::minutes(60), Qt::red,
                                  [&](const QRectF &r) { reported = r; });
    EXPECT_FALSE(reported);
    frame();
    ASSERT_TRUE(reported);
    EXPECT_GT(reported->height(), 0);
    ASSERT_TRUE(controller.getDragHoverDate());
    EXPECT_EQ(*controller.getDragHoverDate(), at("2024-06-12T01:30"));
    EXPECT_EQ(*interaction().externalDrag().end, at("2024-06-12T02:30"));
    EXPECT_FALSE(controller.isDragPreviewAllDay());
    // Over the all-day area: the day itself, the duration left out.
    controller.updateExternalDrag(QPointF(T + column * 2.5, 60 + A / 2), std::chrono::minutes(60), Qt::red, {});
    EXPECT_TRUE(controller.isDragPreviewAllDay());
    EXPECT_EQ(*controller.getDragHoverDate(), at("2024-06-12T00:00"));
    // The drop: the screen places the new item's box and clears the outline.
    controller.clearDragPreviewPosition();
    EXPECT_FALSE(controller.getDragHoverDate());
    std::optional<QRectF> box;
    controller.setDragPreviewColor(Qt::blue);
    controller.setDragPreviewRange(at("2024-06-12T09:00"), at("2024-06-12T10:00"), false,
                                   QPointF(T + column * 2.5, 300), [&](const QRectF &r) { box = r; });
    frame();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->left(), column * 2 + 2 + T - (T + column * 2.5), 0.5);
    EXPECT_TRUE(controller.isDragPreviewActive());
    controller.clearDragPreview();
    EXPECT_FALSE(controller.isDragPreviewActive());
}

TEST_F(PagerInteractionTest, ATitleWithoutAPointerPositionRepaintsTheBoxAtARandomPoint)
{
    show(interactiveConfig(CalendarView::week, "2024-06-10T00:00"));
    PositionNotifier &position = interaction().createPreview().previewPosition;
    EXPECT_FALSE(position.value());
    const int before = position.notificationCount();
    controller.setDragPreviewTitle(QStringLiteral("Plan"));
    frame();
    ASSERT_TRUE(position.value());
    EXPECT_GE(position.value()->x(), 0);
    EXPECT_LT(position.value()->x(), 1);
    EXPECT_GT(position.notificationCount(), before);
}

TEST_F(PagerInteractionTest, TheCenterHourNeedsAnAxisThatScrolls)
{
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    const std::optional<double> center = controller.getCenterScrollFraction();
    ASSERT_TRUE(center);
    const double offset = currentPage().scrollController()->offset();
    // Asked back on an unchanged layout, the offset stays where it is.
    controller.scrollToFraction(*center);
    EXPECT_NEAR(currentPage().scrollController()->offset(), offset, 0.001);
    // Slots that all fit on the page leave nothing to scroll: no hour, and no jump.
    CalendarViewWidgetConfig small = interactiveConfig(CalendarView::week, "2024-06-10T08:00");
    small.timeSlotSettings.timeIntervalHeight = 10;
    calendar->setConfig(small);
    settle();
    ASSERT_EQ(currentPage().scrollController()->maxScrollExtent(), 0);
    EXPECT_FALSE(controller.getCenterScrollFraction());
    controller.scrollToFraction(0.5);
    EXPECT_EQ(currentPage().scrollController()->offset(), 0);
    EXPECT_EQ(controller.getFirstVisibleDateTime(), at("2024-06-10T00:00"));
}

TEST_F(PagerInteractionTest, ShiftWithTheWheelMovesByDaysAndQueuesItsSteps)
{
    show(interactiveConfig(CalendarView::threeDays, "2024-06-10T08:00"));
    ASSERT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 10));
    // 250 (three notches of 100, near enough) down: two days later.
    wheel(&currentPage(), slotPoint(1, QTime(10, 0)), -300, Qt::ShiftModifier);
    EXPECT_TRUE(interaction().isDragging() == false);
    advance(16);
    EXPECT_LT(pager().dragOffset(), 0);
    advance(300);
    settle();
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 12));
    EXPECT_EQ(pager().dragOffset(), 0);
    // Two notches in quick succession: the second waits for the first.
    wheel(&currentPage(), slotPoint(1, QTime(10, 0)), -120, Qt::ShiftModifier);
    advance(32);
    wheel(&currentPage(), slotPoint(1, QTime(10, 0)), -120, Qt::ShiftModifier);
    EXPECT_EQ(interaction().queuedWheelSteps(), 1);
    advance(700);
    settle();
    EXPECT_EQ(interaction().queuedWheelSteps(), 0);
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 14));
    // Control zooms, except in the month.
    QList<double> zooms;
    controller.zoom = [&](double delta) { zooms.append(delta); };
    wheel(&currentPage(), slotPoint(1, QTime(10, 0)), 120, Qt::ControlModifier);
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_EQ(zooms[0], -100);
}

TEST_F(PagerInteractionTest, InTheMonthTheWheelMovesAMonthAndControlDoesNothing)
{
    show(interactiveConfig(CalendarView::month, "2024-06-12T08:00"));
    QList<double> zooms;
    controller.zoom = [&](double delta) { zooms.append(delta); };
    wheel(&currentPage(), monthCellPoint(10), 120, Qt::ControlModifier);
    EXPECT_TRUE(zooms.isEmpty());
    wheel(&currentPage(), monthCellPoint(10), -30, Qt::ShiftModifier);
    advance(400);
    settle();
    const QList<QDateTime> &dates = pager().currentVisibleDates();
    EXPECT_EQ(dates.at(dates.size() / 2).date().month(), 7);
}

TEST_F(PagerInteractionTest, ATrackpadSwipeFollowsThePointerTickByTickAndMovesByDays)
{
    show(interactiveConfig(CalendarView::day, "2024-06-11T08:00"));
    QWidget *on = &currentPage();
    const QPoint at0 = slotPoint(0, QTime(10, 0));
    wheel(on, at0, 0, Qt::NoModifier, Qt::ScrollBegin, QPoint(0, 0), 1000);
    wheel(on, at0, 0, Qt::NoModifier, Qt::ScrollUpdate, QPoint(-6, 0), 1050);
    wheel(on, at0, 0, Qt::NoModifier, Qt::ScrollUpdate, QPoint(-4, 0), 1100);
    EXPECT_TRUE(interaction().isSwiping());
    EXPECT_EQ(pager().dragOffset(), -10);
    // Released slowly after 10 pixels: still a whole day later.
    wheel(on, at0, 0, Qt::NoModifier, Qt::ScrollEnd, QPoint(0, 0), 1400);
    QList<double> offsets;
    for (int tick = 0; tick < 20; ++tick) {
        advance(16);
        offsets.append(pager().dragOffset());
    }
    settle();
    // The pages slide on towards a whole day and come to rest at 0 on the new date.
    EXPECT_LT(*std::min_element(offsets.begin(), offsets.end()), -100);
    EXPECT_EQ(pager().dragOffset(), 0);
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 12));
}

TEST_F(PagerInteractionTest, AFingerHeldInPlaceDragsTheItemOrDrawsANewOneAndAQuickTouchTaps)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T10:00");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    QWidget *on = &currentPage();
    // Lifted before the long press: a tap, and nothing is picked up afterwards.
    touch(QEvent::MouseButtonPress, on, slotPoint(2, QTime(11, 0)));
    advance(200);
    touch(QEvent::MouseButtonRelease, on, slotPoint(2, QTime(11, 0)));
    advance(600);
    EXPECT_EQ(taps.size(), 1);
    EXPECT_TRUE(dragStarts.isEmpty());
    EXPECT_FALSE(interaction().isDragging());

    // Held on the item: after half a second it moves with the finger and drops where the
    // finger lifts.
    touch(QEvent::MouseButtonPress, on, slotPoint(1, QTime(9, 30)));
    advance(400);
    EXPECT_FALSE(interaction().itemDrag().draggedItem);
    advance(120);
    ASSERT_TRUE(interaction().itemDrag().draggedItem);
    ASSERT_EQ(dragStarts.size(), 1);
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("move"));
    for (int i = 1; i <= 4; ++i)
        touch(QEvent::MouseMove, on, slotPoint(1, QTime(9, 30)) + (slotPoint(3, QTime(13, 30)) - slotPoint(1, QTime(9, 30))) * i / 4);
    touch(QEvent::MouseButtonRelease, on, slotPoint(3, QTime(13, 30)));
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0].dropTime, at("2024-06-13T13:00"));
    EXPECT_EQ(taps.size(), 1);

    // Held on an empty slot: a new item from 15:00 to where the finger lifts.
    controller.setDragPreviewColor(Qt::red);
    touch(QEvent::MouseButtonPress, on, slotPoint(4, QTime(15, 10)));
    advance(520);
    touch(QEvent::MouseMove, on, slotPoint(4, QTime(16, 20)));
    touch(QEvent::MouseButtonRelease, on, slotPoint(4, QTime(16, 50)));
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(ranges[0].start, at("2024-06-14T15:00"));
    EXPECT_EQ(ranges[0].end, at("2024-06-14T16:45"));
    EXPECT_EQ(taps.size(), 1);
}

TEST_F(PagerInteractionTest, AFingerSweptSidewaysTurnsTheDaysAndAcrossDoesNot)
{
    show(interactiveConfig(CalendarView::day, "2024-06-11T08:00"));
    QWidget *on = &currentPage();
    const QPoint from = slotPoint(0, QTime(10, 0));
    // Up the page: no swipe, and no long press once the finger has travelled.
    touch(QEvent::MouseButtonPress, on, from);
    touch(QEvent::MouseMove, on, from + QPoint(2, -40));
    advance(600);
    EXPECT_FALSE(interaction().isSwiping());
    EXPECT_FALSE(interaction().isDragging());
    touch(QEvent::MouseButtonRelease, on, from + QPoint(2, -40));
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(pager().dragOffset(), 0);

    // Sixty pixels to the left, slowly: the pages follow the finger, then the next day.
    touch(QEvent::MouseButtonPress, on, from);
    for (int i = 1; i <= 4; ++i) {
        advance(100);
        touch(QEvent::MouseMove, on, from - QPoint(15 * i, 0));
    }
    EXPECT_TRUE(interaction().isSwiping());
    EXPECT_EQ(pager().dragOffset(), -60);
    touch(QEvent::MouseButtonRelease, on, from - QPoint(60, 0));
    advance(400);
    settle();
    EXPECT_EQ(pager().dragOffset(), 0);
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 12));
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_TRUE(ranges.isEmpty());
}

TEST_F(PagerInteractionTest, MonthSwipesSpringBackOrTurnThePage)
{
    show(interactiveConfig(CalendarView::month, "2024-06-12T08:00"));
    const int width = pager().width();
    struct Case {
        const char *name;
        double share;
        int month;
    };
    const Case cases[] = {{"forty per cent springs back", 0.4, 6}, {"sixty per cent turns", 0.6, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *on = &currentPage();
        const QPoint p = monthCellPoint(10);
        wheel(on, p, 0, Qt::NoModifier, Qt::ScrollBegin, QPoint(), 0);
        wheel(on, p, 0, Qt::NoModifier, Qt::ScrollUpdate, QPoint(-int(width * c.share), 0), 100);
        wheel(on, p, 0, Qt::NoModifier, Qt::ScrollEnd, QPoint(), 2000);
        advance(400);
        settle();
        const QList<QDateTime> &dates = pager().currentVisibleDates();
        EXPECT_EQ(dates.at(dates.size() / 2).date().month(), c.month);
        EXPECT_EQ(pager().dragOffset(), 0);
    }
}

namespace {

// The tile of `subject` on the current page, as the pointer would reach it (page
// coordinates, timelines scrolled).
QRectF tileOnPage(const PageProbe &p, const QString &subject)
{
    for (const PlacedItem &placed : p.layout->items)
        if (placed.item && placed.item->subject == subject && placed.tile)
            return placed.tile->rect.translated(-p.scrollOffset, p.bodyTop());
    return {};
}

} // namespace

TEST_F(PagerInteractionTest, TimelineDragsTurnThePageAtTheEndAndScrollTheNextOne)
{
    source.add("late", "2024-06-16T21:00", "2024-06-16T22:00");
    show(interactiveConfig(CalendarView::timelineWeek, "2024-06-10T08:00"));
    LinkedScrollController &scroll = *currentPage().scrollController();
    scroll.jumpTo(scroll.maxScrollExtent());
    settle();
    const QRectF tile = tileOnPage(probe(), QStringLiteral("late"));
    ASSERT_FALSE(tile.isEmpty());
    const double width = probe().width();
    // Hold the tile against the right edge of a timeline scrolled to its end.
    CalendarPageWidget *pressed = &currentPage();
    dragPressed(pressed, tile.center().toPoint(), QPoint(int(width - 5), int(tile.center().y())));
    TimerSlot &slot = interaction().sharedTimer();
    ASSERT_FALSE(slot.isEmpty());
    ASSERT_TRUE(slot.timer());
    EXPECT_TRUE(slot.timer()->isPeriodic());
    advance(900);
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 10));
    advance(150);
    // Next week, opened at its start, the dragged item's cursor carried over.
    EXPECT_EQ(pager().currentVisibleDates().first().date(), QDate(2024, 6, 17));
    EXPECT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("move"));
    EXPECT_EQ(currentPage().scrollController()->offset(), 0);
    // The next tick finds the new page not at its end and frees the slot.
    advance(1000);
    EXPECT_TRUE(slot.isEmpty());
    // So the next move at the edge scrolls the new week instead of staying stuck. The
    // pointer stays grabbed by the page it pressed, now the neighbour.
    const auto onPressed = [&](QPoint onCurrent) {
        return pressed->mapFrom(&pager(), currentPage().mapTo(&pager(), onCurrent));
    };
    moveTo(pressed, onPressed(QPoint(int(width - 4), int(tile.center().y()))));
    moveTo(pressed, onPressed(QPoint(int(width - 3), int(tile.center().y()))));
    advance(400);
    EXPECT_GT(currentPage().scrollController()->offset(), 0);
    release(pressed, onPressed(QPoint(int(width - 3), int(tile.center().y()))));
    EXPECT_TRUE(slot.isEmpty());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_GE(drops[0].dropTime.date(), QDate(2024, 6, 17));
}

TEST_F(PagerInteractionTest, TearingTheCalendarDownCancelsItsTimersAndSilencesTheController)
{
    source.add("late", "2024-06-16T21:00", "2024-06-16T22:00");
    show(interactiveConfig(CalendarView::timelineWeek, "2024-06-10T08:00"));
    LinkedScrollController &scroll = *currentPage().scrollController();
    scroll.jumpTo(scroll.maxScrollExtent());
    settle();
    const QRectF tile = tileOnPage(probe(), QStringLiteral("late"));
    dragPressed(&currentPage(), tile.center().toPoint(), QPoint(int(probe().width() - 5), int(tile.center().y())));
    ASSERT_FALSE(interaction().sharedTimer().isEmpty());
    controller.setDragPreviewColor(Qt::red);
    calendar.reset();
    // The pending tick, the queued repaint and the controller's slots find nothing to act on.
    advance(2500);
    flush();
    EXPECT_TRUE(controller.getVisibleDates().isEmpty());
    EXPECT_FALSE(controller.getDragHoverDate());
    EXPECT_FALSE(controller.getCenterScrollFraction());
    controller.updateExternalDrag(QPointF(100, 100), std::chrono::minutes(30), Qt::red, {});
    EXPECT_TRUE(drops.isEmpty());
}
