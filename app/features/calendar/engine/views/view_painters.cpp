/*
 * Draws a calendar page from a finished PageLayout: the header, ruler and all-day bands first,
 * then the body's ground, its item tiles and the current-time marker on top. The painters take
 * positions from the layout and colours, fonts and hover from ViewPaintStyle, and share one
 * TextLayoutCache for laid-out text. paintPage draws the body straight onto the painter, while
 * paintPageTiled goes through PageBodyTiles, which keeps the body in images and lays hover
 * outlines and the marker over them at each paint. Those images notice a changed look, pixel ratio
 * or image size by themselves, but a changed layout must be reported through relayout or
 * invalidate before the next paint.
 */
#include "app/features/calendar/engine/views/view_painters.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/item_order.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorin::calendar_engine {

namespace {

// The alpha is replaced, not multiplied: a colour that was already translucent ends up at exactly
// the alpha given. The colour comes in by value, so the caller's copy keeps its own.
QColor withAlphaF(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// The style's own colour wins over the calendar theme's, and with neither set the line is the text
// colour at 16 percent.
QColor cellBorderOf(const ViewPaintStyle &style)
{
    if (style.cellBorderColor)
        return *style.cellBorderColor;
    return style.calendar.cellBorderColor.value_or(withAlphaF(style.app.colorScheme.onSurface, 0.16));
}

// An unset QColor is invalid, and painting with it would give black, so the secondary colour
// stands in.
QColor tertiaryOf(const ui::ThemeData &app)
{
    return app.colorScheme.tertiary.isValid() ? app.colorScheme.tertiary : app.colorScheme.secondary;
}

QColor secondaryTextOf(const ui::ThemeData &app)
{
    // Same rule as for the tertiary colour: an invalid colour counts as not set.
    return app.colorScheme.inverseSurface.isValid() ? app.colorScheme.inverseSurface : app.colorScheme.onSurface;
}

// The rounded branch leaves the painter without a pen and with an empty brush, so a caller that
// strokes afterwards must set its own pen. fillRect uses neither pen nor brush, so the square
// branch leaves both as they were.
void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    if (radius > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, radius, radius);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.fillRect(rect, color);
    }
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted, with the
// weights adding up to 1. The result runs from 0 for black to 1 for white and is not proportional
// to the channel value: grey 128 gives about 0.22, and grey 188 is needed to reach about 0.5.
double relativeLuminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The guillemet is small within its font size, so the mark is set at twice the size asked for: a
// mark size of 12 gives a 24 unit font. Callers that position it by the mark size have to allow
// for the larger text box.
ui::TextStyle markStyle(const QColor &color, double markSize)
{
    ui::TextStyle s;
    s.family = QString::fromLatin1(ui::kAppFontFamily);
    s.size = 2 * markSize;
    s.color = color;
    return s;
}

// The glyphs named for a series and a changed occurrence ("autorenew" and "sync_problem")
// stand at other code points in the shipped icon font.
constexpr char16_t kSeriesGlyph = 0xE863;
constexpr char16_t kChangedOccurrenceGlyph = 0xE629;

} // namespace

// Both recurrence code points lie in Unicode's private use area, so they stand for these icons
// only in this family; another font would show something else or an empty box.
ui::TextStyle recurrenceGlyphStyle(const QColor &color, double glyphSize)
{
    ui::TextStyle s;
    s.family = QStringLiteral("Material Icons");
    s.size = glyphSize;
    s.color = color;
    return s;
}

// An item without a rule gets the changed-occurrence glyph, even one that does not recur at all.
// Callers therefore ask hasRecurrenceMark first.
QString recurrenceGlyph(const CalendarItem &item)
{
    const bool recurring = item.recurrenceRule && !item.recurrenceRule->isEmpty();
    return QString(QChar(recurring ? kSeriesGlyph : kChangedOccurrenceGlyph));
}

namespace {

// A rule that is present but empty counts as no rule. A recurrence id alone is enough, which is
// how a changed occurrence without a rule of its own gets its mark.
bool hasRecurrenceMark(const CalendarItem &item)
{
    return (item.recurrenceRule && !item.recurrenceRule->isEmpty()) || item.recurrenceId.has_value();
}

// Strokes the outline on the one tile whose key equals the hover key. It runs for each tile drawn,
// so the cheap tests on the id come before tileHoverKey, which has to format a date.
void paintHoverOutline(QPainter &painter, const TileRect &tile, const CalendarItem &item, const ViewPaintStyle &style,
                       double alpha)
{
    if (!style.hoverKey)
        return;
    // The key starts with the id: most tiles are told apart without formatting their start.
    const QString &key = *style.hoverKey;
    // For the id "a1", the key "a1_..." goes on to the full comparison, while "a10_..." also
    // starts with "a1" but has '0' where the underscore belongs and is turned away. The size test
    // comes before the index so that key[id.size()] stays in range.
    const QString id = item.id.value_or(QString());
    if (!key.startsWith(id) || key.size() <= id.size() || key[id.size()] != u'_' || key != tileHoverKey(item))
        return;
    const QRectF &r = tile.rect;
    if (!(r.width() > 0) || !(r.height() > 0))
        return;
    // The stroke is 2 wide and reaches 1 to each side of its path. With these insets it covers top
    // to top + 2 and bottom - 2 to bottom, so it stays inside the tile and does not spill onto a
    // neighbour.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlphaF(item.color, alpha), 2));
    painter.drawRoundedRect(QRectF(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 3, r.bottom() - 1)), 2, 2);
    painter.restore();
}

// A title never reaches past its tile; only one that would is clipped (most fit).
void drawInTile(QPainter &painter, const LaidOutText &text, const QPointF &at, const QRectF &tile)
{
    // The test uses the ink, not the text box, moved to where the text will be drawn. Ink that
    // reaches up to half a unit past the tile is let through, so rounding alone does not force a
    // clip.
    if (tile.adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.inkBounds.translated(at))) {
        text.draw(painter, at);
        return;
    }
    // IntersectClip narrows the clip already in force; replacing it would let a title draw outside
    // the body or the image being filled. The save and restore pair brings the wider clip back for
    // the next tile.
    painter.save();
    painter.setClipRect(tile, Qt::IntersectClip);
    text.draw(painter, at);
    painter.restore();
}

// Forward gives the right-pointing guillemet and its opposite the left-pointing one. The caller
// decides which is meant, since in a right-to-left page an item continues towards the left.
std::shared_ptr<const LaidOutText> markText(TextLayoutCache &texts, bool forward, const QColor &color, double g,
                                            double scale, double width)
{
    return texts.get({QString(QChar(forward ? 0x00BB : 0x00AB)), markStyle(color, g), width, 1, scale});
}

// Draws a tile of the day-like views. Both p.item and p.tile are dereferenced unchecked, so
// callers must have skipped placements lacking either. The order matters: title first, then the
// marks on strips of the item's colour that cover any title text beneath them, then the hover
// outline over everything.
void paintDayTile(QPainter &painter, const PlacedItem &p, const PageLayout &layout, const ViewPaintStyle &style,
                  TextLayoutCache &texts, double glyphGap)
{
    const CalendarItem &item = *p.item;
    const QRectF r = p.tile->rect;
    fillRounded(painter, r, p.tile->radius, item.color);
    const ui::TextStyle title = tileTitleStyle(style.app);
    const double lineHeight = lineHeightOf(title, style.textScale);
    // As many whole lines as fit below the 3 unit top inset: a tile 40 high with lines of 17 gives
    // floor(37 / 17) = 2. A tile too low for one line still asks for one, and drawInTile cuts it
    // at the edge.
    const int lines = int(std::floor((r.height() - 3) / lineHeight));
    const auto text =
        texts.get({item.subject, title, std::max(r.width() - 3, 0.0), lines > 0 ? lines : 1, style.textScale, false,
                   layout.rightToLeft ? Qt::AlignRight : Qt::AlignLeft});
    const double x = layout.rightToLeft ? r.right() - 3 - text->size.width() : r.left() + 3;
    drawInTile(painter, *text, QPointF(x, r.top() + 3), r);

    // The mark size follows the title size but shrinks with a small tile, so a tile 8 high gets
    // marks of 8 instead of 12. It is not yet scaled; the text scale is applied when the text is
    // laid out.
    const double g = clampToTile(r, title.size);
    const double s = style.textScale;
    const QColor titleColor = title.color.value_or(Qt::white);
    if (isItemCutOff(layout.visibleDates, item, layout.view)) {
        // The mark goes to the bottom when this piece has the item's real start but not its real
        // end, both compared to the minute. Every other combination puts it at the top.
        const bool atBottom = isSameDateTimeToMinute(item.exactStartTime, item.actualStartTime) &&
                              !isSameDateTimeToMinute(item.exactEndTime, item.actualEndTime);
        const auto mark = markText(texts, atBottom, titleColor, g, s, r.width());
        const double w = mark->size.width();
        const double cx = r.left() + (r.width() - g * s) / 2;
        // The mark is drawn turned by a quarter, so its width becomes the height of the strip that
        // clears the title from under it.
        const QRectF strip = atBottom ? QRectF(QPointF(r.left(), r.bottom() - w), r.bottomRight())
                                      : QRectF(r.topLeft(), QPointF(r.right(), r.top() + w));
        fillRounded(painter, strip, p.tile->radius, item.color);
        painter.save();
        painter.translate(cx, atBottom ? r.bottom() - g * s - 2 : r.top() + 2);
        // A quarter turn clockwise makes the right-pointing mark point down and the left-pointing
        // one point up. After it the text's own x axis runs down the tile and its y axis runs to
        // the left, which is why the painter is first moved to the mark's corner and the text
        // drawn at the origin.
        painter.rotate(90);
        mark->draw(painter, QPointF(0, 0));
        painter.restore();
    }
    if (hasRecurrenceMark(item)) {
        const auto glyph = texts.get({recurrenceGlyph(item), recurrenceGlyphStyle(titleColor, g),
                                      std::max(r.width() - glyphGap - 2, 0.0), 1, s});
        // The glyph sits 2 above the tile's bottom edge, in the right corner, or in the left one
        // when the page runs right to left. Its strip is filled after the title, so a long title
        // does not show through the glyph.
        const double top = r.bottom() - 2 - g;
        if (!layout.rightToLeft) {
            fillRounded(painter, QRectF(QPointF(r.right() - g - glyphGap, top), r.bottomRight()), p.tile->radius,
                        item.color);
            glyph->draw(painter, QPointF(r.right() - g - glyphGap, top));
        } else {
            fillRounded(painter, QRectF(QPointF(r.left(), top), QPointF(r.left() + g + glyphGap, r.bottom())),
                        p.tile->radius, item.color);
            glyph->draw(painter, QPointF(r.left() + glyphGap, top));
        }
    }
    // Drawn last, since the strips filled for the marks would otherwise cut pieces out of the
    // outline.
    paintHoverOutline(painter, *p.tile, item, style, 0.3);
}

