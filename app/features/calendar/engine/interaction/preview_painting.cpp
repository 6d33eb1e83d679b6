/*
 * Computes and draws the calendar's interaction previews: the box of an item being created, the
 * outline of one dragged in, the item being dragged, the outline of a resize, and the selection.
 * Records say which times and pointer position apply, the input structs supply the page's
 * measures, and helper functions turn both into rectangles before anything is drawn. The rectangle
 * functions for dragging, resizing and the selected cell can also be called without a painter. The
 * painting is not free of side effects: create and external previews store their box in the
 * record, and the selection may round the date passed to it.
 */
#include "app/features/calendar/engine/interaction/preview_painting.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/interaction/interaction_geometry.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

// Height of an all-day preview, whatever its duration; the create text is centred within it.
constexpr double kAllDayBoxHeight = 21;
constexpr QChar kTaskGlyph = QChar(0x25A2);

// Create and external previews ignore the transparency of the record's colour, so the pages do not
// show through them.
QColor opaque(QColor c)
{
    c.setAlpha(255);
    return c;
}

// Multiplies the colour's own alpha instead of replacing it: a colour at 0.5 faded by 0.5 ends at
// 0.25. Opacities outside 0 to 1 are clamped.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * c.alphaF()));
    return c;
}

// Qt numbers Monday 1 to Sunday 7, and the remainder by 7 turns Sunday into 0; firstWeekday uses
// the same scale. Adding 7 before the last remainder keeps the result from going negative: a
// Sunday in a week that starts on Monday gives -1, then 6, the last column.
int monthColumnOf(QDate d, int firstWeekday) { return ((d.dayOfWeek() % 7 - firstWeekday) % 7 + 7) % 7; }

// Week rows counted from 1 January of `year`; only differences are used.
qint64 weekIndexOf(QDate d, int year, int firstWeekday)
{
    // Callers pass one year for both dates they compare, so a span across New Year goes on
    // counting upwards instead of starting again at row 0.
    const QDate jan1(year, 1, 1);
    // Adds the columns before 1 January in its week. In 2024 that day is a Monday, so with weeks
    // from Sunday 6 January gives 5 + 1 = 6, row 0, and 7 January gives 7, row 1.
    const qint64 v = jan1.daysTo(d) + jan1.dayOfWeek() % 7 - firstWeekday;
    return qint64(std::trunc(double(v) / 7.0));
}

double scaledLineHeight(const ui::TextStyle &style, double textScale) { return style.linePx() * textScale; }

ui::TextStyle white(ui::TextStyle style)
{
    style.color = QColor(0xFF, 0xFF, 0xFF);
    return style;
}

// Lays the text out through the cache and draws it. Empty text or a line limit below one draws
// nothing, and a negative width, possible in very narrow columns, is taken as zero.
void drawText(QPainter &painter, TextLayoutCache &texts, const QString &text, const ui::TextStyle &style,
              double width, int maxLines, bool rightToLeft, const QPointF &topLeft, double textScale)
{
    if (text.isEmpty() || maxLines < 1)
        return;
    TextRequest request;
    request.text = text;
    request.style = style;
    request.maxWidth = std::max(0.0, width);
    request.maxLines = maxLines;
    request.textScale = textScale;
    request.alignment = rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    texts.get(request)->draw(painter, topLeft);
}

// The time, a small gap and the title, in at most `maxLines` lines of the title's style.
void drawTimeAndTitle(QPainter &painter, TextLayoutCache &texts, const QString &time, const ui::TextStyle &timeStyle,
                      const QString &title, const ui::TextStyle &titleStyle, double width, int maxLines,
                      bool rightToLeft, const QPointF &topLeft, double textScale)
{
    // The time takes one line and the title the rest: with a limit of 3 the title may use 2. The
    // title keeps at least one line even if the limit is 1.
    drawText(painter, texts, time, timeStyle, width, 1, rightToLeft, topLeft, textScale);
    const double below = scaledLineHeight(timeStyle, textScale) + 2;
    drawText(painter, texts, title, titleStyle, width, std::max(1, maxLines - 1), rightToLeft,
             topLeft + QPointF(0, below), textScale);
}

// How many lines a box may show. From two full lines on, one more is allowed: with lines of 20, a
// height of 50 gives 2 + 1 = 3, while 30 and 10 both give 1. A line height that is not positive
// also gives 1, which avoids the division.
int linesFor(double height, double lineHeight)
{
    if (!(lineHeight > 0))
        return 1;
    const int k = int(std::floor(height / lineHeight));
    return k > 1 ? k + 1 : std::max(1, k);
}

QString shortTime(const QDateTime &t) { return formatShortTime(t); }

void fillRounded(QPainter &painter, const QRectF &r, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(r, 2, 2);
    painter.fillPath(path, color);
}

// Restores pen and brush afterwards, since callers go on drawing fills and text with the same
// painter.
void strokeRounded(QPainter &painter, const QRectF &r, const QColor &color, double width, double radius)
{
    painter.save();
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, radius, radius);
    painter.restore();
}

// One rectangle of a preview; a span over several days or weeks needs several. The rectangle is
// what gets painted, already inset, while x and top are the raw corner from which text is placed.
// The month boxes leave height at 0 and fill columns instead.
struct PreviewBox {
    QRectF rect;
    double x = 0;
    double top = 0;
    double height = 0;
    int columns = 1;
};

