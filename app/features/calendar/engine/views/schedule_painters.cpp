/*
 * Paints the agenda list row by row and supplies semantics entries for its headers.
 * paintScheduleRow handles a whole row: it moves the painter to the row's corner, splits day rows
 * into a label column and an item column, and hands each part to a painter that draws from its own
 * origin at (0, 0). Texts are laid out through the shared TextLayoutCache before they are placed,
 * since centring and right-to-left positions need their size. Each of these painters restores the
 * painter state before it returns.
 */
#include "app/features/calendar/engine/views/schedule_painters.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/features/calendar/engine/views/view_painters.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

const QColor kEmptyTextGrey(158, 158, 158);

QDateTime midnight(QDate date) { return QDateTime(date, QTime(0, 0)); }

// A pattern in runs of equal letters ("hh:mm a" gives hh, :, mm, a space, a), each
// formatted on its own.
QStringList datePatternParts(const QString &pattern)
{
    QStringList parts;
    for (const QChar c : pattern) {
        if (!parts.isEmpty() && parts.last().back() == c)
            parts.last().append(c);
        else
            parts.append(QString(c));
    }
    return parts;
}

QString formatParts(const QDateTime &t, const QString &pattern, const QString &locale)
{
    return joinFormattedDateParts(t, datePatternParts(pattern), locale);
}

// Text runs by the language, the first two letters of the locale ("ar_EG" gives "ar"), while the
// rows are mirrored by style.rightToLeft; the two are separate inputs.
Qt::LayoutDirection rowDirection(const QString &locale) { return textDirectionForLocale(locale.left(2)); }

QColor withAlphaOf(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

QColor secondaryTextOf(const ui::ThemeData &app)
{
    return app.colorScheme.inverseSurface.isValid() ? app.colorScheme.inverseSurface : app.colorScheme.onSurface;
}

void fillRoundedRect(QPainter &painter, const QRectF &r, double radius, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(r, radius, radius);
    painter.setBrush(Qt::NoBrush);
}

std::optional<PartialTextStyle> weekHeaderStyle(const SchedulePaintStyle &style)
{
    return style.settings ? style.settings->weekHeader.textStyle : std::nullopt;
}

// Two texts on one line sharing a baseline; returns the second's left edge.
void drawOnBaseline(QPainter &painter, const LaidOutText &first, const LaidOutText &second, const QPointF &at)
{
    first.draw(painter, at);
    // With baselines at 14 and 11 the second text starts 3 lower than the first.
    second.draw(painter, QPointF(at.x() + first.size.width(), at.y() + first.firstBaseline - second.firstBaseline));
}

} // namespace

