#include "app/features/calendar/engine/views/page_layout.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/position_mapping.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

double offsetOfTime(const QDateTime &t, double perMinute)
{
    return (t.time().hour() * 60 + t.time().minute()) * perMinute;
}

// Shading of the times before the minimum and after the maximum in day columns.
QList<QRectF> slotShading(const PageLayoutInputs &in, double width, double height, double perMinute)
{
    QList<QRectF> out;
    const QList<QDateTime> &dates = in.visibleDates;
    if (dates.isEmpty())
        return out;
    const int n = int(dates.size());
    const double w = width / n;
    const auto shade = [&](const QDateTime &from, const QDateTime &to) {
        const int firstColumn = indexOfDateInView(dates, from);
        const int lastColumn = indexOfDateInView(dates, to);
        if (firstColumn < 0 || lastColumn < 0)
            return;
        for (int i = firstColumn; i <= lastColumn; ++i) {
            const double top = i == firstColumn ? offsetOfTime(from, perMinute) : 0;
            const double bottom = i == lastColumn ? offsetOfTime(to, perMinute) : height;
            if (!(top > 0) && !(bottom > 0))
                continue;
            if (top >= height && bottom >= height)
                continue;
            if (top == bottom)
                continue;
            double left = i * w;
            if (in.rightToLeft)
                left = width - left - w;
            out.append(QRectF(QPointF(left, top), QPointF(left + w, bottom)));
        }
    };
    const QDateTime first = dates.first();
    const QDateTime last = dates.last();
    if (in.minDate && isDateWithinRange(first, last, *in.minDate))
        shade(first, *in.minDate);
    if (in.maxDate && isDateWithinRange(first, last, *in.maxDate))
        shade(*in.maxDate, endOfDay(last));
    return out;
}

} // namespace

std::optional<CurrentTimeMarker> currentTimeMarker(CalendarView view, const QList<QDateTime> &visibleDates,
                                                   const QDateTime &now, double slotExtent, int minutesPerSlot,
                                                   double width, double height, double timeLabelWidth,
                                                   bool rightToLeft)
{
    if (!now.isValid() || visibleDates.isEmpty() || view == CalendarView::timelineMonth)
        return std::nullopt;
    // Only a page that shows today: a page ending yesterday has no column for it.
    const int j = indexOfDateInView(visibleDates, now);
    if (j < 0)
        return std::nullopt;
    const int n = int(visibleDates.size());
    const double o = offsetOfTime(now, slotExtent / std::max(1, minutesPerSlot));
    CurrentTimeMarker marker;
    if (isTimelineView(view)) {
        double x = j * (width / n) + o;
        if (rightToLeft)
            x = width - x;
        marker.line = QLineF(x, 0, x, height);
        marker.dot = QPointF(x, 5);
        marker.dotRadius = 5;
        return marker;
    }
    const double c = (width - timeLabelWidth) / n;
    double x0 = timeLabelWidth + j * c;
    double far = x0 + c;
    if (rightToLeft) {
        x0 = width - x0;
        far = width - (timeLabelWidth + (j + 1) * c);
    }
    marker.line = QLineF(x0, o, far, o);
    marker.dot = QPointF(x0, o);
    marker.dotRadius = 4.5;
    return marker;
}

std::optional<CurrentTimeMarker> currentTimeMarkerOf(const PageLayout &layout, const QDateTime &now)
{
    if (layout.view == CalendarView::month || layout.view == CalendarView::schedule)
        return std::nullopt;
    return currentTimeMarker(layout.view, layout.visibleDates, now, layout.slotExtent, layout.minutesPerSlot,
                             layout.bodyContentSize.width(), layout.bodyContentSize.height(), 0, layout.rightToLeft);
}