// Draws a month tile: one line of title, centred in height, with 8 free at either side. Month
// tiles get no continuation mark, recurrence glyph or hover outline.
void paintMonthTile(QPainter &painter, const PlacedItem &p, const ViewPaintStyle &style, TextLayoutCache &texts)
{
    const CalendarItem &item = *p.item;
    const QRectF r = p.tile->rect;
    fillRounded(painter, r, p.tile->radius, item.color);
    ui::TextStyle title = tileTitleStyle(style.app);
    // The title turns black on light fills and white on dark ones. Pure yellow has a luminance of
    // 0.2126 + 0.7152 = 0.93 and gets black; pure red has 0.21 and gets white.
    title.color = relativeLuminance(item.color) > 0.5 ? QColor(0xFF000000) : QColor(0xFFFFFFFF);
    const auto text = texts.get({item.subject, title, std::max(r.width() - 16, 0.0), 1, style.textScale});
    drawInTile(painter, *text, QPointF(r.left() + 8, r.top() + (r.height() - text->size.height()) / 2), r);
}

// Draws a timeline tile. It follows the same order as the day tile, title, marks, glyph, outline,
// but the continuation marks stand upright at the left and right ends because time runs sideways
// here.
void paintTimelineTile(QPainter &painter, const PlacedItem &p, const PageLayout &layout, const ViewPaintStyle &style,
                       TextLayoutCache &texts, double glyphGap)
{
    const CalendarItem &item = *p.item;
    const QRectF r = p.tile->rect;
    fillRounded(painter, r, p.tile->radius, item.color);
    const ui::TextStyle title = tileTitleStyle(style.app);
    const bool cutOff = isItemCutOff(layout.visibleDates, item, layout.view);
    // Reading the first visible date is sound here because isItemCutOff returns false for an empty
    // list, so cutOff implies at least one date. The day count is written in the single-day
    // timeline alone; longer timelines keep the plain subject.
    const QString subject = layout.view == CalendarView::timelineDay && cutOff
                                ? dayCountText(item, layout.visibleDates.first())
                                : item.subject;
    const double lineHeight = lineHeightOf(title, style.textScale);
    const int lines = int(std::floor((r.height() - 4) / lineHeight));
    const auto text = texts.get({subject, title, std::max(r.width() - 4, 0.0), lines > 0 ? lines : 1, style.textScale,
                                 false, layout.rightToLeft ? Qt::AlignRight : Qt::AlignLeft});
    const double x = layout.rightToLeft ? r.right() - text->size.width() - 2 : r.left() + 2;
    drawInTile(painter, *text, QPointF(x, r.top() + 2), r);
    const double g = clampToTile(r, title.size);
    const double s = style.textScale;
    const QColor titleColor = title.color.value_or(Qt::white);
    if (cutOff && !layout.visibleDates.isEmpty()) {
        // For a timeline, isItemCutOff is true just when the item reaches past the first or last
        // visible date, and continuationMarks tests the same limits, so at least one of the two
        // flags is set here.
        const ContinuationMarks marks = continuationMarks(layout.visibleDates, item);
        const bool leading = marks.leading;
        const bool trailing = marks.trailing;
        const auto paintMark = [&](bool trailingMark) {
            // The comparison flips the direction for right-to-left pages. A trailing mark points
            // right at the right end when the page runs left to right, and points left at the left
            // end when it runs right to left; a leading mark is the reverse.
            const bool forward = trailingMark != layout.rightToLeft;
            const auto mark = markText(texts, forward, titleColor, g, s, r.width());
            const double w = mark->size.width();
            const bool atRight = trailingMark != layout.rightToLeft;
            const QRectF strip = atRight ? QRectF(QPointF(r.right() - w - 2, r.top() + 1), r.bottomRight())
                                         : QRectF(QPointF(r.left(), r.top() + 1), QPointF(r.left() + 2, r.bottom()));
            fillRounded(painter, strip, p.tile->radius, item.color);
            const double mx = atRight ? r.right() - w - 2 : r.left() + 2;
            // The mark's font is twice g, so its box starts above the tile to bring the ink down
            // into place: with g = 12 and a scale of 1 the box begins 10 above the tile's top.
            mark->draw(painter, QPointF(mx, r.top() - g * s + 2));
        };
        if (trailing)
            paintMark(true);
        if (leading)
            paintMark(false);
    }
    if (hasRecurrenceMark(item)) {
        const auto glyph = texts.get({recurrenceGlyph(item), recurrenceGlyphStyle(titleColor, g), r.width(), 1, s});
        const double top = r.bottom() - 2 - g;
        if (!layout.rightToLeft) {
            fillRounded(painter, QRectF(QPointF(r.right() - g - glyphGap, top), r.bottomRight()), p.tile->radius,
                        item.color);
            glyph->draw(painter, QPointF(r.right() - g - glyphGap, top));
        } else {
            fillRounded(painter, QRectF(QPointF(r.left(), top), QPointF(r.left() + glyphGap, r.bottom())),
                        p.tile->radius, item.color);
            glyph->draw(painter, QPointF(r.left() + glyphGap, top));
        }
    }
    paintHoverOutline(painter, *p.tile, item, style, 0.3);
}

// The screens' tiles at the tiles' places, each with the hover outline over it; in the
// month the regions of the days that hide items follow.
void paintOwnTile(QPainter &painter, const PlacedItem &p, const PageLayout &layout, const ViewPaintStyle &style,
                  TextLayoutCache &texts, double glyphGap);

// Draws the tiles when the style carries delegates. Infos are matched to placements by index, so
// skipped placements must still advance i, and the two lists have to be built in the same order. A
// placement without a tile painter, or whose info is missing or empty, falls back to the engine's
// own tile.
void paintDelegatedTiles(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                         TextLayoutCache &texts, const QRectF &visible, double glyphGap)
{
    const PageDelegates &delegates = *style.delegates;
    for (int i = 0; i < layout.items.size(); ++i) {
        const PlacedItem &p = layout.items[i];
        if (p.reusable || !p.item || !p.tile || !(p.tile->rect.width() > 0) || !(p.tile->rect.height() > 0))
            continue;
        // An empty visible rectangle switches the test off instead of hiding everything. The extra
        // unit on each side keeps tiles whose antialiased edge alone reaches into view.
        if (!visible.isEmpty() && !visible.intersects(p.tile->rect.adjusted(-1, -1, 1, 1)))
            continue;
        if (!delegates.tile || i >= delegates.tileInfos.size() || delegates.tileInfos[i].items.isEmpty()) {
            paintOwnTile(painter, p, layout, style, texts, glyphGap);
            continue;
        }
        // The delegate may leave any pen, brush, transform or clip behind; saving around it keeps
        // that away from the next tile.
        painter.save();
        delegates.tile(painter, delegates.tileInfos[i]);
        painter.restore();
        if (layout.view != CalendarView::month)
            paintHoverOutline(painter, *p.tile, *p.item, style, 0.3);
    }
    // The regions for hidden items belong to the month's appointment mode. They are painted after
    // the tiles, so they lie on top where the two overlap.
    if (layout.view != CalendarView::month || !delegates.more ||
        style.monthSettings.appointmentDisplayMode != MonthAppointmentDisplayMode::appointment)
        return;
    for (auto it = layout.moreRegions.cbegin(); it != layout.moreRegions.cend(); ++it) {
        // A region whose key has no entry in moreInfos is left blank.
        const auto found = delegates.moreInfos.constFind(it.key());
        if (found == delegates.moreInfos.cend())
            continue;
        painter.save();
        delegates.more(painter, it.value().rect, found->infos, found->hiddenCount, found->date);
        painter.restore();
    }
}

// A style with a colour keeps its hue at 38 percent alpha. Without one, the result is black at 66
// / 255, about 26 percent, on light pages and white at 98 / 255, about 38 percent, on dark ones.
QColor disabledColor(const ui::TextStyle &style, ui::Brightness brightness)
{
    if (style.color)
        return withAlphaF(*style.color, 0.38);
    return brightness == ui::Brightness::light ? QColor(0, 0, 0, 66) : QColor(255, 255, 255, 98);
}

// The range applies once both limits are set; with one or none, each date counts as enabled.
bool isEnabledDate(const PageLayout &layout, const QDateTime &date)
{
    if (!layout.minDate || !layout.maxDate)
        return true;
    return isDateWithinRange(*layout.minDate, *layout.maxDate, date);
}

} // namespace