// Draws one of three single-line headers, mirrored for right-to-left. The end date matters only to
// the week header, where a missing one counts as the start date. Texts get the canvas width less
// 10, held at 0 on a canvas narrower than that.
void paintScheduleHeader(QPainter &painter, const QSizeF &canvas, ScheduleHeaderKind kind, QDate start,
                         std::optional<QDate> end, const SchedulePaintStyle &style, TextLayoutCache &texts)
{
    const double W = canvas.width();
    const double H = canvas.height();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), canvas), Qt::IntersectClip);
    const double width = std::max(0.0, W - 10);
    const ui::TextStyle medium = style.app.textTheme.bodyMedium;
    switch (kind) {
    case ScheduleHeaderKind::monthBanner: {
        ui::TextStyle banner = style.app.textTheme.bodyLarge;
        banner.weight = 400;
        banner.size = 20;
        banner.color = QColor(0xFFFFFFFF);
        const auto text = texts.get({formatParts(midnight(start), QStringLiteral("MMMM yyyy"), style.locale), banner,
                                     width, 1, style.textScale});
        // The banner text stands 15% of the width in from the leading edge and one text height
        // down: on a canvas 400 wide a text 120 wide starts at 60, or at 400 - 120 - 60 = 220 when
        // mirrored.
        const double x = style.rightToLeft ? W - text->size.width() - 0.15 * W : 0.15 * W;
        text->draw(painter, QPointF(x, text->size.height()));
        break;
    }
    case ScheduleHeaderKind::weekHeader: {
        const QDate last = end.value_or(start);
        const bool sameMonth = start.year() == last.year() && start.month() == last.month();
        const QString month = formatDatePattern(midnight(start), QStringLiteral("MMM"));
        const QString from = formatParts(midnight(start), QStringLiteral("dd"), style.locale);
        // Only the start's month is named; an end date in another month is set off by one more
        // space.
        const QString to = formatParts(midnight(last), sameMonth ? QStringLiteral("dd") : QStringLiteral(" dd"),
                                       style.locale);
        ui::TextStyle monthStyle = medium;
        monthStyle.size = 15;
        monthStyle.color = QColor(0xFF9E9E9E);
        monthStyle = mergeTextStyle(monthStyle, weekHeaderStyle(style));
        ui::TextStyle rangeStyle = medium;
        rangeStyle.color = secondaryTextOf(style.app);
        const auto first = texts.get({month, monthStyle, width, 1, style.textScale});
        const auto range = texts.get({QStringLiteral("  ") + from + QStringLiteral(" - ") + to, rangeStyle,
                                      std::max(0.0, width - first->size.width()), 1, style.textScale});
        const double textWidth = first->size.width() + range->size.width();
        const double textHeight = std::max(first->size.height(), range->size.height());
        const double x = style.rightToLeft ? W - textWidth : 0;
        // Centres the line on y = 10, the middle of the 20-high area that scheduleHeaderSemantics
        // reports: a text 16 high starts at 2.
        drawOnBaseline(painter, *first, *range, QPointF(x, 10 - textHeight / 2));
        break;
    }
    case ScheduleHeaderKind::noEvents: {
        const ui::TextStyle s = mergeTextStyle(medium, weekHeaderStyle(style));
        const auto text = texts.get({QStringLiteral("No events"), s, width, 1, style.textScale});
        const double x = style.rightToLeft ? W - text->size.width() - 10 : 10;
        text->draw(painter, QPointF(x, (H - text->size.height()) / 2));
        break;
    }
    }
    painter.restore();
}

