// The preview painters' geometry: where the create box, the outline, the dragged item, the
// resize outlines and the selection land, read from the rectangles they draw.
#include "engine_views_fixture.h"

#include "app/features/calendar/engine/interaction/interaction_geometry.h"
#include "app/features/calendar/engine/interaction/preview_painting.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

// Text without an offset is read as local time, so these are wall clock readings in the machine's
// zone. Text that does not parse gives an invalid QDateTime, not an error.
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Seven columns share the width, so the default 700 makes each 100 wide and keeps previewColumnGap
// at 0. The slots begin below the header: 09:00 lies at 9 × 40 + 60 = 420 before insets.
PreviewLayerInputs weekLayer(double width = 700)
{
    PreviewLayerInputs in;
    in.width = width;
    in.height = 600;
    in.view = CalendarView::week;
    in.dayCount = 7;
    in.headerHeight = 60;
    in.allDayHeight = 0;
    return in;
}

// firstDate is Monday 10 June 2024, so a date's column is its distance from that day: 11 June is
// column 1 and starts at x = 100. A slotSize of 40 is one hour.
CreatePreviewState createRecord(const char *start, const char *end, bool allDay, QPointF pointer)
{
    CreatePreviewState r;
    r.start = at(start);
    r.end = at(end);
    r.allDay = allDay;
    r.slotSize = 40;
    r.color = QColor(0xFF3F51B5);
    r.firstDate = QDate(2024, 6, 10);
    r.allDayHeight = 0;
    r.previewPosition.set(pointer);
    return r;
}

// Paints the create preview into an image and returns the boxes it placed, in order.
QList<QRectF> createBoxes(CreatePreviewState &record, const PreviewLayerInputs &in)
{
    // outRect holds a single rectangle, so the list has one entry or none. For a range over
    // several days that is the box of its last column.
    QList<QRectF> boxes;
    // Each placed box lands in outRect; painting box by box is the painter's own order, so
    // the boxes are found again by painting a copy of the record per box count.
    QImage image(int(in.width), int(in.height), QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its memory uninitialised and the painter draws over what is there, so the
    // image is cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TextLayoutCache texts(16);
    paintDragCreatePreview(painter, record, in, texts);
    // outRect is measured from the pointer. Adding previewPosition brings it back to layer
    // coordinates, and taking off timeLabelOffset makes column 0 start at x = 0. An unset position
    // counts as the origin.
    if (record.outRect)
        boxes.append(record.outRect->translated(record.previewPosition.value().value_or(QPointF())
                                                - QPointF(in.timeLabelOffset, 0)));
    return boxes;
}

} // namespace

TEST(PreviewPaintingTest, DayColumnsWiderThanAHundredLeaveAGap)
{
    // The limit itself gets no gap: 700 / 7 is exactly 100 and gives 0, while 707 / 7 = 101 gives
    // 10. The month stays at 0 even with columns of 101.
    EXPECT_EQ(previewColumnGap(CalendarView::week, 700.0 / 7), 0);
    EXPECT_EQ(previewColumnGap(CalendarView::week, 707.0 / 7), 10);
    EXPECT_EQ(previewColumnGap(CalendarView::month, 707.0 / 7), 0);
}