// The boxes of a create or external record, in layer coordinates.
QList<PreviewBox> previewBoxes(const DragPreviewState &r, const PreviewLayerInputs &in, bool create)
{
    QList<PreviewBox> boxes;
    if (!r.start || !r.end)
        return boxes;
    const int dayCount = dayColumnCount(in.view, in.dayCount);
    // Width of one day column after the label column is taken off. The offset only narrows the
    // columns here; x values start at 0 without it.
    const double E = (in.width - in.timeLabelOffset) / dayCount;
    const double G = previewColumnGap(in.view, E);
    const QDate first = r.firstDate;
    // A drag may run backwards, with the end before the start. S and L are the earlier and the
    // later of the two, and the layout below goes from S to L.
    const QDateTime S = *r.start < *r.end ? *r.start : *r.end;
    const QDateTime L = *r.start < *r.end ? *r.end : *r.start;
    const std::optional<QPointF> &pointer = r.previewPosition.value();
    if (in.view == CalendarView::month) {
        // The month has no scroll position to place rows by; they are found from the pointer and
        // the first visible date, so without these there is nothing to lay out.
        if (!pointer || !first.isValid())
            return boxes;
        const int firstWeekday = first.dayOfWeek() % 7;
        const int year = S.date().year();
        const qint64 rows = weekIndexOf(L.date(), year, firstWeekday) - weekIndexOf(S.date(), year, firstWeekday);
        const double cellRowHeight = std::trunc((in.height - in.headerHeight) / 6);
        if (!(cellRowHeight > 0))
            return boxes;
        const qint64 pointerRow = qint64(std::trunc((pointer->y() - in.headerHeight) / cellRowHeight));
        // Counts the rows from the earlier date down to the record's end, the date taken to lie
        // under the pointer. Dragging down from row 1 to row 3 gives 2, and dragging up from row 3
        // to row 1 gives 0; with pointer rows 3 and 1 both cases start at screen row 1 and cover
        // rows 1 to 3.
        const qint64 endRow = weekIndexOf(r.end->date(), year, firstWeekday) - weekIndexOf(S.date(), year, firstWeekday);
        const int perCell = std::max(1, in.monthItemsPerCell);
        for (qint64 j = 0; j <= rows; ++j) {
            PreviewBox box;
            const qint64 screenRow = pointerRow - endRow + j;
            if (in.rightToLeft)
                box.x = std::trunc(pointer->x() / E) * E;
            else
                box.x = j == 0 ? monthColumnOf(S.date(), firstWeekday) * E : 0;
            // A span within one row counts its days inclusively. Otherwise the first row runs to
            // the week's end and the last one from its beginning: from column 3 to column 2 of the
            // next row gives 4 and 3 columns, seven days together.
            if (rows == 0)
                box.columns = int(S.date().daysTo(L.date())) + 1;
            else if (j == 0)
                box.columns = 7 - monthColumnOf(S.date(), firstWeekday);
            else if (j == rows)
                box.columns = monthColumnOf(L.date(), firstWeekday) + 1;
            else
                box.columns = 7;
            const double left = box.x + 2;
            box.top = screenRow * (cellRowHeight + 1) + in.headerHeight + 33.5;
            const double span = box.columns * E - 4;
            // What remains of a row's height after 33 is shared among the items a cell can show.
            // For a height of 636 and two items, (106 - 33) / 2 - 6 makes the box 30.5 high.
            const double bottom = box.top + (in.height / 6 - 33) / perCell - 6;
            box.rect = in.rightToLeft ? QRectF(QPointF(left - span, box.top), QPointF(left, bottom))
                                      : QRectF(QPointF(left, box.top), QPointF(left + span, bottom));
            boxes.append(box);
        }
        return boxes;
    }
    // Timed offsets are multiples of the slot size, so nothing is placed before it is known. The
    // check comes before the all-day case, which therefore waits for it too.
    if (!r.slotSize)
        return boxes;
    // A create record may carry its own all-day height, which then counts instead of the page's
    // present one. External records use the page's.
    const double a = create && r.allDayHeight ? *r.allDayHeight : in.allDayHeight;
    const auto columnX = [&](int column) {
        // The page mirrors its day columns right to left; so does the preview.
        return (in.rightToLeft && isDayLikeView(in.view) ? dayCount - 1 - column : column) * E;
    };
    if (r.allDay.value_or(false)) {
        PreviewBox box;
        const int column = daysBetween(QDateTime(first, QTime(0, 0)), S);
        // Both ends count, so an item that starts and ends on the same day is one day wide.
        const int days = daysBetween(S, L) + 1;
        box.columns = days;
        // Mirrored, the last day is the leftmost, so the box starts there. Three days from column
        // 1 of seven begin at mirrored column 3 and cover columns 3 to 5.
        box.x = in.rightToLeft && isDayLikeView(in.view) ? columnX(column + days - 1) : columnX(column);
        box.top = (create ? a : in.allDayHeight) + in.headerHeight + 1;
        box.height = kAllDayBoxHeight;
        box.rect = QRectF(box.x + 2, box.top, E * days - G - 4, kAllDayBoxHeight);
        boxes.append(box);
        return boxes;
    }
    // Height of a quarter hour; the slot size stands for a whole hour here. With 60 per slot, 9:30
    // lies (36 + 2) * 15 = 570 below the start of the day.
    const double Q = *r.slotSize / 4;
    const auto offsetOf = [Q](const QDateTime &t) { return (t.time().hour() * 4 + t.time().minute() / 15.0) * Q; };
    const double scroll = in.scrollOffset;
    // Number of midnights crossed. The loop draws one box more than that, one for each day
    // touched.
    const int n = std::abs(daysBetween(*r.start, *r.end));
    const int startColumn = daysBetween(QDateTime(first, QTime(0, 0)), S);
    const double slotsTop = in.headerHeight + a;
    for (int j = 0; j <= n; ++j) {
        PreviewBox box;
        box.x = columnX(j + startColumn);
        // Within one day the box keeps its real top unless that has scrolled above the slots; then
        // the top is held at their edge and the hidden part comes off the height. For 8:00 to
        // 10:00 at 60 per hour with a scroll of 540, 60 is hidden and 60 of 120 remain.
        if (n == 0) {
            const double natural = slotsTop + offsetOf(S) - scroll;
            box.top = std::max(slotsTop, natural);
            const double minutes = double(wallDifference(S, L).count()) / 60000.0;
            box.height = minutes / 15 * Q;
            if (natural < slotsTop)
                box.height -= scroll - offsetOf(S);
        } else if (j == 0) {
            // Over several days the first box runs to the bottom of the view, the last from the
            // top of the slots to the end time, and those between fill the height.
            box.top = slotsTop + offsetOf(S) - scroll;
            box.height = in.height - box.top;
        } else if (j == n) {
            box.top = slotsTop;
            box.height = offsetOf(L) - scroll;
        } else {
            box.top = slotsTop;
            box.height = in.height - a - in.headerHeight;
        }
        // Keeps at least a quarter hour of height, so a drag that has only just begun, or a box
        // whose visible part has shrunk away, can still be seen.
        box.height = std::max(box.height, Q);
        const double left = box.x + 2;
        box.rect = QRectF(QPointF(left, box.top + 1),
                          QPointF(left + E - G - 4, box.top + 1 + std::max(0.0, box.height - 2.8)));
        boxes.append(box);
    }
    return boxes;
}