// Draws a day's label in one of two forms. On a narrow layout the weekday stands centred above the
// number; otherwise number, month and weekday share one line. The form is chosen by
// style.viewWidth and not by the canvas, which is just the label column when paintScheduleRow
// calls this.
void paintScheduleDayHeader(QPainter &painter, const QSizeF &canvas, QDate date,
                            const std::optional<ScheduleHover> &hover, const SchedulePaintStyle &style,
                            TextLayoutCache &texts)
{
    const double W = canvas.width();
    const double H = canvas.height();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), canvas), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool narrow = isNarrowScheduleLayout(style.isMobilePlatform, style.viewWidth);
    const bool isToday = date == style.now.date();
    const ui::ThemeData &app = style.app;
    ui::TextStyle dayStyle = app.textTheme.bodySmall;
    dayStyle.weight = 500;
    dayStyle.size = 10;
    dayStyle.color = withAlphaOf(app.colorScheme.onSurface, 0.54);
    ui::TextStyle dateStyle = app.textTheme.bodyMedium;
    dateStyle.size = 18;
    dateStyle.color = app.colorScheme.onSurface;
    if (style.settings) {
        dayStyle = mergeTextStyle(dayStyle, style.settings->dayHeader.dayTextStyle);
        dateStyle = mergeTextStyle(dateStyle, style.settings->dayHeader.dateTextStyle);
    }
    // Today's style replaces the date style as a whole, settings included; only the size is
    // carried over, so the number stays as large as on other days.
    if (isToday && style.calendar.todayTextStyle) {
        ui::TextStyle today = *style.calendar.todayTextStyle;
        today.size = dateStyle.size;
        dateStyle = today;
    }
    const QColor hoverFill = isToday ? QColor(0, 0, 0, 26)
                                     : (style.calendar.brightness == ui::Brightness::dark ? QColor(255, 255, 255, 10)
                                                                                          : QColor(0, 0, 0, 10));
    const QString dayFormat = style.settings ? style.settings->dayHeader.dayFormat : QStringLiteral("E");
    const auto number = texts.get({QString::number(date.day()), dateStyle, W, 1, style.textScale});
    const auto box = [&](double x, double y) {
        return QRectF(QPointF(x - 5.5, y - 2),
                      QPointF(x + number->size.width() + 5.5, y + number->size.height() + 2));
    };
    const auto hovered = [&](double x, double y, bool mirror) {
        if (!hover || hover->date != date)
            return false;
        const double px = mirror && style.rightToLeft ? W - hover->point.x() : hover->point.x();
        const double py = hover->point.y();
        return px > x && px < x + number->size.width() && py > y && py < y + number->size.height();
    };
    if (!narrow) {
        // Two digits set the width of the number column, so that one-digit days are centred in it
        // and the text beside it stays aligned. With "30" 20 wide, "7" 10 wide and W = 300, o is
        // 60 left to right, the number starts at 65 and the text at 60 + 20 + 18 = 98.
        const auto ref = texts.get({QStringLiteral("30"), dateStyle, W, 1, style.textScale});
        const double o = style.rightToLeft ? W - W / 5 : W / 5;
        const double x = std::max(0.0, (ref->size.width() - number->size.width()) / 2) + o;
        const double y = (H - ref->size.height()) / 2;
        // The fills come before the number, and the hover tint after today's highlight, because
        // each covers what was painted earlier.
        if (isToday)
            fillRoundedRect(painter, box(x, y), 4, style.todayHighlightColor);
        if (hovered(x, y, true))
            fillRoundedRect(painter, box(x, y), 4, hoverFill);
        number->draw(painter, QPointF(x, y));
        const QString pattern =
            style.rightToLeft ? dayFormat + QStringLiteral(", MMM") : QStringLiteral("MMM, ") + dayFormat;
        const QString rest = formatParts(midnight(date), pattern, style.locale).toUpper();
        if (!style.rightToLeft) {
            const double rx = o + ref->size.width() + 18;
            if (rx <= W) {
                const auto text = texts.get({rest, dayStyle, W - rx, 1, style.textScale});
                text->draw(painter, QPointF(rx, (H - text->size.height()) / 2));
            }
        } else {
            const auto text = texts.get({rest, dayStyle, o, 1, style.textScale});
            // The text ends 18 before the number column and is left out when it would start at or
            // beyond the left edge.
            const double rx = o - (text->size.width() + 18);
            if (rx > 0)
                text->draw(painter, QPointF(rx, (H - text->size.height()) / 2));
        }
    } else {
        const auto weekday = texts.get({formatWithDatePattern(midnight(date), QStringLiteral("E"), style.locale).toUpper(),
                                        dayStyle, W, 1, style.textScale});
        weekday->draw(painter, QPointF((W - weekday->size.width()) / 2, 6));
        const double x = (W - number->size.width()) / 2;
        // The weekday is drawn at 6, so adding 6 to its height sets the number directly below it,
        // while 14 leaves a gap of 8, with room for today's box, which reaches 2 above the number.
        const double y = weekday->size.height() + (style.isMobilePlatform && !isToday ? 6 : 14);
        if (isToday)
            fillRoundedRect(painter, box(x, y), 4, style.todayHighlightColor);
        if (hovered(x, y, false))
            fillRoundedRect(painter, box(x, y), 4, hoverFill);
        number->draw(painter, QPointF(x, y));
    }
    painter.restore();
}

namespace {

// The row's text painter set-up: one style, the locale's direction, lines from a height.
struct RowText {
    // Held by reference, as is the cache: a RowText must not outlive the style and the cache it
    // was made from.
    const SchedulePaintStyle &style;
    ui::TextStyle rowStyle;
    TextLayoutCache &texts;

