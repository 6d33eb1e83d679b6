/*
 * Drives a calendar page with simulated taps, hovers, edge drags and time steps, and checks how
 * the page answers. Tests that need items add them to `source` before `show()` lays the page out;
 * points are then worked out from that layout, so they have to be taken after it. Live state such
 * as hover, cursor kind and resize position is read from `currentPageInteraction()`. Finished
 * gestures are read from lists like `taps`, `storedExpanded`, `resizeEnds` and `sourceChanges`,
 * which keep growing until a test clears them.
 */
#include "interaction_fixture.h"

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// `pageLayer()` looks the layer up on each call, so it follows whichever page is current. Its
// paint count is useful only as a difference between two readings.
class PageInteractionTest : public InteractionTest {
protected:
    // The layer widget that paints the selection, the hovered cell and the resize preview.
    SizedLayerStack &pageLayer() { return *currentPageInteraction().layer(); }
};

} // namespace

TEST_F(PageInteractionTest, TapsReportWhatLiesUnderThePointer)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T10:00");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    {
        SCOPED_TRACE("an item");
        // The week starts on Monday 10 June, so column 1 is Tuesday the 11th, and 9:30 is the
        // middle of the 9:00 to 10:00 tile.
        tap(&currentPage(), slotPoint(1, QTime(9, 30)));
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps[0].element, CalendarElement::appointment);
        ASSERT_EQ(taps[0].items.size(), 1);
        EXPECT_EQ(taps[0].items[0], QVariant(QStringLiteral("review")));
        ASSERT_TRUE(taps[0].bounds);
        // The tile, in page coordinates: it starts at 9:00 on the scrolled page.
        EXPECT_NEAR(taps[0].bounds->top(), slotPoint(1, QTime(9, 0)).y(), 1.5);
    }
    {
        SCOPED_TRACE("a day of the view header");
        taps.clear();
        // Only the x comes from the slot point, to pick column 3 (10 June + 3 days = 13 June); y =
        // 20 lies in the header above the slots.
        tap(&currentPage(), QPoint(slotPoint(3, QTime(9, 0)).x(), 20));
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps[0].element, CalendarElement::viewHeader);
        EXPECT_EQ(taps[0].date.date(), QDate(2024, 6, 13));
    }
}

TEST_F(PageInteractionTest, TheAllDayAreaSelectsADayOrAnItemAndOpensWhenItHidesRows)
{
    // Five all-day items on Wednesday: the collapsed area shows four rows of 21.
    for (const char *id : {"a", "b", "c", "d", "e"})
        source.add(id, "2024-06-12T00:00", "2024-06-13T00:00", true);
    source.add("f", "2024-06-14T00:00", "2024-06-15T00:00", true);
    CalendarViewWidgetConfig config = interactiveConfig(CalendarView::week, "2024-06-10T08:00");
    config.allDayPanelExpanded = false;
    show(config);
    // 4 rows × 21 = 84. Both taps below rely on this height: y = 80 falls in the fourth row, which
    // runs from 63 to 84.
    const double A = probe().allDayHeight();
    ASSERT_EQ(A, 84);
    {
        SCOPED_TRACE("an empty day of a day with four rows or fewer");
        tap(&currentPage(), allDayPoint(0, 80));
        ASSERT_EQ(taps.size(), 1);
        EXPECT_EQ(taps[0].element, CalendarElement::allDayPanel);
        EXPECT_EQ(taps[0].date, at("2024-06-10T00:00"));
        ASSERT_TRUE(currentPageInteraction().allDaySelectedDate());
        EXPECT_EQ(*currentPageInteraction().allDaySelectedDate(), QDate(2024, 6, 10));
        // The all-day selection is kept apart from the slot selection, so choosing a day up here
        // leaves the page's own selected date empty.
        EXPECT_FALSE(currentPage().selectedDate());
    }
    {
        SCOPED_TRACE("the lowest row over a day with five rows opens the area");
        taps.clear();
        // Same height as the tap on Monday, but Wednesday has five items for four rows, so here
        // the lowest row acts as the control that expands the area.
        tap(&currentPage(), allDayPoint(2, 80));
        // Expanding replaces the tap report: the gesture shows up in `storedExpanded` and not in
        // `taps`.
        EXPECT_TRUE(taps.isEmpty());
        ASSERT_FALSE(storedExpanded.isEmpty());
        EXPECT_TRUE(storedExpanded.last());
    }
}