// Stores the box relative to the pointer, so whoever reads it can follow the pointer without
// knowing the layout: left edge 100, offset 50 and pointer at 120 give 30. A record without a
// pointer position is measured from the origin. It is called for each box in turn, so a preview of
// several boxes keeps the last one.
void storeOutRect(DragPreviewState &r, const QRectF &box, double offset)
{
    const QPointF pointer = r.previewPosition.value().value_or(QPointF());
    r.outRect = QRectF(QPointF(box.left() + offset - pointer.x(), box.top() - pointer.y()),
                       QPointF(box.right() + offset - pointer.x(), box.bottom() - pointer.y()));
}

QString newItemTitle(const CreatePreviewState &r)
{
    // An empty title is treated like a missing one, so the preview does not lose its text when the
    // title is cleared.
    if (r.title && !r.title->isEmpty())
        return *r.title;
    return r.isTask ? QStringLiteral("New Task") : QStringLiteral("New Event");
}

} // namespace

// Wide day columns leave 10 free at the right of the preview. A column of exactly 100 or less gets
// no gap, nor does the month.
double previewColumnGap(CalendarView view, double columnWidth)
{
    return view != CalendarView::month && columnWidth > 100 ? 10 : 0;
}

// Fills each box of the new item and writes its text. A record without times or colour has nothing
// to show yet. The boxes are stored in the record on the way, so calling this with a throwaway
// painter refreshes them as well.
void paintDragCreatePreview(QPainter &painter, CreatePreviewState &record, const PreviewLayerInputs &in,
                            TextLayoutCache &texts)
{
    if (!record.start || !record.end || !record.color)
        return;
    const QList<PreviewBox> boxes = previewBoxes(record, in, true);
    if (boxes.isEmpty())
        return;
    const QColor color = opaque(*record.color);
    const ui::TextStyle titleStyle = white(ui::bodyMediumTextStyle());
    const double lineHeight = scaledLineHeight(titleStyle, in.textScale);
    const int dayCount = dayColumnCount(in.view, in.dayCount);
    const double E = (in.width - in.timeLabelOffset) / dayCount;
    const double G = previewColumnGap(in.view, E);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PreviewBox &box : boxes) {
        fillRounded(painter, box.rect, color);
        storeOutRect(record, box.rect, in.timeLabelOffset);
        const double textX = in.rightToLeft ? box.x : box.x + 7;
        if (in.view == CalendarView::month) {
            const QString title = record.title && !record.title->isEmpty() ? *record.title : QStringLiteral("New Event");
            drawText(painter, texts, title, titleStyle, box.columns * E - 15, 1, in.rightToLeft,
                     QPointF(textX, box.top + 1), in.textScale);
            continue;
        }
        const QString glyph = record.isTask ? QString(kTaskGlyph) + QStringLiteral("  ") : QString();
        if (record.allDay.value_or(false)) {
            const double a = record.allDayHeight ? *record.allDayHeight : in.allDayHeight;
            // Centres the line in the all-day box: with a line height of 17, the text starts (21 -
            // 17) / 2 = 2 below the top of the area.
            const double y = a + in.headerHeight + (kAllDayBoxHeight - lineHeight) / 2;
            drawText(painter, texts, glyph + newItemTitle(record), titleStyle, box.rect.width() - 7, 1,
                     in.rightToLeft, QPointF(textX, y), in.textScale);
            continue;
        }
        // A box no taller than one line stays an empty coloured block.
        if (!(box.height > lineHeight))
            continue;
        const QDateTime S = std::min(*record.start, *record.end);
        QDateTime L = std::max(*record.start, *record.end);
        const QDateTime shortest = addWall(S, std::chrono::minutes(15));
        // The label names at least a quarter hour: a drag from 9:00 to 9:05 reads as 9:00 to 9:15.
        // Only the text is affected; the record keeps its times.
        if (L < shortest)
            L = shortest;
        const QString time = shortTime(S) + QStringLiteral(" - ") + shortTime(L);
        const ui::TextStyle timeStyle = white(ui::applyAppFont(ui::labelSmallTextStyle()));
        drawTimeAndTitle(painter, texts, time, timeStyle, glyph + newItemTitle(record), titleStyle, E - G - 11,
                         linesFor(box.height - 2.8, lineHeight), in.rightToLeft, QPointF(textX, box.top + 2),
                         in.textScale);
    }
    painter.restore();
}