// The application theme is built first because the calendar theme and the highlight colour are
// resolved from it. Fields not assigned here, such as hover, keep their defaults and are for the
// caller to fill. The time is passed in, so the same arguments describe the same moment in each
// painter.
ViewPaintStyle viewPaintStyleFor(ui::Brightness brightness, const QDateTime &now)
{
    ViewPaintStyle style;
    style.app = ui::buildAppTheme({brightness});
    style.calendar = resolveCalendarTheme(calendarThemeSection(brightness), style.app, {});
    style.todayHighlightColor = style.app.colorScheme.primary;
    style.now = now;
    return style;
}

// The title style of all tiles and bars. The theme supplies the family and the rest; colour,
// weight and size are fixed here. The line counts in the tile painters are worked out from this
// style, so a new size changes how many lines fit, and marks sized from it change too.
ui::TextStyle tileTitleStyle(const ui::ThemeData &app)
{
    ui::TextStyle s = app.textTheme.bodyMedium;
    s.color = QColor(0xFFFFFFFF);
    s.weight = 500;
    s.size = 12;
    return s;
}

// The start is part of the key so that items sharing an id but starting at different times are
// told apart. An item "42" starting at 09:30 gives "42_", the date, then " 09:30:00.000", with a Z
// added for UTC so that it differs from the same local clock time. paintHoverOutline relies on the
// id coming first and the underscore right after it.
QString tileHoverKey(const CalendarItem &item)
{
    QString start = item.startTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (item.startTime.timeSpec() == Qt::UTC)
        start += QLatin1Char('Z');
    return item.id.value_or(QStringLiteral("null")) + QLatin1Char('_') + start;
}

// Tells whether a tile shows just part of its item. Reaching past the visible dates counts in all
// views; the later tests add the breaks a view makes inside its range. No visible dates means
// nothing is cut off.
bool isItemCutOff(const QList<QDateTime> &visibleDates, const CalendarItem &item, CalendarView view)
{
    if (visibleDates.isEmpty())
        return false;
    const QDate first = visibleDates.first().date();
    const QDate last = visibleDates.last().date();
    const QDate startDate = item.exactStartTime.date();
    const QDate endDate = item.exactEndTime.date();
    // Before midnight of the first date, or after 23:59:59 of the last.
    if (startDate < first || endDate > last ||
        (endDate == last && item.exactEndTime.time() > QTime(23, 59, 59)))
        return true;
    // Timelines and the schedule have no inner breaks, so here the visible range alone decides.
    if (isTimelineView(view) || view == CalendarView::schedule)
        return false;
    if (view == CalendarView::month) {
        if (startDate == first && item.exactStartTime.time() == QTime(0, 0))
            return false;
        // Days are counted from the first visible date and divided into weeks, so different
        // quotients mean the item wraps onto another row. From day 5 to day 8 gives 5 / 7 = 0 and
        // 8 / 7 = 1, which is cut; from day 7 to day 9 gives 1 and 1, which is not.
        return first.daysTo(startDate) / 7 != first.daysTo(endDate) / 7;
    }
    // In the day views an item shorter than 24 hours breaks where it crosses midnight. From 22:00
    // to 02:00 is cut. From 22:00 to 00:00 is not, although the dates differ, because nothing of
    // it falls on the second day. The last test looks at hours and minutes only.
    const bool lessThanDay = wallClockMs(item.exactEndTime) - wallClockMs(item.exactStartTime) < 86400000;
    return lessThanDay && startDate != endDate &&
           (item.exactEndTime.time().hour() != 0 || item.exactEndTime.time().minute() != 0);
}

// Tells the ends at which an item runs on past the visible dates. The limits must stay the same as
// in isItemCutOff: painters ask that first and then count on these flags to say which end to mark.
// Both can be set at once, for an item that covers the whole range and more.
ContinuationMarks continuationMarks(const QList<QDateTime> &visibleDates, const CalendarItem &item)
{
    if (visibleDates.isEmpty())
        return {};
    const QDate first = visibleDates.first().date();
    const QDate last = visibleDates.last().date();
    const QDate endDate = item.exactEndTime.date();
    return {item.exactStartTime.date() < first,
            endDate > last || (endDate == last && item.exactEndTime.time() > QTime(23, 59, 59))};
}

// Both heights include the text scale, so they have to be taken again when the theme or the scale
// changes.
TitleBandMetrics titleBandMetricsFor(const ui::ThemeData &app, double textScale)
{
    return {lineHeightOf(app.textTheme.bodyMedium, textScale), lineHeightOf(app.textTheme.labelSmall, textScale)};
}

// Returns the size unchanged when it fits both ways, else the tile's shorter side. In a tile 40 by
// 8 a size of 12 becomes 8; in one 40 by 20 it stays 12.
double clampToTile(const QRectF &tile, double size)
{
    if (size <= tile.width() && size <= tile.height())
        return size;
    return std::min(tile.width(), tile.height());
}

// Counts both ends: an item over three dates, asked about its second one, yields " (Day 2 / 3)"
// after the subject. The arg calls act on the literal alone, before the subject is put in front,
// so a subject that contains "%1" is left as it is. The date is not limited to the item's own
// span.
QString dayCountText(const CalendarItem &item, const QDateTime &date)
{
    const QDate start = item.exactStartTime.date();
    const qint64 total = start.daysTo(item.exactEndTime.date()) + 1;
    const qint64 current = start.daysTo(date.date()) + 1;
    return item.subject + QStringLiteral(" (Day %1 / %2)").arg(current).arg(total);
}

namespace {

// The header's date texts are formatted once per date, pattern and locale, not every frame.
QString formatDateOnce(const QDateTime &date, const QString &pattern, const QString &locale)
{
    // One table per thread, so no lock is needed.
    thread_local QHash<QString, QString> formatted;
    const QString key = date.toString(Qt::ISODate) + QLatin1Char('|') + pattern + QLatin1Char('|') + locale;
    const auto found = formatted.constFind(key);
    if (found != formatted.cend())
        return *found;
    // The whole table is dropped once it has grown past 1024 entries, which bounds it while the
    // user pages through many dates. The test comes before the insert, so the new entry survives,
    // and the text is returned by value, so a later clear cannot reach a caller's copy.
    if (formatted.size() > 1024)
        formatted.clear();
    return *formatted.insert(key, formatWithDatePattern(date, pattern, locale));
}

} // namespace

// Shortens the weekday to its first letter for the pattern "EE" in a locale containing "en". The
// comparison of enum values relies on the order in which CalendarView declares its views: those up
// to and including month take part, those after it keep the full text.
QString headerWeekdayText(CalendarView view, const QString &pattern, const QString &locale, const QString &text)
{
    if (int(view) <= int(CalendarView::month) && pattern == QLatin1String("EE") && locale.contains(QLatin1String("en")))
        return text.left(1);
    return text;
}

// The room in the column decides what stands beside the number. Above 76 the weekday follows
// dayFormat, above 60 it is cut to two letters, and at 60 or less the suffix stays empty. At a
// width of 70, "Wed" becomes "WE".
HeaderLabelParts viewHeaderLabelParts(CalendarView view, const QDateTime &date, double columnWidth,
                                      const QString &dayFormat, const QString &locale)
{
    HeaderLabelParts parts;
    parts.dateNumber = formatDateOnce(date, QStringLiteral("d"), locale);
    if (columnWidth > 76)
        parts.suffix = headerWeekdayText(view, dayFormat, locale, formatDateOnce(date, dayFormat, locale)).toUpper();
    else if (columnWidth > 60)
        parts.suffix = formatDateOnce(date, QStringLiteral("E"), locale).left(2).toUpper();
    return parts;
}

// Lays f over b and returns one colour that has the same effect as painting both. Colours here are
// not premultiplied, so each channel is weighted by its alpha and divided by the combined one: red
// at alpha 0.5 over opaque blue gives about 128 red, 128 blue and full alpha.
QColor alphaBlend(const QColor &f, const QColor &b)
{
    const double fa = f.alphaF();
    const double ba = b.alphaF();
    const double a = fa + ba * (1 - fa);
    // Two fully transparent colours would otherwise divide by zero below.
    if (a == 0)
        return QColor(0, 0, 0, 0);
    const auto channel = [&](double fc, double bc) { return int(std::lround((fc * fa + bc * ba * (1 - fa)) / a)); };
    return QColor(channel(f.red(), b.red()), channel(f.green(), b.green()), channel(f.blue(), b.blue()),
                  int(std::lround(a * 255)));
}