TEST(PreviewPaintingTest, CreateBoxesOfTimedRanges)
{
    struct Case {
        const char *name;
        const char *start;
        const char *end;
        double scroll;
        QRectF lastBox;
    };
    // Slots 40 high (a quarter is 10), header 60, columns 100 wide without a gap.
    const Case cases[] = {
        // Five minutes still draw a quarter hour: 10 high, less the 2.8 inset.
        {"short", "2024-06-11T09:00", "2024-06-11T09:05", 0, QRectF(QPointF(102, 60 + 360 + 1), QSizeF(96, 7.2))},
        // Scrolled past the start: the box starts at the slots' top and loses what is hidden.
        {"scrolled", "2024-06-11T09:00", "2024-06-11T11:00", 380,
         QRectF(QPointF(102, 61), QSizeF(96, 80 - 20 - 2.8))},
        // Three days: the last box runs from the slots' top to 10:00.
        {"three days", "2024-06-11T22:00", "2024-06-13T10:00", 0, QRectF(QPointF(302, 61), QSizeF(96, 400 - 2.8))},
    };
    // Traced for the scrolled case: 09:00 lies at 360 - 380 = -20, so 20 of the 80 pixels for two
    // hours are hidden. The box starts at 60 + 1 and is 80 - 20 - 2.8 = 57.2 high. In the three
    // day case 13 June is column 3, hence x = 302.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CreatePreviewState record = createRecord(c.start, c.end, false, QPointF(150, 300));
        PreviewLayerInputs in = weekLayer();
        in.scrollOffset = c.scroll;
        const QList<QRectF> boxes = createBoxes(record, in);
        // ASSERT ends the test on a mismatch, because boxes[0] would read past an empty list.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_NEAR(boxes[0].left(), c.lastBox.left(), 0.01);
        EXPECT_NEAR(boxes[0].top(), c.lastBox.top(), 0.01);
        EXPECT_NEAR(boxes[0].width(), c.lastBox.width(), 0.01);
        EXPECT_NEAR(boxes[0].height(), c.lastBox.height(), 0.01);
    }
}

TEST(PreviewPaintingTest, CreatePreviewWithoutAColourPaintsNothingAndKeepsItsRectangle)
{
    CreatePreviewState record = createRecord("2024-06-11T09:00", "2024-06-11T10:00", false, QPointF(150, 300));
    record.color.reset();
    // A value no layout here would produce. Starting from an unset outRect, the test could not
    // tell a rectangle left alone from one that was cleared.
    record.outRect = QRectF(1, 2, 3, 4);
    QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TextLayoutCache texts(16);
    paintDragCreatePreview(painter, record, weekLayer(), texts);
    painter.end();
    EXPECT_EQ(*record.outRect, QRectF(1, 2, 3, 4));
    EXPECT_EQ(image.pixelColor(150, 400).alpha(), 0);
}