// Uses the same box layout as the create preview, but draws outlines without fill or text. Each
// box is stored in the record as it is drawn.
void paintExternalDragOutline(QPainter &painter, ExternalDragState &record, const PreviewLayerInputs &in)
{
    if (!record.start || !record.end || !record.color)
        return;
    const QList<PreviewBox> boxes = previewBoxes(record, in, false);
    const QColor color = opaque(*record.color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PreviewBox &box : boxes) {
        strokeRounded(painter, box.rect, color, 1, 2);
        storeOutRect(record, box.rect, in.timeLabelOffset);
    }
    painter.restore();
}

namespace {

// One piece of the dragged item. The flag first is false for pieces on later days or week rows,
// which follow stricter rules for text.
struct DraggedBox {
    QRectF rect;
    double x = 0;
    double top = 0;
    double height = 0;
    double textWidth = 0;
    bool first = true;
};

// Lays out the dragged item in one of two ways: the month in week rows around the pointer, the
// other views in day columns placed by the drag time. There are no boxes without an item, its tile
// and a position.
QList<DraggedBox> draggedBoxes(const ItemDragState &r, const PreviewLayerInputs &in)
{
    QList<DraggedBox> boxes;
    if (!r.draggedItem || !r.draggedItem->item || !r.draggedItem->tile || !r.position.value())
        return boxes;
    const CalendarItem &item = *r.draggedItem->item;
    const QRectF tile = r.draggedItem->tile->rect;
    const QPointF position = *r.position.value();
    const QDate first = r.firstVisibleDate;
    if (in.view == CalendarView::month) {
        const double E = in.width / 7;
        const int firstWeekday = first.dayOfWeek() % 7;
        // Moves the item by the distance from pointerTime to dragTime and keeps its length. An
        // item from the 4th to the 6th with pointerTime on the 5th and dragTime on the 8th is
        // shown from the 7th to the 9th.
        const QDateTime start = addWall(item.exactStartTime, wallDifference(r.pointerTime, r.dragTime));
        const QDateTime end = addWall(start, wallDifference(item.exactStartTime, item.exactEndTime));
        const int year = item.exactStartTime.date().year();
        const qint64 rows = weekIndexOf(end.date(), year, firstWeekday) - weekIndexOf(start.date(), year, firstWeekday);
        const double cellRowHeight = std::trunc((in.height - in.headerHeight) / 6);
        if (!(cellRowHeight > 0))
            return boxes;
        const qint64 pointerRow = qint64(std::trunc((position.y() - in.headerHeight) / cellRowHeight));
        // The pointer's row holds dragTime, but the item may start in an earlier week. The shift
        // is then negative and puts the first box that many rows above the pointer.
        const qint64 shift =
            weekIndexOf(start.date(), year, firstWeekday) - weekIndexOf(r.dragTime.date(), year, firstWeekday);
        for (qint64 j = 0; j <= rows; ++j) {
            DraggedBox box;
            box.first = j == 0;
            const qint64 screenRow = pointerRow + shift + j;
            box.x = in.rightToLeft ? std::trunc(position.x() / E) * E - tile.width()
                                   : (j == 0 ? monthColumnOf(start.date(), firstWeekday) * E : 0);
            int columns = 7;
            if (rows == 0)
                columns = int(item.exactStartTime.date().daysTo(item.exactEndTime.date())) + 1;
            else if (j == 0)
                columns = 7 - monthColumnOf(start.date(), firstWeekday);
            else if (j == rows)
                columns = monthColumnOf(end.date(), firstWeekday) + 1;
            const double left = box.x + 2;
            box.top = screenRow * (cellRowHeight + 1) + in.headerHeight + 33.5;
            const double span = columns * E - 4;
            // Each row is as high as the grabbed tile, so the preview matches the tile even though
            // the row's position is recomputed.
            const double bottom = box.top + tile.height() - 2;
            box.rect = in.rightToLeft ? QRectF(QPointF(left - span, box.top), QPointF(left, bottom))
                                      : QRectF(QPointF(left, box.top), QPointF(left + span, bottom));
            box.height = tile.height();
            box.textWidth = tile.width() - 7;
            boxes.append(box);
        }
        return boxes;
    }
    const int dayCount = dayColumnCount(in.view, in.dayCount);
    const double E = in.width / dayCount;
    const double G = previewColumnGap(in.view, E);
    const double a = r.allDayHeight;
    const QDateTime newStart = r.dragTime;
    // The end follows from the preview duration and not from the item's own length, so the two can
    // differ while dragging.
    const QDateTime newEnd = addWall(r.dragTime, r.previewDuration);
    const QDateTime firstAt(first, QTime(0, 0));
    const QDateTime lastAt(first.addDays(dayCount - 1), QTime(0, 0));
    const int pointerColumn = int(std::floor(position.x() / E));
    const double scroll = in.scrollOffset;
    const bool allDay = item.isAllDay;
    // Column where an all-day item starts. If it began before the first visible day, the hidden
    // days are taken off the pointer's column: a start two days earlier with the pointer in column
    // 3 gives 1. It can become negative and is held at 0 below.
    int e = pointerColumn;
    int d = 0;
    const int spanDays = daysBetween(item.exactStartTime, item.exactEndTime);
    if (firstAt > item.exactStartTime)
        e = daysBetween(firstAt, item.exactStartTime.addDays(pointerColumn));
    // Tells how far the item's last day lies beyond the last visible column; negative means that
    // many columns stay free. For seven days, a span of 1 and the pointer in column 3, it is 1 + 3
    // - 7 + 1 = -2.
    if (firstAt > item.exactStartTime && lastAt > item.exactEndTime)
        d = daysBetween(lastAt, item.exactEndTime.addDays(pointerColumn));
    else
        d = spanDays + pointerColumn - dayCount + 1;
    DraggedBox box;
    if (in.rightToLeft)
        box.x = std::trunc(position.x() / E) * E - tile.width();
    else
        box.x = allDay ? std::max(e, 0) * E : daysBetween(firstAt, newStart) * E;
    // With 2 columns free of seven the item ends before column 5, so from column 3 it is two
    // columns wide. An item that runs past the last column is cut off there. Timed items take one
    // column.
    const double B = allDay ? ((d < 0 ? dayCount + d : dayCount) - std::max(e, 0)) * E - G : E - G;
    const double Q = r.intervalSize / 4;
    const double slotsTop = in.headerHeight + a;
    const auto minutesOfDay = [](const QDateTime &t) { return t.time().hour() * 60 + t.time().minute(); };
    if (allDay || !newStart.isValid()) {
        box.top = slotsTop;
    } else {
        // Snaps the top to the nearest quarter hour: 9:07 is drawn at 9:00 and 9:08 at 9:15.
        const double q = std::round(minutesOfDay(newStart) / 15.0);
        box.top = std::max(slotsTop, Q * q + a + in.headerHeight - scroll);
    }
    // True when the snapped start has scrolled above the slots, so the top was held at their edge
    // and the height has to be shortened to match.
    const bool raised = !allDay && newStart.isValid()
                     && Q * std::round(minutesOfDay(newStart) / 15.0) + a + in.headerHeight - scroll < slotsTop;
    const bool multiDay = !allDay && newEnd.date() > newStart.date();
    if (allDay) {
        box.height = kAllDayBoxHeight;
    } else if (!multiDay) {
        const double minutes = double(wallDifference(newStart, newEnd).count()) / 60000.0;
        // A raised box is measured from the edge of the slots to the end time: at 60 per hour, an
        // end at 10:00 with a scroll of 540 leaves 60.
        box.height = raised ? r.intervalSize * minutesOfDay(newEnd) / 60 - scroll : r.intervalSize * minutes / 60;
    } else {
        // The first day of a longer item reaches to midnight, even where that lies below the
        // visible part.
        const QDateTime midnight(newStart.date().addDays(1), QTime(0, 0));
        box.height = r.intervalSize * (double(wallDifference(newStart, midnight).count()) / 60000.0) / 60;
    }
    box.textWidth = B - 11;
    // An item over several days gets its first box only when it starts later than midnight of the
    // first visible day. An item within one day always gets its box.
    if (!multiDay || newStart > firstAt) {
        const double bottom = box.top + 1 + (allDay ? box.height - 2 : box.height - 2.8);
        box.rect = QRectF(QPointF(box.x + 2, box.top + 1), QPointF(box.x + 2 + B - 4, bottom));
        boxes.append(box);
    }
    if (!multiDay)
        return boxes;
    // One further box for each midnight crossed. The last ends at the snapped end time less the
    // scroll and cannot drop below zero height; those before it fill the slot area.
    const int n = daysBetween(newStart, newEnd);
    const int startColumn = daysBetween(firstAt, newStart);
    for (int j = 0; j < n; ++j) {
        DraggedBox next;
        next.first = false;
        next.x = (j + startColumn + 1) * E;
        next.top = slotsTop;
        if (j == n - 1) {
            const double q = std::round(minutesOfDay(newEnd) / 15.0);
            next.height = std::max(0.0, r.intervalSize * q * 15 / 60 - scroll);
        } else {
            next.height = in.height - a - in.headerHeight;
        }
        next.textWidth = E - G - 11;
        next.rect = QRectF(QPointF(next.x + 2, next.top + 1),
                           QPointF(next.x + 2 + E - G - 4, next.top + 1 + std::max(0.0, next.height - 2.8)));
        boxes.append(next);
    }
    return boxes;
}

} // namespace