TEST_F(PageInteractionTest, MonthCellsReportTheirDayAndItsItems)
{
    source.add("standup", "2024-06-12T09:00", "2024-06-12T09:15");
    show(interactiveConfig(CalendarView::month, "2024-06-12T08:00"));
    // The cell index is looked up by midnight of the day, because the grid can begin with days of
    // the previous month and the day number alone does not give the position.
    const int index = int(pager().currentVisibleDates().indexOf(QDateTime(QDate(2024, 6, 12), QTime(0, 0))));
    tap(&currentPage(), monthCellPoint(index, 80));
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0].element, CalendarElement::calendarCell);
    EXPECT_EQ(taps[0].date.date(), QDate(2024, 6, 12));
    EXPECT_EQ(taps[0].items, QList<QVariant>{QStringLiteral("standup")});
    ASSERT_TRUE(currentPage().selectedDate());
    EXPECT_EQ(currentPage().selectedDate()->date(), QDate(2024, 6, 12));
    // A tap on the weekday row names the column's date.
    taps.clear();
    // The x of a cell in column 2 is combined with y = 10, which lies in the weekday row above the
    // cells.
    tap(&currentPage(), QPoint(monthCellPoint(2, 0).x(), 10));
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0].element, CalendarElement::viewHeader);
}

TEST_F(PageInteractionTest, HoverWithinOneSlotRepaintsNothing)
{
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    hoverAt(&currentPage(), slotPoint(2, QTime(10, 5)));
    ASSERT_TRUE(currentPageInteraction().hoveringDate());
    // The hovered time is rounded down to the quarter hour: 10:05 gives 10:00, and 10:20 further
    // down gives 10:15.
    EXPECT_EQ(*currentPageInteraction().hoveringDate(), at("2024-06-12T10:00"));
    ASSERT_TRUE(currentPageInteraction().cellHoverPosition());
    // Paints still pending from the first hover must run before the count is taken, or they would
    // be counted against the moves that follow.
    QCoreApplication::processEvents();
    const int pagePaints = pageLayer().paintCount();
    // Further moves within the same quarter-hour slot change nothing.
    for (int dy = 1; dy <= 8; ++dy)
        hoverAt(&currentPage(), slotPoint(2, QTime(10, 5), dy / 2.0));
    // The eight moves went down in half-pixel steps, 4 pixels at most. Widget updates are painted
    // from the event loop, so without this call the count could stay equal simply because a
    // repaint was still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(pageLayer().paintCount(), pagePaints);
    // The next slot repaints the hover.
    hoverAt(&currentPage(), slotPoint(2, QTime(10, 20)));
    QCoreApplication::processEvents();
    EXPECT_GT(pageLayer().paintCount(), pagePaints);
    EXPECT_EQ(*currentPageInteraction().hoveringDate(), at("2024-06-12T10:15"));
    // Leaving the page clears every highlight.
    QEvent leave(QEvent::Leave);
    // `sendEvent` delivers before it returns, so the event can live on the stack and the state can
    // be read straight away.
    QApplication::sendEvent(&currentPage(), &leave);
    EXPECT_FALSE(currentPageInteraction().hoveringDate());
    EXPECT_FALSE(currentPageInteraction().cellHoverPosition());
}