    double lineHeight() const { return lineHeightOf(rowStyle, style.textScale); }
    // floor((h - 10) / line height) lines when that is above 1, with ".." at the cut.
    int linesFor(double h) const
    {
        // At a line height of 20, a height of 70 gives 60 / 20 = 3 lines; a height of 25 gives 0,
        // raised to 1.
        const int n = int(std::floor((h - 10) / lineHeight()));
        return n > 1 ? n : 1;
    }
    std::shared_ptr<const LaidOutText> get(const QString &text, double width, int lines = 1) const
    {
        TextRequest request{text, rowStyle, std::max(0.0, width), lines, style.textScale};
        request.direction = rowDirection(style.locale);
        request.ellipsis = lines > 1 ? QStringLiteral("..") : QString();
        return texts.get(request);
    }
};

} // namespace

// Draws a day's items on tiles computed beforehand, or a single message when there is no date or
// nothing to show. A wide row, which needs schedule settings as well as enough width, has a
// coloured dot, a time column and the subject on no fill; other rows are filled with the item's
// colour and hold their text inside. The end glyphs come after the text, at the height the text
// branch worked out.
void paintScheduleDay(QPainter &painter, const QSizeF &box, const std::optional<QDate> &date,
                      const QList<PlacedItem> &rows, double dateColumnWidth, const SchedulePaintStyle &style,
                      TextLayoutCache &texts)
{
    const double W = box.width();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    bool anyItem = false;
    // Entries without an item or a tile are skipped when painting, so they must not count here; a
    // list of just such entries shows the message.
    for (const PlacedItem &row : rows)
        anyItem = anyItem || (row.item && row.tile);
    if (!date || !anyItem) {
        ui::TextStyle empty = style.app.textTheme.bodyMedium;
        empty.color = kEmptyTextGrey;
        empty.size = 15;
        TextRequest request{date ? QStringLiteral("No events") : QStringLiteral("No selected date"), empty,
                            std::max(0.0, W - 10), 1, style.textScale};
        request.direction = rowDirection(style.locale);
        const auto text = texts.get(request);
        text->draw(painter, QPointF(style.rightToLeft ? W - text->size.width() - 12 : 12, 19));
        painter.restore();
        return;
    }
    // The box leaves out the date column, so that width is added back before testing for a narrow
    // layout.
    const bool narrow = isNarrowScheduleLayout(style.isMobilePlatform, W + dateColumnWidth);
    const bool wide = style.settings.has_value() && !narrow;
    ui::TextStyle rowStyle = style.app.textTheme.bodyMedium;
    rowStyle.size = 13;
    rowStyle.color = wide && style.calendar.brightness == ui::Brightness::light ? QColor(0, 0, 0, 221)
                                                                                 : QColor(0xFFFFFFFF);
    const RowText text{style, rowStyle, texts};
    // The time column takes 30% of the width less 12, up to 200: W = 512 gives 150, while W = 1012
    // would give 300 and stays at 200.
    const double c = wide ? std::min((W - 12) * 0.3, 200.0) : 0;
    const bool rtl = style.rightToLeft;
    const QString dayTime = QStringLiteral("hh:mm a");
    for (const PlacedItem &row : rows) {
        if (!row.item || !row.tile)
            continue;
        const CalendarItem &item = *row.item;
        const QRectF R = row.tile->rect;
        const double H = R.height();
        const double radius = row.tile->radius;
        const double g = clampToTile(R, style.isMobilePlatform ? rowStyle.size : 1.5 * rowStyle.size);
        if (!wide)
            fillRoundedRect(painter, R, radius, item.color);
        const bool multiDay = item.actualEndTime.date().day() != item.actualStartTime.date().day() || item.isSpanned;
        const bool recurring = item.recurrenceRule && !item.recurrenceRule->isEmpty();
        const double x0 = R.left() + c;
        // Top of the main text within the row. Each branch below sets it, and endGlyph reads it to
        // line the glyphs up with the text.
        double subjectOffset = 0;
        bool endMark = false;
        double markFontSize = 2 * g;
        if (wide) {
            // The dot's radius is 6, or 2 less than half the height in rows up to 12 high: a
            // height of 10 gives 3.
            const double r = H / 2 > 6 ? 6 : H / 2 - 2;
            const double cx = rtl ? W - 3 * r : 3 * r;
            painter.setPen(Qt::NoPen);
            painter.setBrush(item.color);
            painter.drawEllipse(QPointF(cx, R.top() + H / 2), r, r);
            painter.setBrush(Qt::NoBrush);
            const double reserve = std::max(multiDay ? g + 10 : 0.0, recurring ? g + 10 : 0.0);
            // With r = 6 the dot spans 12 to 24 and the texts keep 5r = 30 clear for it. The time
            // then starts at 36 and has c - 6 of room, ending at c + 30, just where the subject
            // begins in a tile whose left is 0.
            const double x = x0 + 5 * r;
            const auto subject = text.get(item.subject, W - 12 - x - reserve, text.linesFor(H));
            const double sx = rtl ? W - subject->size.width() - 18 - c - 5 * r : x;
            subjectOffset = (H - subject->size.height()) / 2;
            subject->draw(painter, QPointF(sx, R.top() + subjectOffset));
            const QString time = !item.isAllDay && !item.isSpanned
                                     ? formatParts(item.actualStartTime, dayTime, style.locale) + QStringLiteral(" - ") +
                                           formatParts(item.actualEndTime, dayTime, style.locale)
                                     : QStringLiteral("All Day");
            const auto times = text.get(time, c - 6);
            const double tx = rtl ? W - times->size.width() - 18 - 5 * r : 6 + 5 * r;
            times->draw(painter, QPointF(tx, R.top() + (H - times->size.height()) / 2));
            endMark = multiDay;
            markFontSize = style.isMobilePlatform ? 2 * g : 2 * g / 1.5;
        } else if (multiDay) {
            // The mark shows only while the item's end lies on another date; on the end date
            // itself the label gets that space back.
            const bool continues = item.exactEndTime.date() != *date;
            const auto label = text.get(dayCountText(item, midnight(*date)), W - 16 - (continues ? g + 10 : 0),
                                        text.linesFor(H));
            const double lx = rtl ? W - label->size.width() - 18 : x0;
            subjectOffset = (H - label->size.height()) / 2;
            label->draw(painter, QPointF(lx, R.top() + subjectOffset));
            endMark = continues;
            markFontSize = style.isMobilePlatform ? 2 * g : 2 * g / 1.5;
        } else if (!item.isAllDay) {
            // One line is kept for the time below the subject: H = 70 at a line height of 20 gives
            // n = 3, so 2 for the subject. The pair is centred together: a subject 40 high gives v
            // = (70 - 60) / 2 = 5 and puts the time at 45.
            const int n = int(std::floor((H - 10) / text.lineHeight()));
            const int lines = n > 1 ? n - 1 : 1;
            const double reserve = recurring ? g + 10 : 0;
            const auto subject = text.get(item.subject, W - 12 - x0 - reserve, lines);
            const double v = (H - (text.lineHeight() + subject->size.height())) / 2;
            subject->draw(painter, QPointF(rtl ? W - subject->size.width() - 18 : x0, R.top() + v));
            const QString pattern = item.actualStartTime.date() == item.actualEndTime.date()
                                        ? dayTime
                                        : QStringLiteral("MMM dd, hh:mm a");
            const auto times = text.get(formatParts(item.actualStartTime, pattern, style.locale) +
                                            QStringLiteral(" - ") +
                                            formatParts(item.actualEndTime, pattern, style.locale),
                                        W - 18 - reserve);
            times->draw(painter, QPointF(rtl ? W - times->size.width() - 18 : x0, R.top() + v + subject->size.height()));
            subjectOffset = v;
        } else {
            const auto subject =
                text.get(item.subject, W - 16 - (recurring ? g + 10 : 0), text.linesFor(H));
            subjectOffset = (H - subject->size.height()) / 2;
            subject->draw(painter, QPointF(rtl ? W - subject->size.width() - 18 : x0, R.top() + subjectOffset));
        }
        // End glyphs from the row's end: the mark, then the recurrence glyph before it.
        double taken = 0;
        // Each glyph adds its own width and 8 to taken, so the order of the calls is the order
        // from the edge inwards. Left to right with the right edge at 300, a mark 12 wide starts
        // at 280 and the recurrence glyph ends at 272.
        const auto endGlyph = [&](const QString &glyph, const ui::TextStyle &glyphStyle, bool isMark) {
            const auto laid = texts.get({glyph, glyphStyle, W - 18, 1, style.textScale});
            if (!wide) {
                // In a filled row the text can reach under the glyph, so a strip in the item's own
                // colour covers it first. A wide row has no fill for such a strip to blend into.
                const QRectF strip = rtl ? QRectF(QPointF(R.left() + taken, R.top()),
                                                  QPointF(R.left() + taken + g + 8, R.bottom()))
                                         : QRectF(QPointF(R.right() - taken - g - 8, R.top()),
                                                  QPointF(R.right() - taken, R.bottom()));
                fillRoundedRect(painter, strip, radius, item.color);
            }
            const double w = laid->size.width();
            const double x = rtl ? 8 + taken : R.right() - w - 8 - taken;
            // Raises the mark by half of what its layout height exceeds half the scaled font size:
            // a layout 30 high at size 26 and scale 1 goes up by (30 - 13) / 2 = 8.5.
            const double a = isMark ? (laid->size.height() - glyphStyle.size * style.textScale / 2) / 2 : 0;
            laid->draw(painter, QPointF(x, R.top() + subjectOffset - a));
            taken += w + 8;
        };
        if (endMark) {
            ui::TextStyle mark;
            mark.family = QString::fromLatin1(ui::kAppFontFamily);
            mark.size = markFontSize;
            mark.color = rowStyle.color;
            endGlyph(QString(QChar(rtl ? 0x00AB : 0x00BB)), mark, true);
        }
        // rowStyle.color was set before the loop, so it holds a value to dereference here.
        if (recurring || item.recurrenceId)
            endGlyph(recurrenceGlyph(item), recurrenceGlyphStyle(*rowStyle.color, g), false);
    }
    painter.restore();
}