// Gives the rectangles paintDraggedItem would draw, from the same computation, without needing a
// painter or text layout.
QList<QRectF> draggedItemBoxes(const ItemDragState &record, const PreviewLayerInputs &inputs)
{
    QList<QRectF> out;
    for (const DraggedBox &box : draggedBoxes(record, inputs))
        out.append(box.rect);
    return out;
}

// Draws each piece as a faded outline with a lighter fill, both in the item's colour, and then its
// text. The record is only read; unlike the create preview, no box is stored in it.
void paintDraggedItem(QPainter &painter, const ItemDragState &record, const PreviewLayerInputs &in,
                      TextLayoutCache &texts)
{
    const QList<DraggedBox> boxes = draggedBoxes(record, in);
    if (boxes.isEmpty())
        return;
    // Boxes exist only if the record has an item and a tile, so both can be dereferenced from here
    // on.
    const CalendarItem &item = *record.draggedItem->item;
    const double radius = record.draggedItem->tile->radius;
    const QColor stroke = faded(item.color, 0.5);
    const QColor shade = faded(item.color, 0.15);
    ui::TextStyle subjectStyle = ui::bodyMediumTextStyle();
    subjectStyle.color = stroke;
    ui::TextStyle timeStyle = ui::applyAppFont(ui::labelSmallTextStyle());
    timeStyle.color = stroke;
    const double subjectLine = scaledLineHeight(subjectStyle, in.textScale);
    const double timeLine = scaledLineHeight(timeStyle, in.textScale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DraggedBox &box : boxes) {
        strokeRounded(painter, box.rect, stroke, 2, radius);
        QPainterPath path;
        path.addRoundedRect(box.rect, radius, radius);
        painter.fillPath(path, shade);
        const double textX = in.rightToLeft ? box.x : box.x + 7;
        if (in.view == CalendarView::month) {
            drawText(painter, texts, item.subject, subjectStyle, box.textWidth, linesFor(box.height - 7, subjectLine),
                     in.rightToLeft, QPointF(textX, box.top + 1), in.textScale);
            continue;
        }
        // Height a box must exceed to show the time above the subject; later pieces need a little
        // more. With lines of 20 and 16 the first piece needs more than 38, the others more than
        // 44.
        const double limit = subjectLine + timeLine + (box.first ? 2 : 8);
        const int lines = linesFor(box.height, subjectLine);
        // Later pieces too low for one line stay without text, while the first always shows the
        // subject.
        if (!box.first && box.height < subjectLine)
            continue;
        if (box.height > limit && !item.isAllDay)
            drawTimeAndTitle(painter, texts, shortTime(record.dragTime), timeStyle, item.subject, subjectStyle,
                             box.textWidth, lines, in.rightToLeft, QPointF(textX, box.top + 2), in.textScale);
        else
            drawText(painter, texts, item.subject, subjectStyle, box.textWidth, lines, in.rightToLeft,
                     QPointF(textX, box.top + 2), in.textScale);
    }
    painter.restore();
}