// Shades go down first so that the grid lines stay crisp on top of them. The pen is left set on
// the painter.
void paintTimeSlots(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style)
{
    const QColor shade = withAlphaF(QColor(158, 158, 158), 0.2);
    for (const QRectF &r : layout.shadedRects)
        painter.fillRect(r, shade);
    QPen pen(cellBorderOf(style), 0.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLines(layout.gridLines);
}

// The layout already holds a timeline's shades and lines in body coordinates, so the same drawing
// serves; paintBodyContent relies on that too.
void paintTimelineSlots(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style)
{
    paintTimeSlots(painter, layout, style);
}

// Draws the month's ground: backgrounds, day numbers, today's circle and the grid. The cell size
// comes from a fixed grid of 7 columns by 6 rows, so with fewer than 42 dates the lower rows stay
// empty instead of the cells growing.
void paintMonthCells(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts)
{
    const QList<QDateTime> &dates = layout.visibleDates;
    if (dates.isEmpty())
        return;
    const CalendarThemeData &theme = style.calendar;
    const QSizeF size = layout.bodyContentSize;
    const double c = size.width() / 7;
    const double r = size.height() / 6;
    // The screens' cells take the cells' places; nothing else is drawn.
    if (style.delegates && style.delegates->monthCell && !style.delegates->monthCells.isEmpty()) {
        // The loop stops at the shorter list, so a cell without a date is not painted. The return
        // below also skips the grid lines, leaving borders to the screen's painter.
        const QList<MonthCellInfo> &cells = style.delegates->monthCells;
        for (int k = 0; k < cells.size() && k < dates.size(); ++k) {
            const int column = k % 7;
            // Right to left, column 0 moves to the right edge: with a width of 700 and cells of
            // 100 it starts at 600, and column 6 at 0.
            const double x = layout.rightToLeft ? size.width() - (column + 1) * c : column * c;
            painter.save();
            style.delegates->monthCell(painter, QRectF(x, (k / 7) * r, c, r), cells[k]);
            painter.restore();
        }
        return;
    }
    // The first and last dates may belong to the neighbouring months, so the shown month is read
    // from the middle: of 42 dates that is index 21, the start of the fourth row.
    const QDateTime middle = dates[dates.size() / 2];
    const int nextMonth = nextMonthStart(middle).date().month();
    const int previousMonth = previousMonthStart(middle).date().month();
    const QDate today = style.now.date();
    QList<int> blackoutIndexes;
    for (const QDateTime &d : layout.blackoutDates) {
        // A blackout date that is not on this page has a negative index and is left out.
        const int index = indexOfDateInView(dates, d);
        if (index >= 0)
            blackoutIndexes.append(index);
    }
    const ui::TextStyle fallback = style.app.textTheme.bodyMedium;
    for (int k = 0; k < dates.size(); ++k) {
        const QDate date = dates[k].date();
        const int row = k / 7;
        const int column = k % 7;
        const double x = layout.rightToLeft ? size.width() - (column + 1) * c : column * c;
        // b lies 6 below the cell's top. The background takes those 6 back to fill the whole cell,
        // and the number starts at b + 4, which is 10 below the top.
        const double b = row * r + 6;
        QColor background = theme.currentMonthBackgroundColor.value_or(Qt::transparent);
        ui::TextStyle text = theme.currentMonthTextStyle.value_or(fallback);
        // Comparing month numbers without the year is enough, as a page spans six weeks at most; a
        // December page still finds January as its next month.
        if (date.month() == nextMonth) {
            background = theme.nextMonthBackgroundColor.value_or(Qt::transparent);
            text = theme.nextMonthTextStyle.value_or(fallback);
        } else if (date.month() == previousMonth) {
            background = theme.previousMonthBackgroundColor.value_or(Qt::transparent);
            text = theme.previousMonthTextStyle.value_or(fallback);
        }
        const bool isToday = date == today;
        // Today replaces the background and text chosen for the month, so it looks the same when
        // it falls among the days of a neighbouring month.
        if (isToday) {
            background = theme.todayBackgroundColor.value_or(Qt::transparent);
            text = theme.todayTextStyle.value_or(fallback);
        }
        // Comes after the styles are chosen because it changes the colour alone. The colour is
        // derived from the current month's style whichever month the date is in, so all disabled
        // dates match.
        if (!isEnabledDate(layout, dates[k]))
            text.color = disabledColor(theme.currentMonthTextStyle.value_or(fallback), theme.brightness);
        const bool blackout = blackoutIndexes.contains(k);
        const auto label = texts.get({QString::number(date.day()), text, c, 1, style.textScale, blackout});
        // Background, then circle, then number: each covers the one before it.
        painter.fillRect(QRectF(x, b - 6, c, r), background);
        if (isToday) {
            const double h = label->size.height();
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.todayHighlightColor);
            // The circle is centred on the number and reaches 6 past its half height: a label 16
            // high gives a radius of 14.
            painter.drawEllipse(QPointF(x + c / 2, b + 4 + h / 2), h / 2 + 6, h / 2 + 6);
            painter.setBrush(Qt::NoBrush);
        }
        label->draw(painter, QPointF(x + c / 2 - label->size.width() / 2, b + 4));
    }
    // The lines come last, since the cell backgrounds would paint over the halves that lie inside
    // them.
    QPen pen(cellBorderOf(style), 0.5);
    painter.setPen(pen);
    painter.drawLines(layout.gridLines);
}

// Draws the items over the ground, in the body's content coordinates. The schedule view draws none
// through this path. The painter's clip decides which tiles are worth drawing, so it should be set
// to the exposed part before the call.
void paintItemTiles(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts)
{
    if (layout.items.isEmpty() || layout.view == CalendarView::schedule)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), layout.bodyContentSize), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The narrow layout applies on mobile or up to a content width of 767, and halves the space
    // beside the recurrence glyph from 2 to 1.
    const bool narrow = style.isMobilePlatform || layout.bodyContentSize.width() <= 767;
    const double gap = narrow ? 1 : 2;
    // Tiles scrolled out of sight cost nothing.
    const QRectF visible = painter.clipBoundingRect();
    // Either delegate is enough to take this path; with just the one for hidden items,
    // paintDelegatedTiles still draws the engine's own tiles. The painter must be restored before
    // this early return.
    if (style.delegates && (style.delegates->tile || style.delegates->more)) {
        paintDelegatedTiles(painter, layout, style, texts, visible, gap);
        painter.restore();
        return;
    }
    for (const PlacedItem &p : layout.items) {
        if (p.reusable || !p.item || !p.tile)
            continue;
        // Written as a negated comparison so that a width or height that is not a number is
        // skipped along with zero and negative ones.
        if (!(p.tile->rect.width() > 0) || !(p.tile->rect.height() > 0))
            continue;
        if (!visible.isEmpty() && !visible.intersects(p.tile->rect))
            continue;
        paintOwnTile(painter, p, layout, style, texts, gap);
    }
    painter.restore();
}

namespace {

// The engine's own tile of one placed item, by the view's family.
void paintOwnTile(QPainter &painter, const PlacedItem &p, const PageLayout &layout, const ViewPaintStyle &style,
                  TextLayoutCache &texts, double glyphGap)
{
    // Both the plain and the delegated path end here, so the month's display mode and count hold
    // for tiles that fall back from a delegate too.
    if (isDayLikeView(layout.view)) {
        paintDayTile(painter, p, layout, style, texts, glyphGap);
    } else if (layout.view == CalendarView::month) {
        const int count = style.monthSettings.appointmentDisplayCount;
        if (style.monthSettings.appointmentDisplayMode == MonthAppointmentDisplayMode::none)
            return;
        // With a count of 4, row positions 0 to 3 are drawn. Position 4 is drawn only when the row
        // total is 4 as well; otherwise it is left out.
        if (p.rowPosition < count || (p.rowPosition == count && p.rowTotal == count))
            paintMonthTile(painter, p, style, texts);
    } else {
        paintTimelineTile(painter, p, layout, style, texts, glyphGap);
    }
}

} // namespace

