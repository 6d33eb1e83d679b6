/*
 * Turns a computed PageLayout into lists of rectangles with spoken labels, for the parts of a
 * calendar page that are painted rather than built from widgets. The list builders are free
 * functions that keep no state; they take the tile and column geometry from the layout and the
 * wording from the two label helpers or from date patterns. Rectangles are relative to the area
 * described, such as the header, the all-day panel or the unscrolled body content, so a caller has
 * to shift them and clip them to the page, as ViewPageContent::semantics() does. A layout without
 * dates gives an empty list in the slot, header and month cell builders.
 */
#include "app/features/calendar/engine/views/view_accessibility.h"

#include "app/core/time/calendar_dates.h"

#include <algorithm>

namespace quorin::calendar_engine {

QString itemAccessibilityLabel(const CalendarItem &item)
{
    if (item.isAllDay)
        return item.subject + QStringLiteral("All day");
    const QString longForm = QStringLiteral("hh mm a dd/MMMM/yyyy");
    // The length decides here, not the change of date: unless isSpanned is set, an item from 23:00
    // to 01:00 still takes the short form, and its one date is that of its end.
    if (!item.isSpanned && wholeDays(dstAwareDifference(item.startTime, item.endTime)) < 1)
        return item.subject + formatDatePattern(item.startTime, QStringLiteral("hh mm a")) + QStringLiteral("-") +
               formatDatePattern(item.endTime, longForm);
    return item.subject + formatDatePattern(item.startTime, longForm) + QStringLiteral("to") +
           formatDatePattern(item.endTime, longForm);
}

QString monthCellAccessibilityLabel(const QDateTime &date, bool blackout, bool enabled)
{
    QString label = formatDatePattern(date, QStringLiteral("EEE, dd MMMM yyyy"));
    // A date that is both blacked out and disabled reads as blackout. timelineHeaderSemantics()
    // ranks the two the other way round.
    if (blackout)
        label += QStringLiteral(", Blackout date");
    else if (!enabled)
        label += QStringLiteral(", Disabled date");
    return label;
}

QList<SemanticsEntry> itemLayerSemantics(const PageLayout &layout)
{
    QList<SemanticsEntry> out;
    for (const PlacedItem &p : layout.items) {
        // Entries marked reusable or without an item or tile have nothing to read out. The size
        // test below also drops tiles that were given no area.
        if (p.reusable || !p.item || !p.tile)
            continue;
        const QRectF &r = p.tile->rect;
        if (r.width() > 0 && r.height() > 0)
            out.append({r, itemAccessibilityLabel(*p.item)});
    }
    for (const TileRect &region : layout.moreRegions) {
        if (region.rect.width() > 0 && region.rect.height() > 0)
            out.append({region.rect, QStringLiteral("More")});
    }
    return out;
}

QList<SemanticsEntry> timeSlotSemantics(const PageLayout &layout)
{
    QList<SemanticsEntry> out;
    const int n = int(layout.visibleDates.size());
    // Written as a negation so that a NaN extent is turned away along with zero and negative ones.
    if (n == 0 || !(layout.slotExtent > 0))
        return out;
    const double w = layout.bodyContentSize.width() / n;
    // The lower bound of 1 prevents a division by zero. Slots of 60 minutes give 24 entries a day;
    // the integer division drops a remainder, so 50 minutes give 28.
    const int slots = int(1440 / std::max(1, layout.minutesPerSlot));
    for (int i = 0; i < n; ++i) {
        // Right to left the columns are counted from the right edge: with 7 days over a width of
        // 700, day 0 starts at 600 and day 6 at 0.
        const double x = layout.rightToLeft ? layout.bodyContentSize.width() - (i + 1) * w : i * w;
        // Slots count from midnight, whatever time of day the visible date carries.
        const QDateTime day(layout.visibleDates[i].date(), QTime(0, 0));
        for (int k = 0; k < slots; ++k) {
            const QDateTime start = day.addSecs(qint64(k) * layout.minutesPerSlot * 60);
            out.append({QRectF(x, k * layout.slotExtent, w, layout.slotExtent),
                        formatDatePattern(start, QStringLiteral("h a, dd MMMM yyyy"))});
        }
    }
    return out;
}

QList<SemanticsEntry> timelineSlotSemantics(const PageLayout &layout)
{
    QList<SemanticsEntry> out;
    const int n = int(layout.visibleDates.size());
    if (n == 0 || !(layout.slotExtent > 0))
        return out;
    // Beyond 7 dates a date is a single slot, so the hour is left out of its label and slotExtent
    // is the width of a whole day.
    const bool month = n > 7;
    const int slots = month ? 1 : int(1440 / std::max(1, layout.minutesPerSlot));
    const QString pattern = month ? QStringLiteral("EEEEE, dd MMMM yyyy") : QStringLiteral("h a, dd MMMM yyyy");
    const double height = layout.bodyContentSize.height();
    const double width = layout.bodyContentSize.width();
    for (int i = 0; i < n; ++i) {
        const QDateTime day(layout.visibleDates[i].date(), QTime(0, 0));
        for (int k = 0; k < slots; ++k) {
            // Days lie end to end along one axis. With 24 slots a day and an extent of 40, slot 3
            // of day 2 has index 51 and starts at 2040.
            const int index = i * slots + k;
            const double x = layout.rightToLeft ? width - (index + 1) * layout.slotExtent : index * layout.slotExtent;
            const QDateTime start = day.addSecs(qint64(k) * layout.minutesPerSlot * 60);
            out.append({QRectF(x, 0, layout.slotExtent, height), formatDatePattern(start, pattern)});
        }
    }
    return out;
}

QList<SemanticsEntry> viewHeaderSemantics(const PageLayout &layout)
{
    QList<SemanticsEntry> out;
    const int n = int(layout.visibleDates.size());
    if (n == 0 || isTimelineView(layout.view) || layout.view == CalendarView::schedule)
        return out;
    const QSizeF size = layout.headerRect.size();
    const bool month = layout.view == CalendarView::month;
    // The month header names weekdays, so the first week's dates are enough. The column width
    // stays a seventh of the header even when fewer than 7 dates are present, and the minimum
    // keeps the loop inside the list.
    const int columns = month ? std::min(7, n) : n;
    const double w = size.width() / (month ? 7 : n);
    for (int i = 0; i < columns; ++i) {
        const QDateTime &date = layout.visibleDates[i];
        const double x = layout.rightToLeft ? size.width() - (i + 1) * w : i * w;
        QString label;
        if (month) {
            label = formatDatePattern(date, QStringLiteral("EEEEE")).toUpper();
        } else {
            label = formatDatePattern(date, QStringLiteral("EEEEE")) +
                    formatDatePattern(date, QStringLiteral("dd MMMM yyyy"));
            // The limits count only when both are set; with one missing, no date is marked as
            // disabled.
            if (layout.minDate && layout.maxDate && !isDateWithinRange(*layout.minDate, *layout.maxDate, date))
                label += QStringLiteral(", Disabled date");
        }
        out.append({QRectF(x, 0, w, size.height()), label});
    }
    return out;
}

QList<SemanticsEntry> timelineHeaderSemantics(const PageLayout &layout, const QSizeF &size)
{
    QList<SemanticsEntry> out;
    const int n = int(layout.visibleDates.size());
    if (n == 0)
        return out;
    const double w = size.width() / n;
    for (int i = 0; i < n; ++i) {
        const QDateTime &date = layout.visibleDates[i];
        const double x = layout.rightToLeft ? size.width() - (i + 1) * w : i * w;
        QString label = formatDatePattern(date, QStringLiteral("EEEEE")) +
                        formatDatePattern(date, QStringLiteral("dd/MMMM/yyyy"));
        const bool enabled =
            !layout.minDate || !layout.maxDate || isDateWithinRange(*layout.minDate, *layout.maxDate, date);
        bool blackout = false;
        // Compares calendar dates, so the time of day in a blackout entry does not matter.
        for (const QDateTime &d : layout.blackoutDates)
            blackout = blackout || d.date() == date.date();
        if (!enabled)
            label += QStringLiteral(", Disabled date");
        else if (blackout)
            label += QStringLiteral(", Blackout date");
        out.append({QRectF(x, 0, w, size.height()), label});
    }
    return out;
}

QList<SemanticsEntry> scheduleDaySemantics(const std::optional<QDateTime> &date, const QList<PlacedItem> &rows,
                                           const QSizeF &size)
{
    const QRectF whole(QPointF(0, 0), size);
    if (!date)
        return {{whole, QStringLiteral("No selected date")}};
    QList<SemanticsEntry> out;
    for (const PlacedItem &p : rows)
        if (p.item && p.tile)
            out.append({p.tile->rect, itemAccessibilityLabel(*p.item)});
    // Tests the collected entries and not `rows`, so a day whose rows hold no item with a tile
    // also reads as having no events.
    if (out.isEmpty())
        return {{whole, formatDatePattern(*date, QStringLiteral("EEEEE")) +
                            formatDatePattern(*date, QStringLiteral("dd MMMM yyyy")) + QStringLiteral(", No events")}};
    return out;
}

QList<SemanticsEntry> monthCellSemantics(const PageLayout &layout)
{
    QList<SemanticsEntry> out;
    const QSizeF size = layout.bodyContentSize;
    // The grid is fixed at 7 columns by 6 rows, whatever the number of visible dates. hitTest() in
    // the page content divides the month body in the same way.
    const double c = size.width() / 7;
    const double r = size.height() / 6;
    // Blackout dates become cell indices once, so the cell loop compares numbers. Dates outside
    // the view yield a negative index and are dropped.
    QList<int> blackout;
    for (const QDateTime &d : layout.blackoutDates) {
        const int index = indexOfDateInView(layout.visibleDates, d);
        if (index >= 0)
            blackout.append(index);
    }
    for (int k = 0; k < layout.visibleDates.size(); ++k) {
        const int row = k / 7;
        const int column = k % 7;
        const double x = layout.rightToLeft ? size.width() - (column + 1) * c : column * c;
        const QDateTime &date = layout.visibleDates[k];
        const bool enabled =
            !layout.minDate || !layout.maxDate || isDateWithinRange(*layout.minDate, *layout.maxDate, date);
        out.append({QRectF(x, row * r, c, r), monthCellAccessibilityLabel(date, blackout.contains(k), enabled)});
    }
    return out;
}

QList<SemanticsEntry> allDayPanelSemantics(const PageLayout &layout, bool isExpandable, bool isAnimating)
{
    QList<SemanticsEntry> out;
    if (layout.allDayBars.isEmpty())
        return out;
    const double panelHeight = layout.allDayRect.height();
    // Counts the whole rows that fit at the panel's present height. y0 is the top of the last of
    // them, where the expander and the +N markers sit.
    const int rows = int(panelHeight / kAllDayRowHeight);
    const double y0 = panelHeight - kAllDayRowHeight;
    int highest = 0;
    for (const PlacedItem &p : layout.allDayBars)
        highest = std::max(highest, p.rowTotal);
    const int n = int(layout.visibleDates.size());
    const double c = n > 0 ? layout.allDayRect.width() / n : 0;
    if (isExpandable) {
        // The wording follows the height and not a flag: while fewer rows fit than the tallest
        // stack of bars needs, the panel counts as collapsed.
        out.append({QRectF(0, y0, c, kAllDayRowHeight),
                    rows < highest ? QStringLiteral("Expand all day section") : QStringLiteral("Collapse all day section")});
        if (rows < highest && !isAnimating) {
            for (auto it = layout.hiddenCounts.cbegin(); it != layout.hiddenCounts.cend(); ++it) {
                // Mirrors the column: with 7 dates, the marker of day 2 moves from 2c to (7 - 2)c
                // - c = 4c.
                const double x = layout.rightToLeft ? (n - it.key()) * c - c : it.key() * c;
                out.append({QRectF(x, y0, c, kAllDayRowHeight), QStringLiteral("+") + QString::number(it.value())});
            }
        }
    }
    for (const PlacedItem &p : layout.allDayBars) {
        if (!p.item || !p.tile)
            continue;
        // A bar that reaches into the last row is hidden when its own rowTotal exceeds the rows
        // that fit. With 3 rows fitting and a rowTotal of 5, bars in the first two rows stay and
        // one in the third is skipped.
        if (p.tile->rect.bottom() > y0 && rows < p.rowTotal)
            continue;
        out.append({p.tile->rect, itemAccessibilityLabel(*p.item)});
    }
    return out;
}

} // namespace quorin::calendar_engine