namespace {

// Used both to measure the label and to draw it. The two have to agree, or the label would be
// placed for a text of another size.
ui::TextStyle dragTimeStyle(const CalendarThemeData &theme)
{
    if (theme.dragTimeTextStyle)
        return *theme.dragTimeTextStyle;
    ui::TextStyle style;
    style.size = 10;
    style.weight = 500;
    return style;
}

// These two cursor kinds mean that the item's end is being moved; any other kind is treated as
// moving its start.
bool isEndEdge(const QString &kind) { return kind == QLatin1String("resizeDown") || kind == QLatin1String("resizeRight"); }

} // namespace

// Finds the outlines for three kinds of resize: up and down in the time slots, across week rows in
// the month, and sideways in timelines and the all-day area. In each, the grabbed edge follows the
// pointer or the resizing time while the other stays where the item has it.
QList<QRectF> resizePreviewOutlines(const ResizeDetails &details, const ResizePreviewInputs &in)
{
    QList<QRectF> out;
    if (!details.placedItem || !details.placedItem->tile || !details.placedItem->item || !details.position.value())
        return out;
    const CalendarItem &item = *details.placedItem->item;
    const QRectF tile = details.placedItem->tile->rect;
    const QPointF position = *details.position.value();
    const bool endEdge = isEndEdge(in.cursorKind);
    const bool timeline = isTimelineView(in.view);
    const bool month = in.view == CalendarView::month;
    const bool horizontal = details.allDay || timeline || month;
    const double pixels = in.scrollOffset;
    // For timed items in day columns the scroll position kept in the details places the tile's
    // fixed edge; the current scroll stands in when none was kept. In other cases it is 0.
    const double m = isDayLikeView(in.view) && !details.allDay ? details.scrollPosition.value_or(pixels) : 0;
    const double A = in.allDayHeight;
    const double H = in.headerHeight;
    const int c = dayColumnCount(in.view, in.dayCount);
    const double Ec = in.width / c;
    const double G = previewColumnGap(in.view, Ec);
    // Vertical place of a time in the view, snapped to the nearest quarter hour and with the
    // scroll taken off.
    const auto offsetOf = [&](const QDateTime &t) {
        const double q = std::round((t.time().hour() * 60 + t.time().minute()) / 15.0);
        return in.slotSize / 4 * q + A + H - pixels;
    };
    if (!horizontal) {
        const double left = position.x() + 2;
        const double right = tile.right() - 3;
        if (endEdge) {
            // The fixed start comes from the tile and the moving end from the resizing time. Both
            // are held within the slot area, so an item reaching out of view is outlined only as
            // far as it can be seen.
            const double top = std::max(H + A, tile.top() - m + A + H) + 1;
            const double bottom = std::min(offsetOf(details.resizingTime), in.height) - 2;
            out.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
            // When the end has moved to a day other than the start's, the start day needs its own
            // outline, one column to the left and down to the bottom. It is left out when the
            // resizing day is the first visible one, as there is no column before it.
            if (details.resizingTime.date() != item.exactStartTime.date()
                && details.resizingTime.date() != details.firstVisibleDate)
                out.append(QRectF(QPointF(position.x() - Ec + 2, offsetOf(item.exactStartTime) + 1),
                                  QPointF(tile.right() - Ec - 3, in.height - 2)));
        } else {
            const double top = std::max(H + A, offsetOf(details.resizingTime)) + 1;
            const double bottom = std::min(tile.bottom() - m + A + H, in.height) - 2;
            out.append(QRectF(QPointF(left, top), QPointF(right, bottom)));
            // The counterpart for a moved start: the end day is outlined one column to the right,
            // from the top of the slots down to the item's end.
            if (details.resizingTime.date() != item.exactEndTime.date()
                && details.firstVisibleDate != item.exactEndTime.date()) {
                const QRectF second(QPointF(position.x() + Ec + 2, A + H + 1),
                                    QPointF(tile.right() + Ec - 3, offsetOf(item.exactEndTime) - 2));
                // With the page scrolled past the item's end the bottom lies above the top, and
                // there is nothing to outline.
                if (second.top() < second.bottom())
                    out.append(second);
            }
        }
        return out;
    }
    if (month) {
        // Ordering the two times lets the grabbed edge pass the fixed one; the span then turns
        // over instead of getting a negative length.
        const QDateTime from = endEdge ? std::min(item.exactStartTime, details.resizingTime)
                                       : std::min(details.resizingTime, item.exactEndTime);
        const QDateTime to = endEdge ? std::max(item.exactStartTime, details.resizingTime)
                                     : std::max(details.resizingTime, item.exactEndTime);
        const QDate first = details.firstVisibleDate;
        if (!first.isValid())
            return out;
        const int firstWeekday = first.dayOfWeek() % 7;
        const double cellWidth = in.width / 7;
        const double cellHeight = details.monthCellHeight.value_or((in.height - H) / 6);
        // Each week row of the span at the grabbed tile's height within its cell.
        const int tileRow = cellHeight > 0 ? int(tile.top() / cellHeight) : 0;
        // With cells 100 high, a tile at 230 lies in row 2, 30 below the cell's top. The outline
        // keeps these 30 in each row it covers.
        const double inCell = tile.top() - tileRow * cellHeight;
        const qint64 fromRow = first.daysTo(from.date()) / 7;
        const qint64 toRow = first.daysTo(to.date()) / 7;
        for (qint64 row = fromRow; row <= toRow; ++row) {
            // The first row starts at the day's column and the last one ends at it; rows between
            // run from column 0 to 6.
            const int startColumn = row == fromRow ? monthColumnOf(from.date(), firstWeekday) : 0;
            const int endColumn = row == toRow ? monthColumnOf(to.date(), firstWeekday) : 6;
            double left = startColumn * cellWidth;
            double right = (endColumn + 1) * cellWidth;
            if (in.rightToLeft) {
                // Mirroring swaps the edges, so the old right gives the new left: 100 to 300 in a
                // width of 700 becomes 400 to 600. The old left is still needed for the new right,
                // hence the temporary.
                const double l = in.width - right;
                right = in.width - left;
                left = l;
            }
            const double top = H + row * cellHeight + inCell;
            out.append(QRectF(left, top, right - left, tile.height()));
        }
        return out;
    }
    double P = tile.left();
    double R = tile.right() - G;
    if (timeline) {
        P = in.rightToLeft ? m - in.maxScrollExtent + tile.left() : tile.left() - m;
        R = in.rightToLeft ? m - in.maxScrollExtent + tile.right() : tile.right() - m;
        if (!details.allDay) {
            if (endEdge)
                R = position.x();
            else
                P = position.x();
        }
    }
    // In the all-day area the moving edge jumps by whole days: with columns of 100, a pointer at
    // 250 puts it at 200.
    if (details.allDay) {
        if (endEdge)
            R = std::floor(position.x() / Ec) * Ec - G;
        else
            P = std::floor(position.x() / Ec) * Ec;
        // Over the column of the fixed edge the outline keeps that one column.
        if (R <= P)
            R += Ec;
    }
    out.append(QRectF(QPointF(P + 2, position.y() + 1), QPointF(R - 3, position.y() + tile.height() - 1)));
    return out;
}