namespace {

// The engine's own bar: fill, subject, continuation marks at the ends and the recurrence
// glyph.
void paintAllDayTile(QPainter &painter, const PlacedItem &p, const PageLayout &layout, const ViewPaintStyle &style,
                     TextLayoutCache &texts)
{
    const QRectF r = p.tile->rect;
    const ui::TextStyle title = tileTitleStyle(style.app);
    const QColor titleColor = title.color.value_or(Qt::white);
    const double s = style.textScale;
    const QList<QDateTime> &dates = layout.visibleDates;
    const CalendarItem &item = *p.item;
    fillRounded(painter, r, p.tile->radius, item.color);
    // The scaled title size is used here, limited by the bar, so the strips reserved below grow
    // with the text scale until the bar's height stops them.
    const double g = clampToTile(r, title.size * s);
    // Each mark reserves its size plus 4, or nothing when absent, and a zero later means do not
    // draw it. With g = 12 a mark takes 16.
    const double m = hasRecurrenceMark(item) ? 4 + g : 0;
    double a = 0, b = 0;
    if (isItemCutOff(dates, item, layout.view) && !dates.isEmpty()) {
        const ContinuationMarks marks = continuationMarks(dates, item);
        a = marks.leading ? 4 + g : 0;
        b = marks.trailing ? 4 + g : 0;
    }
    // The title gets what the marks leave, less 1 at each side. A bar 200 wide with a leading mark
    // and a glyph of 16 each leaves 200 - 32 - 2 = 166.
    const auto text = texts.get({item.subject, title, std::max(r.width() - (m + b + a) - 2, 0.0), 1, s});
    // While a bar is too low for its title, it stays a plain coloured block: this return skips the
    // marks as well. The half unit keeps rounding from hiding a title that fits.
    if (text->size.height() > r.height() + 0.5)
        return;
    const double tx = layout.rightToLeft ? r.right() - text->size.width() - a - 1 : r.left() + a + 1;
    drawInTile(painter, *text, QPointF(tx, r.top() + (r.height() - text->size.height()) / 2), r);
    const auto markY = [&](const LaidOutText &mark) {
        const double h = mark.size.height();
        // Centres the mark's box on the bar, then raises it by a whole number of units for the
        // empty space in its line. With g = 10, a scale of 1, a box 28 high and a bar 20 high, q
        // is trunc(8 / 1.5) = 5 and the box starts 4 + 5 = 9 above the bar.
        const double q = std::trunc((h - 2 * g * s) / 1.5);
        return r.top() - (h - r.height()) / 2 - q;
    };
    if (a != 0) {
        const auto mark = markText(texts, layout.rightToLeft, titleColor, g, s, r.width());
        // The leading strip is the left end, or the right end on a right-to-left page. It has the
        // width kept free of the title, and the maximum below keeps a mark wider than the strip
        // from starting before it.
        const QRectF strip = layout.rightToLeft ? QRectF(QPointF(r.right() - a, r.top()), r.bottomRight())
                                                : QRectF(r.topLeft(), QPointF(r.left() + a, r.bottom()));
        fillRounded(painter, strip, p.tile->radius, item.color);
        mark->draw(painter, QPointF(strip.left() + std::max((a - mark->size.width()) / 2, 0.0), markY(*mark)));
    }
    if (m != 0) {
        const auto glyph = texts.get({recurrenceGlyph(item), recurrenceGlyphStyle(titleColor, g), r.width(), 1, s});
        // The glyph stands inside the trailing mark, not under it: the strip ends b before the
        // bar's trailing edge, and reaches that edge when there is no such mark.
        const QRectF strip = layout.rightToLeft
                                 ? QRectF(QPointF(r.left() + b, r.top()), QPointF(r.left() + m + b, r.bottom()))
                                 : QRectF(QPointF(r.right() - m - b, r.top()), QPointF(r.right() - b, r.bottom()));
        fillRounded(painter, strip, p.tile->radius, item.color);
        glyph->draw(painter, QPointF(strip.left() + std::max((m - glyph->size.width()) / 2, 0.0),
                                     r.top() + (r.height() - glyph->size.height()) / 2));
    }
    if (b != 0) {
        // The trailing mark points away from the bar, so its direction is the opposite of the
        // leading one.
        const auto mark = markText(texts, !layout.rightToLeft, titleColor, g, s, r.width());
        const QRectF strip = layout.rightToLeft ? QRectF(r.topLeft(), QPointF(r.left() + b, r.bottom()))
                                                : QRectF(QPointF(r.right() - b, r.top()), r.bottomRight());
        fillRounded(painter, strip, p.tile->radius, item.color);
        mark->draw(painter, QPointF(strip.left() + std::max((b - mark->size.width()) / 2, 0.0), markY(*mark)));
    }
}

// "+" and the count of hidden bars at the left end of the day's cell in the bottom row.
void paintHiddenCounts(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                       TextLayoutCache &texts)
{
    const int n = int(layout.visibleDates.size());
    if (n == 0)
        return;
    const double panelHeight = layout.allDayRect.height();
    // Only whole rows count: a panel two and a half rows high has room for 2.
    const int rowsThatFit = int(panelHeight / kAllDayRowHeight);
    int highest = 0;
    for (const PlacedItem &bar : layout.allDayBars)
        highest = std::max(highest, bar.rowTotal);
    // Nothing is written while all rows fit, while the panel is changing height, or when its full
    // height is four rows or less. The rows are judged by the largest rowTotal of any bar, so one
    // crowded day is enough to turn the counts on.
    if (highest <= rowsThatFit || layout.allDayAnimating || !(layout.allDayFullHeight > 4 * kAllDayRowHeight))
        return;
    const double c = layout.allDayRect.width() / n;
    const double pad = dayColumnEndPadding(layout.view, c);
    ui::TextStyle text = style.app.textTheme.bodySmall;
    text.color = secondaryTextOf(style.app);
    for (auto it = layout.hiddenCounts.cbegin(); it != layout.hiddenCounts.cend(); ++it) {
        // The key is the day's index. With seven days, index 0 starts at 0, or at 6 * c + pad
        // right to left. The free padding lies at the column's right end in the first case and at
        // its left end in the second.
        const double x = layout.rightToLeft ? (n - it.key() - 1) * c + pad : it.key() * c;
        const QRectF region(x, panelHeight - kAllDayRowHeight, c - pad, 20);
        // The label keeps 7 free at both sides, hence the 14, and a very narrow column gives a
        // width of 0 instead of a negative one.
        const auto label = texts.get({QStringLiteral("+") + QString::number(it.value()), text,
                                      std::max(0.0, region.width() - 14), 1, style.textScale});
        label->draw(painter, QPointF(region.left() + 7, region.top() + (region.height() - label->size.height()) / 2));
    }
}

} // namespace

// Draws in the panel's own coordinates, so the caller moves the painter to the panel's corner
// first; the hover point in the style is compared in the same coordinates. Bars are drawn in list
// order and the hidden counts after them.
void paintAllDayPanel(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                      TextLayoutCache &texts)
{
    const QSizeF size = layout.allDayRect.size();
    painter.fillRect(QRectF(QPointF(0, 0), size), style.calendar.allDayPanelColor.value_or(Qt::transparent));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Left null unless a tile painter is set, so delegates without one do not stop the engine's
    // own bars.
    const PageDelegates *delegates = style.delegates && style.delegates->tile ? style.delegates : nullptr;
    for (int i = 0; i < layout.allDayBars.size(); ++i) {
        const PlacedItem &p = layout.allDayBars[i];
        if (p.reusable || !p.item || !p.tile)
            continue;
        const QRectF r = p.tile->rect;
        if (!(r.width() > 0) || !(r.height() > 0))
            continue;
        // Infos pair with bars by index, as for the timed tiles, and a missing or empty one falls
        // back to the engine's bar.
        if (delegates && i < delegates->allDayInfos.size() && !delegates->allDayInfos[i].items.isEmpty()) {
            painter.save();
            delegates->tile(painter, delegates->allDayInfos[i]);
            painter.restore();
        } else {
            paintAllDayTile(painter, p, layout, style, texts);
        }
        if (style.allDayHover) {
            const QPointF h = *style.allDayHover;
            // The comparisons are strict, so a pointer exactly on the edge shared by two bars
            // outlines neither of them.
            if (r.left() < h.x() && h.x() < r.right() && r.top() < h.y() && h.y() < r.bottom()) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(withAlphaF(p.item->color, 0.4), 2));
                painter.drawRoundedRect(
                    QRectF(QPointF(r.left() + 2, r.top() + 1), QPointF(r.right() - 3, r.bottom() - 1)), 2, 2);
            }
        }
    }
    paintHiddenCounts(painter, layout, style, texts);
    painter.restore();
}

// Draws the weekday names of the month, or the date labels of the day-like views, with the
// header's corner as origin. Timelines have paintTimelineHeader instead. Because dates is known
// not to be empty, the division by the number of days below cannot be by zero.
void paintViewHeader(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts)
{
    const QList<QDateTime> &dates = layout.visibleDates;
    if (dates.isEmpty() || isTimelineView(layout.view) || layout.view == CalendarView::schedule)
        return;
    const QSizeF size = layout.headerRect.size();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    const bool dark = style.app.brightness == ui::Brightness::dark;
    const QDate today = style.now.date();
    const CalendarThemeData &theme = style.calendar;
    const ui::TextStyle dayStyle0 = theme.viewHeaderDayTextStyle.value_or(style.app.textTheme.bodySmall);
    const ui::TextStyle dateStyle0 = theme.viewHeaderDateTextStyle.value_or(style.app.textTheme.bodyMedium);
    const QColor hoverFill = dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10);

    if (layout.view == CalendarView::month) {
        const double c = size.width() / 7;
        double y = 0;
        // The first seven dates stand for the columns; the rows below repeat the same weekdays.
        for (int j = 0; j < 7 && j < dates.size(); ++j) {
            const QString name =
                headerWeekdayText(layout.view, style.monthSettings.dayFormat, style.locale,
                                  formatDateOnce(dates[j], style.monthSettings.dayFormat, style.locale))
                    .toUpper();
            const auto text = texts.get({name, dayStyle0, c, 1, style.textScale});
            // The first name sets the height for all seven, so the names share one line.
            if (j == 0)
                y = (size.height() - text->size.height()) / 2;
            const double x = layout.rightToLeft ? size.width() - (j + 1) * c : j * c;
            const double nameX = x + c / 2 - text->size.width() / 2;
            if (style.headerHover) {
                const QPointF h = *style.headerHover;
                if (h.x() >= nameX && h.x() <= nameX + text->size.width() && y - 5 <= h.y() && h.y() <= size.height() + y - 5)
                    fillRounded(painter, QRectF(QPointF(nameX - 4, y), QPointF(nameX + text->size.width() + 4, y + text->size.height())), 6, hoverFill);
            }
            text->draw(painter, QPointF(nameX, y));
            // Qt counts weekdays from Monday as 1, so 6 and 7 are Saturday and Sunday. The tint is
            // painted after the name and lies over it, which works because it is just 10 percent
            // opaque.
            if (dates[j].date().dayOfWeek() >= 6)
                painter.fillRect(QRectF(x, 0, c, size.height()), withAlphaF(tertiaryOf(style.app), 0.1));
        }
        // This branch returns early and has to undo the save and the clip itself.
        painter.restore();
        return;
    }

    const int n = int(dates.size());
    const double c = size.width() / n;
    // When today falls on a weekend the two tints are merged into one fill. On a light page 0.04
    // over 0.08 gives 0.04 + 0.08 * 0.96, about 0.117.
    const QColor todayTint = withAlphaF(style.app.colorScheme.primary, dark ? 0.03 : 0.04);
    const QColor weekendTint = withAlphaF(tertiaryOf(style.app), dark ? 0.05 : 0.08);
    for (int i = 0; i < n; ++i) {
        const double x = layout.rightToLeft ? size.width() - (i + 1) * c : i * c;
        const bool weekend = dates[i].date().dayOfWeek() >= 6;
        const bool isToday = dates[i].date() == today;
        // The column tints lie under the whole column of the page, header included.
        if (isToday)
            painter.fillRect(QRectF(x, 0, c, size.height()), weekend ? alphaBlend(todayTint, weekendTint) : todayTint);
        else if (weekend)
            painter.fillRect(QRectF(x, 0, c, size.height()), weekendTint);

        ui::TextStyle dayStyle = dayStyle0;
        ui::TextStyle dateStyle = dateStyle0;
        // Disabled dates lose their colour strength in both texts, while tint and today's bar stay
        // as they are.
        if (!isEnabledDate(layout, dates[i])) {
            dayStyle.color = disabledColor(dayStyle0, theme.brightness);
            dateStyle.color = disabledColor(dateStyle0, theme.brightness);
        }
        const QString weekday =
            headerWeekdayText(layout.view, style.timeSlots.dayFormat, style.locale,
                              formatDateOnce(dates[i], style.timeSlots.dayFormat, style.locale))
                .toUpper();
        const auto weekdayText = texts.get({weekday, dayStyle, size.width(), 1, style.textScale});
        const HeaderLabelParts parts =
            viewHeaderLabelParts(layout.view, dates[i], c, style.timeSlots.dayFormat, style.locale);
        const auto dateText = texts.get({parts.dateNumber, dateStyle, size.width(), 1, style.textScale});
        const QString &suffix = parts.suffix;
        // Stays null when the column is too narrow for a suffix; the drawing step below tests the
        // pointer.
        std::shared_ptr<const LaidOutText> suffixText;
        double labelWidth = dateText->size.width();
        const double labelHeight = dateText->size.height();
        double space = 0;
        if (!suffix.isEmpty()) {
            suffixText = texts.get({suffix, dayStyle, size.width(), 1, style.textScale});
            // The gap is one space in the weekday's font and scale, so it grows with the text. It
            // enters the label's width, which the hover test uses, and the suffix's position
            // below, so both must use the same value.
            space = QFontMetricsF(fontOf(dayStyle, style.textScale)).horizontalAdvance(QLatin1Char(' '));
            labelWidth += space + suffixText->size.width();
        }
        if (isToday)
            painter.fillRect(QRectF(x, 0, c, 3), style.todayHighlightColor);
        if (style.headerHover) {
            const double hx = style.headerHover->x();
            if (hx >= x + 8 && hx <= x + 8 + labelWidth) {
                const double t = 4 + weekdayText->size.height() + 2;
                const QColor fill = isToday ? QColor(0, 0, 0, 31) : hoverFill;
                fillRounded(painter, QRectF(QPointF(x + 4, t), QPointF(x + 12 + labelWidth, t + labelHeight)), 6, fill);
            }
        }
        dateText->draw(painter, QPointF(x + 8, 4));
        if (suffixText) {
            // Share the date number's baseline.
            suffixText->draw(painter, QPointF(x + 8 + dateText->size.width() + space,
                                              4 + dateText->firstBaseline - suffixText->firstBaseline));
        }
    }
    painter.restore();
}