// Gives the label's top inside its row, where contentTop is the row's top in the visible list.
// With content 100 high and a header of 50, a contentTop of 20 gives 0, -30 gives 30 and -70 gives
// 50, because the header has to end with the content. The header must not be taller than the
// content, or the result turns negative.
double stickyHeaderOffset(double contentTop, double contentHeight, double headerHeight)
{
    double y = -contentTop;
    if (y > contentHeight)
        y = contentHeight;
    // A NaN fails the other comparisons, so without its own test it would be returned as the
    // position.
    if (std::isnan(y) || y <= 0)
        y = 0;
    if (headerHeight + y >= contentHeight)
        y = contentHeight - headerHeight;
    return y;
}

// Draws one list row at rect, whose top falls below 0 as the row scrolls off and so drives the
// sticky label. Month and week headers use the whole row; day and no-events rows share the label
// column and differ only on the item side. weekStart is read only for week headers.
void paintScheduleRow(QPainter &painter, const QRectF &rect, const AgendaRow &row, QDate weekStart,
                      double dateColumnWidth, const std::optional<ScheduleHover> &hover,
                      const SchedulePaintStyle &style, TextLayoutCache &texts)
{
    painter.save();
    painter.translate(rect.topLeft());
    const QSizeF size = rect.size();
    const bool rtl = style.rightToLeft;
    const double column = std::min(dateColumnWidth, size.width());
    // The item column: the row without the label column, reaching 2 under the label.
    const double listWidth = size.width() - column + 2;
    // For a row 400 wide with a column of 60 the list is 342 wide and starts at 58; mirrored, it
    // starts at 0 and the label at 340.
    const double listLeft = rtl ? 0 : column - 2;
    switch (row.kind) {
    case AgendaRowKind::monthHeader:
        if (size.height() > 0)
            paintScheduleHeader(painter, size, ScheduleHeaderKind::monthBanner, row.date, std::nullopt, style, texts);
        break;
    case AgendaRowKind::weekHeader:
        paintScheduleHeader(painter, size, ScheduleHeaderKind::weekHeader, weekStart, weekStart.addDays(6), style,
                            texts);
        break;
    case AgendaRowKind::noEvents:
    case AgendaRowKind::day: {
        const double labelLeft = rtl ? size.width() - column : 0;
        // Capping the label at the row's height keeps stickyHeaderOffset from going below 0 in
        // short rows.
        const double labelHeight = std::min(size.height(), kAgendaNoEventsRowHeight);
        // Undone before the label is drawn, because the label is placed from the row's corner and
        // not from the list's.
        painter.save();
        painter.translate(listLeft, 0);
        if (row.kind == AgendaRowKind::noEvents) {
            paintScheduleHeader(painter, QSizeF(listWidth, size.height()), ScheduleHeaderKind::noEvents, row.date,
                                std::nullopt, style, texts);
        } else {
            QList<CalendarItem> items = row.items;
            const QList<PlacedItem> rows = layoutScheduleDayItems(items, listWidth, column, style.settings.has_value(),
                                                                  style.isMobilePlatform);
            paintScheduleDay(painter, QSizeF(listWidth, size.height()), row.date, rows, column, style, texts);
        }
        painter.restore();
        // The day's label stays at the top of the list while the day scrolls past it, and
        // stops where the day's content ends.
        const double top = stickyHeaderOffset(rect.top(), size.height(), labelHeight);
        // Painted after the items, so that the label lies on top where the two columns overlap by
        // 2.
        painter.save();
        painter.translate(labelLeft, top);
        paintScheduleDayHeader(painter, QSizeF(column, labelHeight), row.date, hover, style, texts);
        painter.restore();
        break;
    }
    }
    painter.restore();
}