// Works out text and place of the time shown beside a resize, or nothing where it does not apply:
// the two month views, and a pointer above the time slots in views with day columns.
std::optional<ResizeTimeLabel> resizeTimeLabel(const ResizeDetails &details, const ResizePreviewInputs &in,
                                               TextLayoutCache &texts)
{
    if (in.view == CalendarView::month || in.view == CalendarView::timelineMonth || !details.position.value())
        return std::nullopt;
    const QPointF position = *details.position.value();
    const bool timeline = isTimelineView(in.view);
    if (!timeline && position.y() < in.headerHeight + in.allDayHeight)
        return std::nullopt;
    ResizeTimeLabel label;
    label.text = formatWithDatePattern(details.resizingTime, in.dragDropSettings.indicatorTimeFormat, QString());
    label.layoutWidth = timeline ? in.slotSize : in.timeLabelWidth;
    const ui::TextStyle style = dragTimeStyle(in.theme);
    TextRequest request;
    // An empty text is measured as a space, so the size still has a line's height; its width is
    // then counted as 0.
    request.text = label.text.isEmpty() ? QStringLiteral(" ") : label.text;
    request.style = style;
    request.maxWidth = label.layoutWidth;
    request.textScale = in.textScale;
    request.alignment = in.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    const QSizeF size = texts.get(request)->size;
    const double textWidth = label.text.isEmpty() ? 0 : size.width();
    if (timeline) {
        // Keeps the label on the item's side of the moving edge: it ends at the pointer for the
        // end edge and begins there for the start edge. Its lower side meets the bottom of the
        // ruler.
        label.topLeft = QPointF(isEndEdge(in.cursorKind) ? position.x() - textWidth : position.x(),
                                in.headerHeight + in.timeLabelWidth - size.height());
    } else {
        // Centres the label in the time column: a text of 30 in a column of 50 starts at 10. Right
        // to left the column lies at the far side, so in a width of 800 it starts at 760.
        const double x = (in.timeLabelWidth - textWidth) / 2;
        label.topLeft = QPointF(in.rightToLeft ? in.width - in.timeLabelWidth + x : x, position.y());
    }
    return label;
}

// Draws the outlines first and the time label over them. The label can be missing while the
// outlines are shown.
void paintResizePreview(QPainter &painter, const ResizeDetails &details, const ResizePreviewInputs &in,
                        TextLayoutCache &texts)
{
    const QList<QRectF> outlines = resizePreviewOutlines(details, in);
    if (outlines.isEmpty())
        return;
    painter.save();
    // The second outline of a resize across days sits in a neighbouring column and may reach past
    // the page, so drawing is held to the page's area.
    painter.setClipRect(QRectF(0, 0, in.width, in.height));
    painter.setRenderHint(QPainter::Antialiasing);
    // A list that is not empty implies that the placed item and its calendar item are set.
    const QColor color = details.placedItem->item->color;
    for (const QRectF &outline : outlines)
        strokeRounded(painter, outline, color, 2, 2);
    if (const std::optional<ResizeTimeLabel> label = resizeTimeLabel(details, in, texts)) {
        const ui::TextStyle style = dragTimeStyle(in.theme);
        drawText(painter, texts, label->text, style, label->layoutWidth, 1, in.rightToLeft, label->topLeft,
                 in.textScale);
    }
    painter.restore();
}