// Draws in content coordinates: the painter is already scrolled, and canvas is the width of the
// whole content. With more than seven dates each column holds a centred label between lines. With
// up to seven, the label of the day at the scroll position stays in view until the next day pushes
// it away.
void paintTimelineHeader(QPainter &painter, const QSizeF &canvas, const PageLayout &layout,
                         const ViewPaintStyle &style, TextLayoutCache &texts, double scrollOffset)
{
    const QList<QDateTime> &dates = layout.visibleDates;
    const int count = int(dates.size());
    if (count == 0)
        return;
    const double W = canvas.width();
    const double H = canvas.height();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), canvas), Qt::IntersectClip);
    const bool month = count > 7;
    const QDate today = style.now.date();
    const double c = W / count;
    // Days scrolled out are skipped. With days 800 wide and a scroll offset of 1000 the first one
    // drawn is int(1.25) = 1. The clamp keeps the index valid when scrolling overshoots either
    // end.
    const int firstIndex = month ? 0 : std::clamp(int(scrollOffset / c), 0, count - 1);
    // In the short timelines the first label starts at the scroll offset, not at its day's start,
    // which is what makes it stay in view.
    double x = month ? (layout.rightToLeft ? W - c : 0) : scrollOffset;
    const QColor onSurface = withAlphaF(style.app.colorScheme.onSurface, 0.87);
    ui::TextStyle dayDefault = style.app.textTheme.bodySmall;
    dayDefault.size = 11;
    dayDefault.color = onSurface;
    ui::TextStyle dateDefault = style.app.textTheme.bodyMedium;
    dateDefault.size = 15;
    dateDefault.color = onSurface;
    ui::TextStyle dateStyle = style.calendar.viewHeaderDateTextStyle.value_or(dateDefault);
    ui::TextStyle dayStyle = style.calendar.viewHeaderDayTextStyle.value_or(dayDefault);
    // The sizes of number and weekday are brought together only where the theme has not styled
    // them: a style that differs from the default keeps its size. Long timelines use the smaller
    // size, short ones the larger.
    if (month && dateStyle == dateDefault)
        dateStyle.size = dayStyle.size;
    if (!month && dayStyle == dayDefault)
        dayStyle.size = dateStyle.size;
    // A fully transparent highlight would make today's label vanish, so the colour then comes from
    // today's text style, next the date style, and black as a last resort.
    const QColor todayColour = style.todayHighlightColor.alpha() == 0
                                   ? style.calendar.todayTextStyle.value_or(dateStyle).color.value_or(Qt::black)
                                   : style.todayHighlightColor;
    QPen linePen(cellBorderOf(style), 0.5);
    linePen.setCapStyle(Qt::RoundCap);
    if (month) {
        painter.setPen(linePen);
        painter.drawLine(QLineF(0, 0, W, 0));
    }
    // With up to seven days there is room for the full weekday name, so the short default pattern
    // is widened; any other pattern is respected.
    const QString dayFormat =
        !month && style.timeSlots.dayFormat == QLatin1String("EE") ? QStringLiteral("EEEE") : style.timeSlots.dayFormat;
    for (int j = firstIndex; j < count; ++j) {
        const QDateTime &date = dates[j];
        ui::TextStyle dateText = dateStyle;
        if (date.date() == today) {
            // Today's style replaces the date style except for the size, so the number stays as
            // large as its neighbours.
            dateText = style.calendar.todayTextStyle.value_or(dateStyle);
            dateText.color = todayColour;
            dateText.size = dateStyle.size;
        }
        ui::TextStyle dayText = dayStyle;
        bool strike = false;
        // Blackout dates are struck through in the long timelines alone, in both the number and
        // the weekday.
        if (month) {
            for (const QDateTime &blackout : layout.blackoutDates)
                strike = strike || blackout.date() == date.date();
        }
        if (!isEnabledDate(layout, date)) {
            dateText.color = disabledColor(dateText, style.calendar.brightness);
            dayText.color = disabledColor(dayText, style.calendar.brightness);
        }
        const auto day = texts.get({formatDateOnce(date, dayFormat, style.locale), dayText, c, 1,
                                    style.textScale, strike});
        const auto number = texts.get({formatDateOnce(date, QStringLiteral("d"), style.locale), dateText, c, 1,
                                       style.textScale, strike});
        const double dw = number->size.width();
        const double nw = day->size.width();
        if (month) {
            // The clip keeps a wide label inside its column. It is lifted before the separator
            // line is drawn, which would otherwise lose the half that lies outside.
            painter.save();
            painter.setClipRect(QRectF(x, 0, c, H), Qt::IntersectClip);
            // Number, a gap of 2 and weekday are centred as one block: in a column of 60 with
            // widths 14 and 16 the block is 32 wide and starts 14 in.
            const double start = x + (c - (dw + 2 + nw)) / 2;
            const double y = (H - std::max(number->size.height(), day->size.height())) / 2;
            if (!layout.rightToLeft) {
                number->draw(painter, QPointF(start, y));
                day->draw(painter, QPointF(start + dw + 2, y));
            } else {
                day->draw(painter, QPointF(start, y));
                number->draw(painter, QPointF(start + nw + 2, y));
            }
            painter.restore();
            x += layout.rightToLeft ? -c : c;
            painter.setPen(linePen);
            painter.drawLine(QLineF(x, 0, x, H));
            continue;
        }
        // The label may not pass the end of its day. With days 800 wide, a scroll offset of 780
        // and widths 10 and 60, the label would end at 862, so x moves back to 800 - 82 = 718 and
        // the label slides out to the left.
        const double dayEnd = (j + 1) * c;
        if (x + dw + 12 + nw > dayEnd)
            x = dayEnd - (dw + 12 + nw);
        const double middle = H / 2;
        if (!layout.rightToLeft) {
            number->draw(painter, QPointF(x + 6, middle - number->size.height() / 2));
            day->draw(painter, QPointF(x + dw + 12, middle - day->size.height() / 2));
        } else {
            number->draw(painter, QPointF(W - x - 6 - dw, middle - number->size.height() / 2));
            day->draw(painter, QPointF(W - x - 12 - nw - dw, middle - day->size.height() / 2));
        }
        // The first label started at the scroll offset, so the next one must take its start from
        // the day's end; from there on one day's width is added each time.
        x = j == firstIndex ? dayEnd : x + c;
    }
    painter.restore();
}