// Counted from Sunday 26 May, 8 June is day 13, which is row 1, column 6, and 10 June is day 15,
// row 2, column 1. The range breaks after Saturday. The test reads pixels because outRect can hold
// just one of the two boxes.
TEST(PreviewPaintingTest, MonthCreateBoxesBreakAtWeekRows)
{
    // Sunday first: 2 June 2024 is a Sunday; Saturday 8 June to Monday 10 June.
    CreatePreviewState record;
    record.start = at("2024-06-08T00:00");
    record.end = at("2024-06-10T00:00");
    record.allDay = true;
    record.color = QColor(0xFF3F51B5);
    record.firstDate = QDate(2024, 5, 26);
    PreviewLayerInputs in;
    in.width = 700;
    in.height = 625;
    in.view = CalendarView::month;
    in.headerHeight = 25;
    in.monthItemsPerCell = 3;
    // The pointer in the row of the end (the third row, 9 June onwards).
    record.previewPosition.set(QPointF(150, 25 + 2.5 * 100));
    QImage image(700, 625, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    TextLayoutCache texts(16);
    paintDragCreatePreview(painter, record, in, texts);
    painter.end();
    // The first box is the Saturday column of the second row, the second the Sunday and
    // Monday of the third.
    const auto filled = [&](int x, int y) { return image.pixelColor(x, y).alpha() > 0; };
    // Row index, header and 33.5 give 159.5 here and 260.5 for the next row. Sampling 4 pixels
    // further down, at y = 163 and 264, lands inside the boxes instead of on their edges.
    const double rowTop2 = 1 * 101 + 25 + 33.5;
    const double rowTop3 = 2 * 101 + 25 + 33.5;
    EXPECT_TRUE(filled(650, int(rowTop2 + 4)));
    EXPECT_FALSE(filled(550, int(rowTop2 + 4)));
    EXPECT_TRUE(filled(50, int(rowTop3 + 4)));
    EXPECT_TRUE(filled(150, int(rowTop3 + 4)));
    EXPECT_FALSE(filled(250, int(rowTop3 + 4)));
}

TEST(PreviewPaintingTest, ExternalOutlineOfAnAllDayRangeSitsOverTheAllDayRow)
{
    ExternalDragState record;
    // The range is the single day 12 June, two days after firstDate and so column 2.
    record.start = record.end = at("2024-06-12T00:00");
    record.allDay = true;
    record.slotSize = 40;
    record.color = QColor(0xFFF44336);
    record.firstDate = QDate(2024, 6, 10);
    record.previewPosition.set(QPointF(300, 80));
    PreviewLayerInputs in = weekLayer();
    in.allDayHeight = 30;
    QImage image(700, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paintExternalDragOutline(painter, record, in);
    painter.end();
    ASSERT_TRUE(record.outRect);
    // Column 2, top = A + header + 1, 21 high, measured from the pointer.
    EXPECT_NEAR(record.outRect->left(), 202 - 300, 0.01);
    // In the layer the top is 30 + 60 + 1 = 91; the pointer at y = 80 leaves 11 as the stored
    // offset. The left edge goes the same way: 202 - 300 = -98.
    EXPECT_NEAR(record.outRect->top(), 91 - 80, 0.01);
    EXPECT_NEAR(record.outRect->height(), 21, 0.01);
}

namespace {

// The length of the preview is passed in apart from the item's own 90 minutes. Columns count from
// 11 June here, not from 10 June as in createRecord, so the item's day is column 0.
ItemDragState timedDrag(const char *dragTime, std::chrono::minutes preview)
{
    ItemDragState drag;
    CalendarItem item;
    item.exactStartTime = item.actualStartTime = item.startTime = at("2024-06-11T09:00");
    item.exactEndTime = item.actualEndTime = item.endTime = at("2024-06-11T10:30");
    item.subject = QStringLiteral("Review");
    item.color = QColor(0xFF3F51B5);
    PlacedItem placed;
    placed.item = item;
    placed.tile = TileRect{QRectF(0, 360, 100, 60), 2};
    drag.draggedItem = placed;
    drag.firstVisibleDate = QDate(2024, 6, 11);
    drag.intervalSize = 40;
    drag.dragTime = at(dragTime);
    // The item was grabbed exactly at its start, so the start of the preview is dragTime itself,
    // with no offset to take off.
    drag.pointerTime = at("2024-06-11T09:00");
    drag.previewDuration = preview;
    drag.duration = preview;
    drag.position.set(QPointF(10, 100));
    return drag;
}

} // namespace

TEST(PreviewPaintingTest, DraggedItemBoxesFollowTheDragTime)
{
    PreviewLayerInputs day = weekLayer(700);
    day.view = CalendarView::day;
    day.dayCount = 1;
    // 10:07 rounds to the 10:00 quarter; 90 minutes at 40 a slot is 60 high, less 2.8.
    const ItemDragState drag = timedDrag("2024-06-11T10:07", std::chrono::minutes(90));
    const QList<QRectF> boxes = draggedItemBoxes(drag, day);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NEAR(boxes[0].top(), 60 + 400 + 1, 0.01);
    EXPECT_NEAR(boxes[0].height(), 57.2, 0.01);
    // Past midnight: one box to the bottom of the day, one from the top of the next column.
    PreviewLayerInputs week = weekLayer(700);
    // 23:00 plus 120 minutes ends at 01:00 on 12 June, so one hour stays in column 0 and one goes
    // to column 1. An hour is 40 high, which gives the second box 37.2 after the inset.
    const ItemDragState late = timedDrag("2024-06-11T23:00", std::chrono::minutes(120));
    const QList<QRectF> split = draggedItemBoxes(late, week);
    ASSERT_EQ(split.size(), 2);
    EXPECT_NEAR(split[0].left(), 2, 0.01);
    EXPECT_NEAR(split[1].left(), 102, 0.01);
    EXPECT_NEAR(split[1].top(), 61, 0.01);
    EXPECT_NEAR(split[1].height(), 40 - 2.8, 0.01);
    // Nothing without a dragged item.
    ItemDragState none;
    EXPECT_TRUE(draggedItemBoxes(none, week).isEmpty());
}

// The grab time equals the item's start, so dragging from 4 to 9 June moves it five days, to 9 to
// 11 June. Counted from 27 May, 9 June is day 13, the last column of row 1. Monday and Tuesday are
// left for row 2, which makes one box of one column and one of two.
TEST(PreviewPaintingTest, AMonthItemDraggedToTheEndOfARowContinuesInTheNext)
{
    ItemDragState drag;
    CalendarItem item;
    item.exactStartTime = item.actualStartTime = at("2024-06-04T00:00");
    item.exactEndTime = item.actualEndTime = at("2024-06-06T00:00");
    item.isAllDay = true;
    PlacedItem placed;
    placed.item = item;
    placed.tile = TileRect{QRectF(200, 40, 300, 20), 2};
    drag.draggedItem = placed;
    // Monday first: 27 May 2024 is a Monday.
    drag.firstVisibleDate = QDate(2024, 5, 27);
    drag.pointerTime = at("2024-06-04T00:00");
    drag.dragTime = at("2024-06-09T00:00"); // Sunday, the last column
    drag.position.set(QPointF(650, 25 + 1.5 * 100));
    PreviewLayerInputs in;
    in.width = 700;
    in.height = 625;
    in.view = CalendarView::month;
    in.headerHeight = 25;
    const QList<QRectF> boxes = draggedItemBoxes(drag, in);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_NEAR(boxes[0].width(), 100 - 4, 0.01);
    EXPECT_NEAR(boxes[1].left(), 2, 0.01);
    EXPECT_NEAR(boxes[1].width(), 200 - 4, 0.01);
}

namespace {

// The tile is the item's place before the resize, without header or all-day row: 13:00 comes in as
// y = 13 × 40 = 520. The dragged time and the pointer are left for the tests to set.
ResizeDetails resizeOf(const char *start, const char *end, QRectF tile, bool allDay = false)
{
    ResizeDetails details;
    CalendarItem item;
    item.startTime = item.actualStartTime = item.exactStartTime = at(start);
    item.endTime = item.actualEndTime = item.exactEndTime = at(end);
    item.isAllDay = allDay;
    item.color = QColor(0xFF3F51B5);
    PlacedItem placed;
    placed.item = item;
    placed.tile = TileRect{tile, 2};
    details.placedItem = placed;
    details.firstVisibleDate = QDate(2024, 6, 10);
    return details;
}

// The cursor name tells which edge is dragged: resizeDown the bottom, resizeUp the top,
// resizeRight the end. Header and all-day row put the start of the slots at y = 60 + 30 = 90.
ResizePreviewInputs resizeInputs(CalendarView view, const char *cursor)
{
    ResizePreviewInputs in;
    in.width = 700;
    in.height = 600;
    in.view = view;
    in.cursorKind = QString::fromLatin1(cursor);
    in.allDayHeight = 30;
    in.headerHeight = 60;
    in.slotSize = 40;
    in.timeLabelWidth = 50;
    in.dayCount = 7;
    return in;
}

} // namespace

TEST(PreviewPaintingTest, ResizeOutlinesStopAtTheDraggedTimeAndThePageEdges)
{
    {
        SCOPED_TRACE("bottom edge to 14:10");
        ResizeDetails d = resizeOf("2024-06-11T13:00", "2024-06-11T14:00", QRectF(100, 520, 100, 40));
        // 14:10 is 850 minutes, nearest to 57 quarters (855 minutes), so the edge is placed as if
        // at 14:15.
        d.resizingTime = at("2024-06-11T14:10");
        d.position.set(QPointF(100, 600));
        const QList<QRectF> outlines = resizePreviewOutlines(d, resizeInputs(CalendarView::week, "resizeDown"));
        ASSERT_EQ(outlines.size(), 1);
        // 14:10 lies at 10 × 57 + 90 = 660, below this 600-high page: the outline stops 2 above.
        EXPECT_NEAR(outlines[0].bottom(), 598, 0.01);
    }
    {
        SCOPED_TRACE("bottom edge below the page");
        ResizeDetails d = resizeOf("2024-06-11T09:00", "2024-06-11T10:00", QRectF(100, 360, 100, 40));
        // 23:00 would lie at 23 × 40 + 90 = 1010, far below the page, so the edge is held at 600 -
        // 2.
        d.resizingTime = at("2024-06-11T23:00");
        d.position.set(QPointF(100, 700));
        const QList<QRectF> outlines = resizePreviewOutlines(d, resizeInputs(CalendarView::week, "resizeDown"));
        ASSERT_FALSE(outlines.isEmpty());
        EXPECT_NEAR(outlines[0].bottom(), 598, 0.01);
    }
    {
        SCOPED_TRACE("top edge above the slots");
        ResizeDetails d = resizeOf("2024-06-11T01:00", "2024-06-11T02:00", QRectF(100, 40, 100, 40));
        d.resizingTime = at("2024-06-11T00:00");
        d.position.set(QPointF(100, 10));
        ResizePreviewInputs in = resizeInputs(CalendarView::week, "resizeUp");
        // With this scroll midnight lies at 90 - 100 = -10, above the slots. The top is held just
        // under the slots' upper edge, so the outline stays off the all-day row and the header.
        in.scrollOffset = 100;
        const QList<QRectF> outlines = resizePreviewOutlines(d, in);
        ASSERT_FALSE(outlines.isEmpty());
        EXPECT_NEAR(outlines[0].top(), 60 + 30 + 1, 0.01);
    }
}

TEST(PreviewPaintingTest, ResizeOutlineOfA14To10Slot)
{
    // The Part's example: slots of 40, A = 30, H = 60, unscrolled, the page tall enough.
    ResizeDetails d = resizeOf("2024-06-11T13:00", "2024-06-11T14:00", QRectF(100, 520, 100, 40));
    d.resizingTime = at("2024-06-11T14:10");
    d.position.set(QPointF(100, 650));
    ResizePreviewInputs in = resizeInputs(CalendarView::week, "resizeDown");
    in.height = 1100;
    const QList<QRectF> outlines = resizePreviewOutlines(d, in);
    ASSERT_EQ(outlines.size(), 1);
    EXPECT_NEAR(outlines[0].bottom(), 658, 0.01);
}

TEST(PreviewPaintingTest, HorizontalResizeOutlines)
{
    {
        SCOPED_TRACE("all-day right edge over its own first column keeps that column");
        // The tile covers columns 1 and 2, and the pointer at x = 130 is back inside column 1. The
        // outline shrinks to that column instead of vanishing or turning round, with 2 taken off
        // at the left and 3 at the right.
        ResizeDetails d = resizeOf("2024-06-11T00:00", "2024-06-12T00:00", QRectF(100, 0, 200, 20), true);
        d.allDay = true;
        d.position.set(QPointF(130, 60));
        const QList<QRectF> outlines = resizePreviewOutlines(d, resizeInputs(CalendarView::week, "resizeRight"));
        ASSERT_EQ(outlines.size(), 1);
        EXPECT_NEAR(outlines[0].left(), 102, 0.01);
        EXPECT_NEAR(outlines[0].right(), 197, 0.01);
    }
    {
        SCOPED_TRACE("month: Wednesday to Thursday, end dragged to Friday");
        ResizeDetails d = resizeOf("2024-06-12T00:00", "2024-06-13T00:00", QRectF(200, 120, 200, 20), true);
        // With weeks starting on Monday, Friday is column 4, so the outline grows from columns 2
        // and 3 to 2 through 4 and ends at 5 × 100 = 500. These month edges carry no inset, unlike
        // the week's 102 and 197.
        d.resizingTime = at("2024-06-14T00:00");
        d.firstVisibleDate = QDate(2024, 5, 27);
        d.position.set(QPointF(450, 150));
        ResizePreviewInputs in = resizeInputs(CalendarView::month, "resizeRight");
        in.headerHeight = 25;
        const QList<QRectF> outlines = resizePreviewOutlines(d, in);
        ASSERT_EQ(outlines.size(), 1);
        EXPECT_NEAR(outlines[0].left(), 200, 0.01);
        EXPECT_NEAR(outlines[0].right(), 500, 0.01);
    }
}

TEST(PreviewPaintingTest, ResizeTimeLabels)
{
    TextLayoutCache texts(8);
    ResizeDetails d = resizeOf("2024-06-11T13:00", "2024-06-11T14:00", QRectF(100, 520, 100, 40));
    d.resizingTime = at("2024-06-11T14:15");
    d.position.set(QPointF(100, 300));
    ResizePreviewInputs in = resizeInputs(CalendarView::week, "resizeDown");
    const std::optional<ResizeTimeLabel> label = resizeTimeLabel(d, in, texts);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, QStringLiteral("2:15 PM"));
    // The label follows the pointer, not the time: 14:15 would lie at 570 + 90 = 660, yet the
    // label sits at y = 300.
    EXPECT_EQ(label->topLeft.y(), 300);
    // The screens pass an empty format: an empty label.
    in.dragDropSettings.indicatorTimeFormat = QString();
    EXPECT_EQ(resizeTimeLabel(d, in, texts)->text, QString());
    for (CalendarView view : {CalendarView::month, CalendarView::timelineMonth})
        EXPECT_FALSE(resizeTimeLabel(d, resizeInputs(view, "resizeRight"), texts));
    // Above the slots there is no label.
    d.position.set(QPointF(100, 70));
    // The slots begin at y = 90, so a pointer at 70 is over the all-day row.
    EXPECT_FALSE(resizeTimeLabel(d, resizeInputs(CalendarView::week, "resizeDown"), texts));
}

namespace {

// A height of 960 is 24 × 40 and no header is set, so y is hour × 40. The limits span the years 1
// to 9999, which keeps them out of play until a test narrows them.
SelectionPainterInputs weekSelection()
{
    SelectionPainterInputs in;
    in.view = CalendarView::week;
    for (int i = 0; i < 7; ++i)
        in.visibleDates.append(QDateTime(QDate(2024, 6, 10).addDays(i), QTime(0, 0)));
    in.minDate = at("0001-01-01T00:00");
    in.maxDate = at("9999-12-31T00:00");
    in.slotExtent = 40;
    in.width = 700;
    in.height = 960;
    return in;
}

} // namespace

TEST(PreviewPaintingTest, SelectionBoxesRoundToTheQuarterHour)
{
    struct Case {
        const char *selected;
        int minutes;
        QRectF expected;
    };
    // One minute tips the rounding: 10:07 goes back to 10:00 at y = 400, 10:08 on to 10:15 at 410.
    // The length counts from the rounded start, so both are 40 high. A length of 20 minutes is
    // raised to 30, which is 20 high.
    const Case cases[] = {
        {"2024-06-11T10:07", 60, QRectF(QPointF(100, 400), QPointF(200, 440))},
        {"2024-06-11T10:08", 60, QRectF(QPointF(100, 410), QPointF(200, 450))},
        // At least half an hour high.
        {"2024-06-11T10:00", 20, QRectF(QPointF(100, 400), QPointF(200, 420))},
        {"2024-06-11T10:00", 90, QRectF(QPointF(100, 400), QPointF(200, 460))},
        // First and last columns move in by half a pixel at the page's edges.
        {"2024-06-10T10:00", 60, QRectF(QPointF(0.5, 400), QPointF(100, 440))},
        {"2024-06-16T10:00", 60, QRectF(QPointF(600, 400), QPointF(699.5, 440))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        SelectionPainterInputs in = weekSelection();
        in.selectionMinutes = c.minutes;
        std::optional<QDateTime> selected = at(c.selected);
        const std::optional<QRectF> cell = selectionCellRect(in, selected);
        ASSERT_TRUE(cell);
        EXPECT_EQ(*cell, c.expected);
    }
    EXPECT_EQ(roundToQuarterHour(at("2024-06-11T10:07")), at("2024-06-11T10:00"));
    EXPECT_EQ(roundToQuarterHour(at("2024-06-11T10:08")), at("2024-06-11T10:15"));
}

TEST(PreviewPaintingTest, SelectionOutsideTheLimitsIsNotDrawnButASelectedItemIs)
{
    SelectionPainterInputs in = weekSelection();
    in.minDate = at("2024-06-12T00:00");
    std::optional<QDateTime> selected = at("2024-06-11T10:00");
    EXPECT_FALSE(selectionCellRect(in, selected));
    QImage image(700, 960, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    in.decorationBorder = Qt::red;
    // The selected time is still before minDate, so the mark can come only from the rectangle
    // passed last, the selected item's. The limits hold back the empty cell, not an item.
    paintSelection(painter, in, selected, QRectF(10, 10, 50, 50));
    painter.end();
    EXPECT_GT(image.pixelColor(11, 30).alpha(), 0);
    // The month marks leading and trailing days of the grid too.
    SelectionPainterInputs month = weekSelection();
    month.view = CalendarView::month;
    month.visibleDates.clear();
    // Six weeks from Monday 27 May hold all of June with days of May before it and of July after
    // it.
    for (int i = 0; i < 42; ++i)
        month.visibleDates.append(QDateTime(QDate(2024, 5, 27).addDays(i), QTime(0, 0)));
    month.height = 600;
    std::optional<QDateTime> leading = at("2024-05-28T00:00");
    EXPECT_TRUE(selectionCellRect(month, leading));
}

TEST(PreviewPaintingTest, DropLimitsAndTheTimeAlongTheAxis)
{
    const QDateTime min = at("2024-06-10T00:00");
    const QDateTime max = at("2024-06-30T00:00");
    EXPECT_FALSE(isDropRestricted(at("2024-06-12T09:00"), at("2024-06-12T10:00"), false, min, max, 60));
    // max is midnight at the start of 30 June. A timed drop at 09:00 that day is past it and
    // refused, while an all-day drop is judged by its date and still fits.
    EXPECT_TRUE(isDropRestricted(at("2024-06-30T09:00"), at("2024-06-30T10:00"), false, min, max, 60));
    EXPECT_FALSE(isDropRestricted(at("2024-06-30T09:00"), at("2024-06-30T10:00"), true, min, max, 60));
    EXPECT_TRUE(isDropRestricted(at("2024-07-01T00:00"), at("2024-07-01T00:00"), true, min, max, 60));
    // 70 pixels of 40-pixel hours is 1:45; the date itself above the axis.
    EXPECT_EQ(timeAtAxisPosition(QDate(2024, 6, 11), nullptr, false, 70, 40, 60), at("2024-06-11T01:45"));
    // A position above the axis is held at midnight, so it cannot reach into the day before.
    EXPECT_EQ(timeAtAxisPosition(QDate(2024, 6, 11), nullptr, false, -1, 40, 60), at("2024-06-11T00:00"));
    // Across the spring change a reading in the gap moves on; 03:00 stays 03:00.
    EXPECT_EQ(timeAtAxisPosition(QDate(2024, 3, 31), nullptr, false, 120, 40, 60), at("2024-03-31T03:00"));
}