PageLayout computePageLayout(const PageLayoutInputs &in, const PageMetrics &m)
{
    PageLayout out;
    out.view = in.view;
    out.visibleDates = in.visibleDates;
    out.rightToLeft = in.rightToLeft;
    out.slotExtent = m.slotExtent;
    out.minutesPerSlot = minutesPerSlot(int(in.timeSlots.timeInterval.count()));
    out.blackoutDates = in.blackoutDates;
    out.allDayAnimating = in.allDayAnimating;
    out.minDate = in.minDate;
    out.maxDate = in.maxDate;
    const QList<QDateTime> &dates = in.visibleDates;
    const int n = int(dates.size());
    if (n == 0 || in.view == CalendarView::schedule)
        return out;
    const double W = m.width;
    out.headerRect = QRectF(0, 0, W, m.viewHeaderHeight);

    if (isDayLikeView(in.view)) {
        const double perDay = slotsPerDay(in.timeSlots, in.view);
        const double contentHeight = perDay * m.slotExtent;
        out.allDayRect = QRectF(0, m.viewHeaderHeight, W, m.allDayHeight);
        out.bodyRect = QRectF(0, m.viewHeaderHeight + m.allDayHeight, W,
                              std::max(0.0, m.height - m.viewHeaderHeight - m.allDayHeight));
        out.bodyContentSize = QSizeF(W, contentHeight);

        // Columns over all the items given (the neighbouring pages' days included), then the
        // placements of this page's dates.
        QList<PlacedItem> placements;
        layoutOverlappingItems(placements, in.timeSlots, in.view, in.items, m.titleBand, in.sortFacts);
        placements.removeIf([&](const PlacedItem &p) { return !p.item || !itemOverlapsDates(*p.item, dates); });
        ItemLayerGeometry layer{in.view, dates, W, contentHeight, m.slotExtent, out.minutesPerSlot, in.rightToLeft};
        layoutTimeSlotItems(placements, layer);
        out.items = std::move(placements);

        int rows = 0;
        for (const ItemPlacement &p : in.allDayPlacements)
            if (!p.reusable && itemOverlapsDates(p.item, dates, false))
                rows = std::max(rows, p.rowCount);
        out.allDayFullHeight = rows * kAllDayRowHeight;
        AllDayPanelGeometry panel{in.view,        dates,       in.currentPageDates, W, m.allDayHeight,
                                  out.allDayFullHeight, in.allDayExpanded, in.rightToLeft, in.swipeOffset};
        AllDayPanelLayout allDay = layoutAllDayItems(in.allDayPlacements, panel);
        out.allDayBars = std::move(allDay.bars);
        out.hiddenCounts = std::move(allDay.hiddenCounts);

        // Horizontal lines every slot, never on the bottom edge; vertical lines between days.
        const double slot = m.slotExtent;
        if (slot > 0) {
            double y = slot;
            for (int k = 1; k <= perDay; ++k) {
                if (std::abs(y - contentHeight) < 1e-9)
                    break;
                out.gridLines.append(QLineF(0, y, W, y));
                y += slot;
            }
        }
        const double columnWidth = W / n;
        for (int i = 1; i < n; ++i)
            out.gridLines.append(QLineF(columnWidth * i, 0, columnWidth * i, contentHeight));
        out.shadedRects = slotShading(in, W, contentHeight, slot / std::max(1, out.minutesPerSlot));
        out.currentTime = currentTimeMarker(in.view, dates, in.now, slot, out.minutesPerSlot, W, contentHeight, 0,
                                            in.rightToLeft);
        return out;
    }

    if (in.view == CalendarView::month) {
        const double bodyHeight = std::max(0.0, m.height - m.viewHeaderHeight);
        out.bodyRect = QRectF(0, m.viewHeaderHeight, W, bodyHeight);
        out.bodyContentSize = QSizeF(W, bodyHeight);
        MonthItemLayout month =
            layoutMonthItems(in.items, dates, W, bodyHeight, in.monthSettings, in.rightToLeft, in.sortFacts);
        out.items = std::move(month.segments);
        out.moreRegions = std::move(month.moreRegions);
        const double c = W / 7;
        const double r = bodyHeight / 6;
        out.gridLines.append(QLineF(0, 0.5, W, 0.5));
        for (int k = 1; k <= 5; ++k)
            out.gridLines.append(QLineF(0, k * r, W, k * r));
        out.gridLines.append(QLineF(0, bodyHeight - 0.5, W, bodyHeight - 0.5));
        out.gridLines.append(QLineF(0.5, 0, 0.5, bodyHeight));
        for (int k = 1; k <= 6; ++k)
            out.gridLines.append(QLineF(k * c, 0, k * c, bodyHeight));
        return out;
    }

    // Timelines: one band of slots per date along x, bars in rows.
    const double perDay = slotsPerDay(in.timeSlots, in.view);
    const double contentWidth = m.slotExtent * perDay * n;
    const double ruler = in.view == CalendarView::timelineMonth ? 0 : m.timeRulerHeight;
    const double bodyHeight = std::max(0.0, m.height - m.viewHeaderHeight - ruler);
    if (ruler > 0)
        out.rulerRect = QRectF(0, m.viewHeaderHeight, W, ruler);
    out.bodyRect = QRectF(0, m.viewHeaderHeight + ruler, W, bodyHeight);
    out.bodyContentSize = QSizeF(contentWidth, bodyHeight);
    QList<PlacedItem> placements;
    layoutOverlappingItems(placements, in.timeSlots, in.view, in.items, m.titleBand, in.sortFacts);
    placements.removeIf([&](const PlacedItem &p) { return !p.item || !itemOverlapsDates(*p.item, dates); });
    ItemLayerGeometry layer{in.view, dates, contentWidth, bodyHeight, m.slotExtent, out.minutesPerSlot,
                            in.rightToLeft};
    if (in.view == CalendarView::timelineMonth)
        layoutTimelineMonthItems(placements, layer);
    else
        layoutTimelineItems(placements, layer);
    out.items = std::move(placements);
    out.gridLines.append(QLineF(0, 0.5, contentWidth, 0.5));
    const int lines = int(perDay * n);
    for (int k = 0; k < lines; ++k) {
        const double x = in.rightToLeft ? contentWidth - k * m.slotExtent : k * m.slotExtent;
        out.gridLines.append(QLineF(x, 0, x, bodyHeight));
    }
    // Times before the minimum and after the maximum; in timelineMonth blackout days too.
    const bool month = n > 7;
    const double D = contentWidth / n;
    const double perMinute = m.slotExtent / std::max(1, out.minutesPerSlot);
    const auto shade = [&](double from, double to) {
        if (in.rightToLeft) {
            from = contentWidth - from;
            to = contentWidth - to;
        }
        out.shadedRects.append(QRectF(QPointF(std::min(from, to), 0), QPointF(std::max(from, to), bodyHeight)));
    };
    if (in.minDate && isDateWithinRange(dates.first(), dates.last(), *in.minDate)) {
        const int i = indexOfDateInView(dates, *in.minDate);
        if (i >= 0)
            shade(0, i * D + (month ? 0 : offsetOfTime(*in.minDate, perMinute)));
    }
    if (in.maxDate && isDateWithinRange(dates.first(), dates.last(), *in.maxDate)) {
        const int i = indexOfDateInView(dates, *in.maxDate);
        if (i >= 0)
            shade(i * D + (month ? D : offsetOfTime(*in.maxDate, perMinute)), contentWidth);
    }
    if (in.view == CalendarView::timelineMonth) {
        for (const QDateTime &blackout : in.blackoutDates) {
            const int i = indexOfDateInView(dates, blackout);
            if (i >= 0)
                shade(i * m.slotExtent, (i + 1) * m.slotExtent);
        }
    }
    out.currentTime = currentTimeMarker(in.view, dates, in.now, m.slotExtent, out.minutesPerSlot, contentWidth,
                                        bodyHeight, 0, in.rightToLeft);
    return out;
}