TEST_F(PageInteractionTest, HoverOverTheHeaderOfMonthAndWeekPages)
{
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    hoverAt(&currentPage(), QPoint(slotPoint(2, QTime(9, 0)).x(), 20));
    // The header of a time-slot page takes no hover.
    EXPECT_FALSE(currentPageInteraction().headerHoverPosition());
    EXPECT_FALSE(currentPageInteraction().hoveringDate());
    CalendarViewWidgetConfig month = interactiveConfig(CalendarView::month, "2024-06-12T08:00");
    // The controller is moved to the month as well as the config, and `settle()` comes before any
    // point is computed, since `monthCellPoint` needs the month layout.
    controller.update({.displayDate = at("2024-06-12T08:00"), .view = CalendarView::month});
    calendar->setConfig(month);
    settle();
    hoverAt(&currentPage(), QPoint(monthCellPoint(2, 0).x(), 10));
    EXPECT_TRUE(currentPageInteraction().headerHoverPosition());
    ASSERT_TRUE(currentPageInteraction().hoveringDate());
    // The selected day of a month gets no cell hover.
    const int index = int(pager().currentVisibleDates().indexOf(QDateTime(QDate(2024, 6, 12), QTime(0, 0))));
    // The tap makes 12 June the selected day; the hover after it lands in the same cell 10 pixels
    // higher, and the one after that in the cell of 13 June.
    tap(&currentPage(), monthCellPoint(index, 80));
    hoverAt(&currentPage(), monthCellPoint(index, 70));
    EXPECT_FALSE(currentPageInteraction().cellHoverPosition());
    hoverAt(&currentPage(), monthCellPoint(index + 1, 70));
    EXPECT_TRUE(currentPageInteraction().cellHoverPosition());
}

TEST_F(PageInteractionTest, ItemEdgesShowResizeCursors)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T11:00");
    source.add("trip", "2024-06-08T00:00", "2024-06-12T00:00", true);
    source.add("fair", "2024-06-13T00:00", "2024-06-15T00:00", true);
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    PageInteraction &page = currentPageInteraction();
    struct Case {
        const char *name;
        QPoint at;
        const char *cursor;
    };
    const PageProbe p = probe();
    const double column = p.width() / 7;
    // Finds a point `xInside` pixels from the left or right end of an all-day bar, at half its
    // height. Bar tiles are measured from the top of the all-day area, so the header height is
    // added to reach page coordinates. An id without a bar gives (0, 0).
    const auto barPoint = [&](const char *id, double xInside, bool fromRight) {
        for (const PlacedItem &bar : p.layout->allDayBars)
            if (bar.item && bar.item->subject == QLatin1String(id)) {
                const QRectF r = bar.tile->rect;
                return QPointF(fromRight ? r.right() - xInside : r.left() + xInside, p.headerHeight() + r.center().y())
                    .toPoint();
            }
        return QPoint();
    };
    // The third argument of `slotPoint` shifts down in pixels, so +3 at 9:00 and -3 at 11:00 both
    // lie inside the tile. Bars are probed at 3 and 5 pixels, which places the limit of their edge
    // zone between the two.
    const Case cases[] = {
        {"top 6 pixels of a timed item", slotPoint(1, QTime(9, 0), 3), "resizeUp"},
        {"bottom edge", slotPoint(1, QTime(11, 0), -3), "resizeDown"},
        {"the middle", slotPoint(1, QTime(10, 0)), "basic"},
        {"3 px inside the first day of a bar", barPoint("fair", 3, false), "resizeLeft"},
        {"5 px inside", barPoint("fair", 5, false), "basic"},
        {"3 px inside its last day", barPoint("fair", 3, true), "resizeRight"},
        // The trip began before the page: no start edge on its first visible segment.
        {"a bar that began before the page", barPoint("trip", 3, false), "basic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hoverAt(&currentPage(), c.at);
        EXPECT_EQ(page.cursorKind(), QString::fromLatin1(c.cursor));
    }
    // The loop ended over the trip's bar, so the pointer has to return to the top edge first. The
    // page keeps the direction (`resizeUp`), while the cursor shown is the two-way one shared by
    // both vertical edges.
    hoverAt(&currentPage(), slotPoint(1, QTime(9, 0), 3));
    EXPECT_EQ(shownCursorKind(page.cursorKind()), QStringLiteral("resizeUpDown"));
    EXPECT_EQ(currentPage().cursor().shape(), Qt::SizeVerCursor);
    (void)column;
}