// Describes what paintScheduleHeader draws on the same canvas, with one entry for each kind. The
// week header leaves the switch for the return at the end, and a missing end date counts as the
// start, as it does in painting.
QList<SemanticsEntry> scheduleHeaderSemantics(ScheduleHeaderKind kind, QDate start, std::optional<QDate> end,
                                              const QSizeF &canvas, const QString &locale)
{
    switch (kind) {
    case ScheduleHeaderKind::monthBanner:
        return {{QRectF(0, 0, canvas.width(), 0), formatWithDatePattern(midnight(start), QStringLiteral("MMMM yyyy"), locale)}};
    case ScheduleHeaderKind::noEvents:
        return {{QRectF(0, 0, canvas.width(), canvas.height()), QStringLiteral("No events")}};
    case ScheduleHeaderKind::weekHeader:
        break;
    }
    const QString pattern = QStringLiteral("MMMM dd");
    return {{QRectF(0, 0, canvas.width(), 20), formatWithDatePattern(midnight(start), pattern, locale) +
                                                     QStringLiteral("to") +
                                                     formatWithDatePattern(midnight(end.value_or(start)), pattern, locale)}};
}

// One entry covers the whole label, its text being the weekday followed by the full date.
QList<SemanticsEntry> scheduleDayHeaderSemantics(QDate date, const QSizeF &canvas)
{
    return {{QRectF(QPointF(0, 0), canvas), formatDatePattern(midnight(date), QStringLiteral("EEEEE")) +
                                                formatDatePattern(midnight(date), QStringLiteral("dd MMMM yyyy"))}};
}

} // namespace quorin::calendar_engine