// The dot is drawn after the line and covers its end. Line and dot are in the body's content
// coordinates, so the painter has to be scrolled already.
void paintCurrentTimeIndicator(QPainter &painter, const CurrentTimeMarker &marker, const ViewPaintStyle &style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = style.app.colorScheme.error;
    QPen pen(accent, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(marker.line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(marker.dot, marker.dotRadius, marker.dotRadius);
    painter.restore();
}

QString timeRulerLabel(const QDateTime &t, const QString &locale)
{
    return joinFormattedDateParts(t, {QStringLiteral("h"), QStringLiteral("a")}, locale);
}

void paintTimeRuler(QPainter &painter, const QSizeF &size, const TimeRulerModel &model, const ViewPaintStyle &style,
                    TextLayoutCache &texts)
{
    const double W = size.width();
    const double H = size.height();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    ui::TextStyle primary = ui::applyAppFont(style.app.textTheme.bodySmall);
    primary.color = secondaryTextOf(style.app);
    ui::TextStyle secondary = primary;
    secondary.color = withAlphaF(secondaryTextOf(style.app), 0.6);
    secondary.size = 0.85 * primary.size;
    // The second zone needs both zones named and is shown on the vertical ruler alone.
    const bool wantSecondary = model.secondaryTimeZone && model.calendarTimeZone && !model.isTimeline;
    double lineY = model.slotExtent;
    double x = model.isTimeline && model.rightToLeft ? W : 0;
    const int first = model.isTimeline ? 0 : 1;
    const int last = model.isTimeline ? int(model.lineCount) - 1 : int(model.lineCount);
    for (int i = first; i <= last; ++i) {
        // Minutes past the first day carry over into the date: with 30 minute slots, i = 50 gives
        // 1500 minutes, which is day 1 plus 60 minutes, so 01:00.
        const int minutes = i * model.minutesPerSlot;
        // Along a timeline the labels run on through the following days.
        const QDateTime at(model.firstDate.addDays(minutes / 1440), QTime(0, 0).addSecs((minutes % 1440) * 60));
        const QString primaryText = timeRulerLabel(at, style.locale);
        std::optional<QString> secondaryText;
        if (wantSecondary) {
            const QTimeZone calendarZone(model.calendarTimeZone->toUtf8());
            const QTimeZone secondZone(model.secondaryTimeZone->toUtf8());
            // A zone name Qt does not know leaves the second text empty, and the line falls back
            // to a single label.
            if (calendarZone.isValid() && secondZone.isValid()) {
                // The offsets come in seconds and are taken for this label's time, so a clock
                // change is followed label by label. A calendar at +60 minutes and a second zone
                // at -300 give d = 360, and 09:00 is written as 03:00 below it.
                const int d = calendarZone.offsetFromUtc(at) / 60 - secondZone.offsetFromUtc(at) / 60;
                secondaryText = timeRulerLabel(at.addSecs(-d * 60), style.locale);
            }
        }
        if (model.isTimeline) {
            const auto label = texts.get({primaryText, primary, model.slotExtent, 1, style.textScale});
            // A label taller than the ruler is left out, but x still advances so that the later
            // ones keep their places.
            if (label->size.height() <= H) {
                const double lx = model.rightToLeft ? x - label->size.width() - 2 : x + 2;
                label->draw(painter, QPointF(lx, (H - label->size.height()) / 2));
            }
            x += model.rightToLeft ? -model.slotExtent : model.slotExtent;
            continue;
        }
        if (!secondaryText) {
            const auto label = texts.get({primaryText, primary, W, 1, style.textScale});
            label->draw(painter, QPointF(std::max(0.0, W - label->size.width() - 12), lineY - label->size.height() / 2));
        } else {
            const auto top = texts.get({primaryText, primary, W, 1, style.textScale});
            const auto bottom = texts.get({*secondaryText, secondary, W, 1, style.textScale});
            // The two labels and the gap of 2 are centred on the line together: heights of 14 and
            // 12 make 28, so the upper one starts 14 above the line.
            const double y = lineY - (top->size.height() + bottom->size.height() + 2) / 2;
            top->draw(painter, QPointF(std::max(0.0, W - top->size.width() - 12), y));
            bottom->draw(painter,
                         QPointF(std::max(0.0, W - bottom->size.width() - 12), y + top->size.height() + 2));
        }
        lineY += model.slotExtent;
        if (std::lround(lineY) == std::lround(H))
            break;
    }
    painter.restore();
}

namespace {

// Draws the bands around the body. Each one moves the painter to its own corner and clips to its
// own size, since the band painters work from their own origin, and an empty rectangle means the
// view lacks that band.
void paintBands(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
                double scrollOffset)
{
    if (!layout.headerRect.isEmpty()) {
        painter.save();
        painter.translate(layout.headerRect.topLeft());
        if (isTimelineView(layout.view)) {
            // The clip is set before the scroll is applied, so it stays on the band while the
            // content moves beneath it.
            painter.setClipRect(QRectF(QPointF(0, 0), layout.headerRect.size()), Qt::IntersectClip);
            painter.translate(-scrollOffset, 0);
            paintTimelineHeader(painter, QSizeF(layout.bodyContentSize.width(), layout.headerRect.height()), layout,
                                style, texts, scrollOffset);
        } else {
            paintViewHeader(painter, layout, style, texts);
        }
        painter.restore();
    }
    if (!layout.rulerRect.isEmpty() && !layout.visibleDates.isEmpty()) {
        painter.save();
        painter.translate(layout.rulerRect.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), layout.rulerRect.size()), Qt::IntersectClip);
        painter.translate(-scrollOffset, 0);
        TimeRulerModel model;
        model.slotExtent = layout.slotExtent;
        model.minutesPerSlot = layout.minutesPerSlot;
        // The slots are counted from the widths. Rounding matters because paintTimeRuler cuts the
        // count to an integer, and a quotient of 23.9999 would lose the last label. A slot width
        // of zero gives no labels instead of a division by zero.
        model.lineCount = layout.slotExtent > 0 ? std::round(layout.bodyContentSize.width() / layout.slotExtent) : 0;
        model.rightToLeft = layout.rightToLeft;
        model.isTimeline = true;
        model.firstDate = layout.visibleDates.first().date();
        paintTimeRuler(painter, QSizeF(layout.bodyContentSize.width(), layout.rulerRect.height()), model, style, texts);
        painter.restore();
    }
    if (!layout.allDayRect.isEmpty()) {
        painter.save();
        painter.translate(layout.allDayRect.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), layout.allDayRect.size()), Qt::IntersectClip);
        paintAllDayPanel(painter, layout, style, texts);
        painter.restore();
    }
}

// Clips to the body band and moves to its content's origin at the scroll position.
void enterBody(QPainter &painter, const PageLayout &layout, double scrollOffset)
{
    // Neither clip nor shift is undone here, so callers save the painter first. The clip precedes
    // the scroll so that it stays on the body band. Timelines scroll sideways and day-like views
    // up and down; other views are not moved.
    painter.setClipRect(layout.bodyRect, Qt::IntersectClip);
    painter.translate(layout.bodyRect.topLeft());
    if (isTimelineView(layout.view))
        painter.translate(-scrollOffset, 0);
    else if (isDayLikeView(layout.view))
        painter.translate(0, -scrollOffset);
}

void paintBodyContent(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                      TextLayoutCache &texts)
{
    // This is the part of the body that may be kept in images, so nothing that changes with the
    // clock's minute belongs here. The ground comes first because the tiles lie over it.
    if (layout.view == CalendarView::month)
        paintMonthCells(painter, layout, style, texts);
    else
        paintTimeSlots(painter, layout, style);
    paintItemTiles(painter, layout, style, texts);
}

// The body drawn straight onto the painter, with the current time over it.
void paintBodyDirect(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
                     double scrollOffset)
{
    painter.save();
    enterBody(painter, layout, scrollOffset);
    paintBodyContent(painter, layout, style, texts);
    if (layout.currentTime)
        paintCurrentTimeIndicator(painter, *layout.currentTime, style);
    painter.restore();
}

} // namespace

// Draws the whole page with no state beyond the text cache, so it suits a painter that is used
// once. Hover outlines are drawn along with the tiles here, straight from the style's hover key.
void paintPage(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
               double scrollOffset)
{
    painter.save();
    paintBands(painter, layout, style, texts, scrollOffset);
    if (!layout.bodyRect.isEmpty())
        paintBodyDirect(painter, layout, style, texts, scrollOffset);
    painter.restore();
}

namespace {

// Decides whether a placement may keep its pixels. A new PlacedItem field that alters the drawing
// has to be compared here too, or the kept images would go on showing the old state.
bool samePlacement(const PlacedItem &a, const PlacedItem &b)
{
    return a.reusable == b.reusable && a.firstDayIndex == b.firstDayIndex && a.lastDayIndex == b.lastDayIndex &&
           a.rowPosition == b.rowPosition && a.rowTotal == b.rowTotal && a.isSpanned == b.isSpanned &&
           a.tile == b.tile && a.item == b.item;
}

// A tile drawn by a delegate depends on the info it is handed, so the infos are compared in
// addition to the placements.
bool sameTileInfo(const AppointmentBuilderInfo &a, const AppointmentBuilderInfo &b)
{
    return a.date == b.date && a.bounds == b.bounds && a.availableHeight == b.availableHeight && a.items == b.items;
}

// What a placement may paint on, hover outline and antialiased rim included.
QRectF paintedArea(const PlacedItem &p)
{
    // A placement without a tile yields an empty rectangle, which invalidate ignores.
    return p.tile ? p.tile->rect.adjusted(-2, -2, 2, 2) : QRectF();
}

} // namespace

// Collects the style values that the body's images depend on. Of the time only the date is taken,
// so a new minute keeps the images while a new day drops them. Hover is left out because it is
// drawn over the images or in the bands, and timeSlots because only the headers read it. A style
// value newly used by the body painters must be added here, or old images would stay.
PageBodyTiles::Look PageBodyTiles::lookOf(const ViewPaintStyle &style)
{
    Look look;
    look.brightness = style.app.brightness;
    look.colors = style.app.colorScheme;
    look.texts = style.app.textTheme;
    look.calendar = style.calendar;
    look.todayHighlightColor = style.todayHighlightColor;
    look.cellBorderColor = style.cellBorderColor;
    look.textScale = style.textScale;
    look.isMobilePlatform = style.isMobilePlatform;
    look.locale = style.locale;
    look.today = style.now.date();
    look.monthSettings = style.monthSettings;
    return look;
}