// Finds the cell of the selected date in content coordinates, before any scroll is applied. The
// date is an in-out argument: day views and timelines other than the month timeline round it to a
// quarter hour, and the caller sees the rounded value. Nothing is returned for a date outside the
// allowed range or not among the visible days, nor in the schedule view.
std::optional<QRectF> selectionCellRect(const SelectionPainterInputs &in, std::optional<QDateTime> &selectedDate)
{
    if (!selectedDate || in.visibleDates.isEmpty())
        return std::nullopt;
    const bool monthLike = isMonthLikeView(in.view);
    // Month-like views compare whole days with the limits; the others also take the time and the
    // slot length into account.
    if (monthLike ? !isDateWithinRange(in.minDate, in.maxDate, *selectedDate)
                  : !isDateTimeWithinRange(in.minDate, in.maxDate, *selectedDate, in.slotMinutes))
        return std::nullopt;
    if (in.view == CalendarView::schedule)
        return std::nullopt;
    const QDate firstDate = in.visibleDates.first().date();
    const QDate lastDate = in.visibleDates.last().date();
    if (selectedDate->date() < firstDate || selectedDate->date() > lastDate)
        return std::nullopt;
    const int k = indexOfDateInView(in.visibleDates, *selectedDate);
    if (k < 0)
        return std::nullopt;
    const int count = int(in.visibleDates.size());
    const auto timeOffset = [&](const QDateTime &t) {
        const double minutes = t.time().hour() * 60 + t.time().minute();
        // With 40 for each 30-minute slot, 9:30 gives 570 * 40 / 30 = 760. The lower bound of one
        // minute keeps a slot length of zero from dividing.
        return minutes * in.slotExtent / std::max(1, in.slotMinutes);
    };
    double cellWidth = 0;
    double cellHeight = 0;
    double x = 0;
    double y = 0;
    if (isTimelineView(in.view)) {
        cellWidth = in.slotExtent;
        // A row index of -1 means that the view has no separate rows, so the cell takes the full
        // height from the top.
        cellHeight = in.rowIndex != -1 ? in.rowHeight : in.height;
        y = in.rowIndex != -1 ? in.rowIndex * in.rowHeight : 0;
        if (in.view == CalendarView::timelineMonth) {
            x = in.rightToLeft ? in.width - (k + 1) * cellWidth : k * cellWidth;
        } else {
            // Rounded before the offset is computed, so that the marked cell and the date handed
            // back agree.
            selectedDate = roundToQuarterHour(*selectedDate);
            // Each day takes an equal share of the content width, and the time is added within
            // that share.
            x = in.width / count * k + timeOffset(*selectedDate);
            if (in.rightToLeft)
                x = in.width - x - cellWidth;
        }
    } else if (in.view == CalendarView::month) {
        cellWidth = in.width / 7;
        cellHeight = in.height / 6;
        // The month is a grid of six rows by seven days: index 16 lies in row 2 and column 2, or
        // in column 4 when mirrored.
        y = (k / 7) * cellHeight;
        const int column = k % 7;
        x = (in.rightToLeft ? 6 - column : column) * cellWidth;
    } else {
        cellWidth = in.width / count;
        // The marked height covers the selection's minutes but never less than 30: with an extent
        // of 60, a selection of 15 minutes is still 30 high.
        cellHeight = in.slotExtent / 60 * std::max(in.selectionMinutes, 30);
        x = (in.rightToLeft ? count - k - 1 : k) * cellWidth;
        selectedDate = roundToQuarterHour(*selectedDate);
        y = timeOffset(*selectedDate);
    }
    double left = x;
    double top = y;
    double right = x + cellWidth;
    double bottom = y + cellHeight;
    // Edges that fall exactly on the border of the area are moved half a pixel inwards; edges
    // inside it stay. In a timeline with rows the lower border is that of the row and not of the
    // whole view.
    const double referenceBottom = isTimelineView(in.view) && in.rowIndex != -1 ? y + in.rowHeight : in.height;
    if (left == 0)
        left += 0.5;
    if (top == 0)
        top += 0.5;
    if (right == in.width)
        right -= 0.5;
    if (bottom == referenceBottom)
        bottom -= 0.5;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Marks the selected item, the selected cell, or both. The cell is computed first in any case, so
// the date may come back rounded even when only the item is drawn.
void paintSelection(QPainter &painter, const SelectionPainterInputs &in, std::optional<QDateTime> &selectedDate,
                    const std::optional<QRectF> &selectedItemRect)
{
    const std::optional<QRectF> cell = selectionCellRect(in, selectedDate);
    if (!cell && !selectedItemRect)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves content coordinates into the widget: sideways scroll for timelines, vertical scroll
    // for day columns, none for the others.
    const QPointF origin = in.bodyOrigin
                         - (isTimelineView(in.view) ? QPointF(in.scrollOffset, 0)
                            : isDayLikeView(in.view) ? QPointF(0, in.scrollOffset)
                                                     : QPointF());
    const auto draw = [&](const QRectF &rect) {
        const QRectF r = rect.translated(origin);
        // A colour that is set chooses the fill and drops the border. The month view passes a
        // fully transparent one, so its selection leaves no mark here.
        if (in.selectionColor)
            fillRounded(painter, r, *in.selectionColor);
        else
            strokeRounded(painter, r.adjusted(1, 1, -1, -1), in.decorationBorder, 2, 2);
    };
    if (selectedItemRect)
        draw(*selectedItemRect);
    if (cell)
        draw(*cell);
    painter.restore();
}

} // namespace quorin::calendar_engine