TEST_F(PageInteractionTest, DraggingTheBottomEdgeResizesTheItem)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T09:30");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    const QPoint edge = slotPoint(1, QTime(9, 30), -3);
    hoverAt(&currentPage(), edge);
    ASSERT_EQ(currentPageInteraction().cursorKind(), QStringLiteral("resizeDown"));
    // The button stays down after this call, which is why the resize can be inspected midway and
    // needs the explicit `release` below.
    dragPressed(&currentPage(), edge, slotPoint(1, QTime(12, 15)));
    ASSERT_EQ(resizeStarts.size(), 1);
    ASSERT_TRUE(currentPageInteraction().isResizing());
    EXPECT_EQ(currentPageInteraction().resizeDetails().resizingTime, at("2024-06-11T12:15"));
    // The bottom edge of a tile 20 high cannot pass above half of it (10) below its top.
    moveTo(&currentPage(), slotPoint(1, QTime(8, 0)));
    const double limit = *currentPageInteraction().resizeLimit();
    // The tile starts at 9:00 and half its height is 10, so the edge stops 10 pixels below the
    // 9:00 line although the pointer is up at 8:00. The tolerance covers points rounded to whole
    // pixels.
    EXPECT_NEAR(limit, slotPoint(1, QTime(9, 0)).y() + 10, 1.5);
    EXPECT_NEAR(currentPageInteraction().resizeDetails().position.value()->y(), limit, 0.01);
    moveTo(&currentPage(), slotPoint(1, QTime(12, 15)));
    release(&currentPage(), slotPoint(1, QTime(12, 15)));
    ASSERT_EQ(resizeEnds.size(), 1);
    EXPECT_EQ(resizeEnds[0].start, at("2024-06-11T09:00"));
    EXPECT_EQ(resizeEnds[0].end, at("2024-06-11T12:15"));
    // One resize reaches the source as two changes, the second being the add that carries the item
    // back in.
    ASSERT_EQ(sourceChanges.size(), 2);
    EXPECT_EQ(sourceChanges[1].action, CalendarDataSourceAction::add);
    // The resize state is checked only after a frame has passed, not directly on release.
    frame();
    EXPECT_FALSE(currentPageInteraction().isResizing());
    EXPECT_FALSE(currentPageInteraction().resizeDetails().position.value());
}

TEST_F(PageInteractionTest, AResizeHeldBelowThePageScrollsStepByStepAndStopsWithTheRelease)
{
    source.add("review", "2024-06-11T09:00", "2024-06-11T10:00");
    show(interactiveConfig(CalendarView::week, "2024-06-10T08:00"));
    const QPoint edge = slotPoint(1, QTime(10, 0), -3);
    hoverAt(&currentPage(), edge);
    // The pointer is held 20 pixels below the page's lower edge, and that alone has to keep the
    // scrolling going, without further moves.
    dragPressed(&currentPage(), edge, QPoint(edge.x(), currentPage().height() + 20));
    LinkedScrollController &scroll = *currentPage().scrollController();
    const double start = scroll.offset();
    const double S = probe().slotSize();
    // 190 ms is just short of the 200 ms delay, so nothing may have moved yet.
    advance(190);
    EXPECT_EQ(scroll.offset(), start);
    // After 200 ms one slot per 100 ms step, the page timer holding one chain only.
    advance(16 * 8);
    EXPECT_NEAR(scroll.offset(), start + S, 0.5);
    // Moves held below the page start no second timer.
    moveTo(&currentPage(), QPoint(edge.x(), currentPage().height() + 30));
    moveTo(&currentPage(), QPoint(edge.x(), currentPage().height() + 20));
    advance(100);
    // Time so far is 190 + 128 + 100 = 418 ms. One slot had passed at 318 ms and the second
    // follows here; a second timer started by the moves would have scrolled further.
    EXPECT_NEAR(scroll.offset(), start + 2 * S, 0.5);
    EXPECT_EQ(currentPageInteraction().timerSlot().startedCount(), 1);
    // The resized end follows the time that scrolled under the pointer.
    const QDateTime followed = currentPageInteraction().resizeDetails().resizingTime;
    // The pointer is back at the same height, so the later time comes from the page moving beneath
    // it.
    EXPECT_GT(followed, at("2024-06-11T18:00"));
    release(&currentPage(), QPoint(edge.x(), currentPage().height() + 20));
    EXPECT_TRUE(currentPageInteraction().timerSlot().isEmpty());
    const double stopped = scroll.offset();
    // Five more steps would fit into 500 ms, so a timer that outlived the release would show up in
    // the offset.
    advance(500);
    EXPECT_EQ(scroll.offset(), stopped);
    ASSERT_EQ(resizeEnds.size(), 1);
}