// Marks the images as stale but keeps their memory, which the next paint uses again if the size
// still matches.
void PageBodyTiles::invalidateAll()
{
    for (Tile &tile : m_tiles)
        tile.valid = false;
}

// Marks the images that a rectangle in content coordinates touches. With sides of 100, a rectangle
// from 90 to 210 marks columns 0, 1 and 2. Positions without an image are passed over, as they
// will be drawn when first needed. Before the first paint there is no side to divide by, so it
// returns at once.
void PageBodyTiles::invalidate(const QRectF &r)
{
    if (r.isEmpty() || m_tiles.isEmpty() || m_side.isEmpty())
        return;
    const int left = int(std::floor(r.left() / m_side.width()));
    const int right = int(std::floor(r.right() / m_side.width()));
    const int top = int(std::floor(r.top() / m_side.height()));
    const int bottom = int(std::floor(r.bottom() / m_side.height()));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const auto found = m_tiles.find(QPoint(x, y));
            if (found != m_tiles.end())
                found->valid = false;
        }
}

// Compares the old layout a with the new one b, and their delegates, and marks only what differs.
// Call it with both before painting the new layout, because paint does not compare layouts itself.
void PageBodyTiles::relayout(const PageLayout &a, const PageLayout &b, const PageDelegates &da,
                             const PageDelegates &db)
{
    // Anything but the items reaches across the whole body (a cell, a line, a shaded time).
    const bool sameGround = a.view == b.view && a.view != CalendarView::month && a.visibleDates == b.visibleDates &&
                            a.rightToLeft == b.rightToLeft && a.bodyContentSize == b.bodyContentSize &&
                            a.gridLines == b.gridLines && a.shadedRects == b.shadedRects &&
                            a.blackoutDates == b.blackoutDates && a.minDate == b.minDate && a.maxDate == b.maxDate &&
                            bool(da.tile) == bool(db.tile) && bool(da.more) == bool(db.more);
    // A month page ends here as well, since sameGround excludes it: it is a single image, so any
    // change redraws all of it.
    if (!sameGround) {
        invalidateAll();
        return;
    }
    // Items are compared by position in the list. One inserted at the front shifts the rest, so
    // they all count as changed; that costs extra drawing but leaves no stale image.
    const qsizetype common = std::min(a.items.size(), b.items.size());
    for (qsizetype i = 0; i < common; ++i) {
        const bool same = samePlacement(a.items[i], b.items[i]) &&
                          (!db.tile || (i < da.tileInfos.size() && i < db.tileInfos.size() &&
                                        sameTileInfo(da.tileInfos[i], db.tileInfos[i])));
        if (same)
            continue;
        // Both places are needed: the old one to remove the tile from its former spot, the new one
        // to draw it.
        invalidate(paintedArea(a.items[i]));
        invalidate(paintedArea(b.items[i]));
    }
    // Past the common length, the old list holds tiles that are gone and the new list tiles that
    // were added; at most one of the two loops runs.
    for (qsizetype i = common; i < a.items.size(); ++i)
        invalidate(paintedArea(a.items[i]));
    for (qsizetype i = common; i < b.items.size(); ++i)
        invalidate(paintedArea(b.items[i]));
}

// Draws the body from images, filling those that are missing or stale on the way. First the images
// that no longer suit the look, ratio or side are dropped, then those far from the view, and then
// the exposed ones are drawn. Hover outlines and the current time follow directly on the painter,
// so they can change without touching an image.
void PageBodyTiles::paint(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style,
                          TextLayoutCache &texts, double scrollOffset)
{
    painter.save();
    enterBody(painter, layout, scrollOffset);
    // The device actually painted on (a widget rendered into an image paints on the image),
    // and the zoom the painter carries.
    const QPaintDevice *device =
        painter.paintEngine() && painter.paintEngine()->paintDevice() ? painter.paintEngine()->paintDevice()
                                                                       : painter.device();
    // The images are made in the pixels they will end up on: a screen ratio of 2 under a zoom of
    // 1.5 needs 3 pixels per unit. At another ratio they would be resampled and blurred.
    const qreal ratio = (device ? device->devicePixelRatioF() : 1) * std::abs(painter.transform().m11());
    Look look = lookOf(style);
    if (ratio != m_ratio || !m_look || !(*m_look == look)) {
        m_tiles.clear();
        m_ratio = ratio;
        m_look = std::move(look);
    }
    const QRectF content(QPointF(0, 0), layout.bodyContentSize);
    // A month page is one screen of cells whose screens' painters draw each cell and region
    // once: one image.
    const QSizeF side = layout.view == CalendarView::month ? layout.bodyContentSize : QSizeF(kTileSide, kTileSide);
    // The keys are column and row in units of the side, so with a new side the old keys would name
    // other places.
    if (side != m_side) {
        m_tiles.clear();
        m_side = side;
    }
    // The clip's bounds are in the painter's current coordinates, and enterBody has already moved
    // those to the content, so this can be divided by the side directly.
    const QRectF seen = painter.clipBoundingRect().intersected(content);
    if (!seen.isEmpty() && !side.isEmpty()) {
        const int left = int(std::floor(seen.left() / side.width()));
        // The small step back keeps an edge that falls exactly on a border from pulling in the
        // next image: with sides of 100, a right edge at 200 ends at column 1, not 2.
        const int right = int(std::floor((seen.right() - 1e-6) / side.width()));
        const int top = int(std::floor(seen.top() / side.height()));
        const int bottom = int(std::floor((seen.bottom() - 1e-6) / side.height()));
        // Images more than a screen's height or width away from what the body shows at this
        // scroll position go (a small repaint, of the clock's marker say, keeps the rest);
        // they are drawn again if they come back.
        QRectF shown(QPointF(0, 0), layout.bodyRect.size());
        if (isTimelineView(layout.view))
            shown.translate(scrollOffset, 0);
        else if (isDayLikeView(layout.view))
            shown.translate(0, scrollOffset);
        // One body size plus one image side is kept in each direction: a body 600 high with sides
        // of 100 keeps images up to 700 above and below.
        const double keepX = shown.width() + side.width();
        const double keepY = shown.height() + side.height();
        const QRectF kept = shown.adjusted(-keepX, -keepY, keepX, keepY);
        m_tiles.removeIf([&](const QHash<QPoint, Tile>::iterator &it) {
            const QPoint k = it.key();
            return !kept.intersects(QRectF(QPointF(k.x() * side.width(), k.y() * side.height()), side));
        });
        // The images are drawn without the hover key. An outline caught in an image would stay
        // there after the pointer had left.
        ViewPaintStyle still = style;
        still.hoverKey.reset();
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const QRectF area =
                    QRectF(QPointF(x * side.width(), y * side.height()), side).intersected(content);
                if (area.isEmpty())
                    continue;
                // A position seen for the first time gets a new entry here, which is then filled
                // like a stale one.
                Tile &tile = m_tiles[QPoint(x, y)];
                if (!tile.valid) {
                    // Rounded up so that a part of a pixel at the content's edge is still covered:
                    // 33.3 units at a ratio of 1.5 are 49.95 pixels, so 50.
                    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
                    if (tile.image.size() != pixels)
                        tile.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                    // Set before the painter opens on the image, so that it works in page units,
                    // and drawImage later places the image at its size in units instead of pixels.
                    tile.image.setDevicePixelRatio(ratio);
                    // A new QImage holds undefined pixels and a reused one its former content, so
                    // both must be cleared. Transparent lets whatever lies behind the body show
                    // through.
                    tile.image.fill(Qt::transparent);
                    QPainter layer(&tile.image);
                    // The shift lets the body painters keep using content coordinates, and the
                    // clip makes paintItemTiles skip the items that do not touch this image.
                    layer.translate(-area.topLeft());
                    layer.setClipRect(area);
                    paintBodyContent(layer, layout, still, texts);
                    // The painter has to let go of the image before it is drawn below.
                    layer.end();
                    tile.valid = true;
                    ++m_renders;
                }
                painter.drawImage(area.topLeft(), tile.image);
            }
        }
    }
    // Outlines go over the images on each paint, so hover costs no image. Placements are walked in
    // full because the hovered item may have more than one, and paintHoverOutline returns early
    // for the others.
    if (style.hoverKey && layout.view != CalendarView::month) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const PlacedItem &p : layout.items)
            if (!p.reusable && p.item && p.tile)
                paintHoverOutline(painter, *p.tile, *p.item, style, 0.3);
    }
    // The marker is drawn last and straight onto the painter, above tiles and outlines alike,
    // which lets it move each minute over unchanged images.
    if (layout.currentTime)
        paintCurrentTimeIndicator(painter, *layout.currentTime, style);
    painter.restore();
}

// Gives the same page as paintPage, with the bands drawn afresh each time and the body taken from
// the images. The same tiles object must be passed from paint to paint for the images to be of
// use, and it must have been told of layout changes in between.
void paintPageTiled(QPainter &painter, const PageLayout &layout, const ViewPaintStyle &style, TextLayoutCache &texts,
                    PageBodyTiles &tiles, double scrollOffset)
{
    painter.save();
    paintBands(painter, layout, style, texts, scrollOffset);
    if (!layout.bodyRect.isEmpty())
        tiles.paint(painter, layout, style, texts, scrollOffset);
    painter.restore();
}

} // namespace quorin::calendar_engine