int hitTestTile(const QList<PlacedItem> &tiles, const QPointF &point)
{
    for (int i = int(tiles.size()) - 1; i >= 0; --i) {
        const PlacedItem &p = tiles[i];
        if (p.reusable || !p.item || !p.tile)
            continue;
        const QRectF &r = p.tile->rect;
        if (r.width() > 0 && r.height() > 0 && r.contains(point))
            return i;
    }
    return -1;
}

namespace {

bool sharesWidth(const PlacedItem &a, const PlacedItem &b)
{
    const int p = a.rowPosition, t = a.rowTotal, q = b.rowPosition, u = b.rowTotal;
    return double(p) / t < double(q + 1) / u && double(q) / u < double(p + 1) / t;
}

} // namespace

QList<double> visibleTileHeights(const QList<PlacedItem> &tiles, const QList<QDateTime> &visibleDates)
{
    QList<double> heights(tiles.size(), 0.0);
    // Tiles by the day they start on; only those of one day can cover each other.
    QHash<int, QList<int>> byDay;
    for (int i = 0; i < tiles.size(); ++i) {
        const PlacedItem &p = tiles[i];
        if (!p.tile || !p.item)
            continue;
        heights[i] = p.tile->rect.height();
        if (p.rowTotal > 0)
            byDay[indexOfDateInView(visibleDates, p.item->actualStartTime)].append(i);
    }
    for (const QList<int> &day : std::as_const(byDay)) {
        for (const int i : day) {
            const QRectF &r = tiles[i].tile->rect;
            double bottom = r.bottom();
            for (const int j : day) {
                const double top = tiles[j].tile->rect.top();
                if (j != i && top > r.top() && top < bottom && sharesWidth(tiles[i], tiles[j]))
                    bottom = top;
            }
            heights[i] = bottom - r.top();
        }
    }
    return heights;
}

double visibleTileHeight(const QList<PlacedItem> &tiles, int index, const QList<QDateTime> &visibleDates)
{
    const PlacedItem &self = tiles[index];
    if (!self.tile || !self.item)
        return 0;
    const QRectF &r = self.tile->rect;
    const int day = indexOfDateInView(visibleDates, self.item->actualStartTime);
    double bottom = r.bottom();
    const auto overlaps = [](int p, int t, int q, int u) {
        return double(p) / t < double(q + 1) / u && double(q) / u < double(p + 1) / t;
    };
    for (int i = 0; i < tiles.size(); ++i) {
        const PlacedItem &other = tiles[i];
        if (i == index || !other.tile || !other.item || other.rowTotal <= 0 || self.rowTotal <= 0)
            continue;
        if (indexOfDateInView(visibleDates, other.item->actualStartTime) != day)
            continue;
        const double top = other.tile->rect.top();
        if (top > r.top() && top < bottom &&
            overlaps(self.rowPosition, self.rowTotal, other.rowPosition, other.rowTotal))
            bottom = top;
    }
    return bottom - r.top();
}

} // namespace quorin::calendar_engine
