/*
 * Keeps the derived state of one calendar page and answers painting, hit testing and accessibility
 * from it. layout() comes first: it stores the geometry and, when an input that affects placement
 * has changed, recomputes the page layout, the data for custom painters and the body's retained
 * state. paint(), hitTest() and semantics() then read that shared state, so a point and a painted
 * tile refer to the same rectangles. Scroll offset, hover and colours are taken from the stored
 * geometry at the time of use and need no new layout. toBody() holds the mapping between page and
 * scrolled body coordinates that the others build on.
 */
#include "app/features/calendar/engine/views/view_page_content.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/position_mapping.h"
#include "app/features/calendar/engine/views/slot_hosts.h"
#include "app/features/calendar/engine/views/view_accessibility.h"
#include "app/ui/ui_globals.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

// Order counts: the same placements in another order are a change and lead to a new layout.
bool samePlacements(const QList<ItemPlacement> &a, const QList<ItemPlacement> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ItemPlacement &x = a[i];
        const ItemPlacement &y = b[i];
        if (x.reusable != y.reusable || x.startColumn != y.startColumn || x.endColumn != y.endColumn ||
            x.row != y.row || x.rowCount != y.rowCount || !(x.item == y.item))
            return false;
    }
    return true;
}

// Compares a cell's date and items and nothing else, so a difference in another field does not
// bring about a new layout by itself.
bool sameMonthCells(const QList<MonthCellInfo> &a, const QList<MonthCellInfo> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].date != b[i].date || a[i].items != b[i].items)
            return false;
    return true;
}

QRectF translated(const QRectF &r, const QPointF &by) { return r.translated(by); }

} // namespace

ViewPageContent::ViewPageContent() = default;
ViewPageContent::~ViewPageContent() = default;

// A field compared here makes layout() rebuild the page. One left out takes effect on the next
// paint if paintStyle() or paint() reads it, but waits for the next rebuild if it feeds the layout
// or the delegates. `now` is compared by date alone, so that a clock tick within the day stays
// cheap.
bool ViewPageContent::modelInputsChanged(const CalendarPageGeometry &g) const
{
    const CalendarPageGeometry &o = m_geometry;
    // Scrolling, hover and the selection only paint.
    return g.view != o.view || g.dates != o.dates || g.size != o.size || g.viewHeaderHeight != o.viewHeaderHeight ||
           g.allDayHeight != o.allDayHeight || g.timeRulerHeight != o.timeRulerHeight || g.slotExtent != o.slotExtent || g.slotsPerDay != o.slotsPerDay ||
           g.minutesPerSlot != o.minutesPerSlot || g.rightToLeft != o.rightToLeft || g.items != o.items ||
           !samePlacements(g.allDayPlacements, o.allDayPlacements) || !(g.monthSettings == o.monthSettings) ||
           !(g.timeSlots == o.timeSlots) || g.minDate != o.minDate || g.maxDate != o.maxDate ||
           g.blackoutDates != o.blackoutDates || g.currentPageDates != o.currentPageDates ||
           g.swipeOffset != o.swipeOffset || g.allDayExpanded != o.allDayExpanded ||
           g.allDayAnimating != o.allDayAnimating || g.textScale != o.textScale ||
           g.isMobilePlatform != o.isMobilePlatform || g.now.date() != o.now.date() ||
           g.configVersion != o.configVersion || g.dataSource != o.dataSource ||
           !sameMonthCells(g.monthCells, o.monthCells);
}

void ViewPageContent::layout(const CalendarPageGeometry &geometry)
{
    // m_laidOut forces the first pass, since a first geometry could equal the default one and
    // would otherwise leave the layout empty.
    const bool changed = !m_laidOut || modelInputsChanged(geometry);
    // Has to be read before the next line overwrites the old geometry.
    const bool minuteChanged = !isSameDateTimeToMinute(geometry.now, m_geometry.now);
    // Stored even when nothing is laid out again, because painting, hit testing and the semantics
    // key take the scroll offset and hover state from here.
    m_geometry = geometry;
    if (!changed) {
        // Within the day only the marker reads the clock.
        if (minuteChanged)
            m_layout.currentTime = currentTimeMarkerOf(m_layout, m_geometry.now);
        return;
    }
    m_laidOut = true;
    const CalendarPageGeometry &g = m_geometry;
    PageLayoutInputs in;
    in.view = g.view;
    in.visibleDates = g.dates;
    in.items = g.items;
    in.allDayPlacements = g.allDayPlacements;
    in.timeSlots = g.timeSlots;
    in.monthSettings = g.monthSettings;
    in.rightToLeft = g.rightToLeft;
    in.now = g.now;
    in.minDate = g.minDate;
    in.maxDate = g.maxDate;
    in.blackoutDates = g.blackoutDates;
    in.sortFacts = g.sortFacts;
    in.currentPageDates = g.currentPageDates;
    in.swipeOffset = g.swipeOffset;
    in.allDayExpanded = g.allDayExpanded;
    in.allDayAnimating = g.allDayAnimating;
    PageMetrics metrics;
    metrics.width = g.size.width();
    metrics.height = g.size.height();
    metrics.viewHeaderHeight = g.viewHeaderHeight;
    // The all-day height counts in day-like views and the ruler height in timelines. Elsewhere
    // they are zeroed, so a value left in the geometry takes no room.
    metrics.allDayHeight = isDayLikeView(g.view) ? g.allDayHeight : 0;
    metrics.slotExtent = g.slotExtent;
    metrics.timeRulerHeight = isTimelineView(g.view) ? g.timeRulerHeight : 0;
    metrics.titleBand = titleBandMetricsFor(ui::currentTheme(), g.textScale);
    // The old layout and delegates are moved aside so that m_body.relayout() receives both states.
    // buildDelegates() reads m_layout and resets m_delegates, so it has to run after both moves
    // and before the relayout.
    PageLayout before = std::exchange(m_layout, computePageLayout(in, metrics));
    PageDelegates delegatesBefore = std::move(m_delegates);
    buildDelegates();
    m_body.relayout(before, m_layout, delegatesBefore, m_delegates);
    // m_version is part of the key of the semantics cache, and moveClock() compares m_layouts to
    // see whether a rebuild took place. The early return above leaves both untouched.
    ++m_version;
    ++m_layouts;
}

QList<QVariant> ViewPageContent::publicObjects(const CalendarItem &item) const
{
    return publicObjectsFor({item}, m_geometry.dataSource);
}

// Prepares what custom painters are told about tiles, bars, month cells and hidden items. It
// starts from an empty PageDelegates so that nothing from the previous layout survives, and fills
// the month cells before the first return because they depend on neither the tile nor the more
// painter.
void ViewPageContent::buildDelegates()
{
    const CalendarPageGeometry &g = m_geometry;
    PageDelegates &d = m_delegates;
    d = PageDelegates{};
    d.tile = g.itemTilePainter;
    d.more = g.moreItemsPainter;
    d.monthCell = g.monthCellPainter;
    if (g.monthCellPainter)
        d.monthCells = g.monthCells;
    if (!d.tile && !d.more)
        return;
    const QList<QDateTime> &dates = m_layout.visibleDates;
    if (dates.isEmpty())
        return;
    const QDate first = dates.first().date();
    const double maxWidth = g.size.width();
    const bool dayLike = isDayLikeView(g.view);
    // heights[i] belongs to m_layout.items[i]. Day-like views take the available height from
    // there, the other views from the tile itself.
    const QList<double> heights = dayLike ? visibleTileHeights(m_layout.items, dates) : QList<double>();
    // Infos share the index of their item. Skipped items keep a default entry instead of being
    // left out, which would shift the ones after them.
    d.tileInfos.resize(m_layout.items.size());
    for (qsizetype i = 0; i < m_layout.items.size() && d.tile; ++i) {
        const PlacedItem &p = m_layout.items[i];
        if (!p.item || !p.tile)
            continue;
        AppointmentBuilderInfo &info = d.tileInfos[i];
        const QRectF &r = p.tile->rect;
        // Without a valid day index the item's own start day is used, but never one before the
        // page: an item begun on 3 March on a page starting on 5 March gets 5 March.
        if (p.firstDayIndex >= 0 && p.firstDayIndex < dates.size())
            info.date = dates[p.firstDayIndex];
        else
            info.date = QDateTime(std::max(p.item->actualStartTime.date(), first), QTime(0, 0));
        // A full-week month segment is a cell wider than the page: it gets no width.
        const double width = r.width() > maxWidth ? 0 : r.width();
        info.bounds = QRectF(r.left(), r.top(), width, r.height());
        info.items = publicObjects(*p.item);
        info.availableHeight = dayLike ? heights[i] : r.height();
    }
    d.allDayInfos.resize(m_layout.allDayBars.size());
    for (qsizetype i = 0; i < m_layout.allDayBars.size() && d.tile; ++i) {
        const PlacedItem &p = m_layout.allDayBars[i];
        // Bars with a NaN or negative top keep their default info. NaN needs its own test because
        // it compares false with 0.
        if (!p.item || !p.tile || std::isnan(p.tile->rect.top()) || p.tile->rect.top() < 0)
            continue;
        AppointmentBuilderInfo &info = d.allDayInfos[i];
        const QDate start = p.item->actualStartTime.date();
        // Both comparisons are strict. On a page starting on 5 March, a bar from 3 to 6 March is
        // dated the 5th, while one from 3 to 5 March keeps the 3rd.
        const bool runsIn = start < first && p.item->actualEndTime.date() > first;
        info.date = QDateTime(runsIn ? first : start, QTime(0, 0));
        info.bounds = p.tile->rect;
        info.items = publicObjects(*p.item);
    }
    if (g.view != CalendarView::month || !d.more)
        return;
    // One of the displayed rows goes to the region itself. With a display count of 4 and 6
    // segments on the day, 3 rows show an item and hiddenCount becomes 6 - 3 = 3.
    const int shown = std::max(1, g.monthSettings.appointmentDisplayCount);
    for (auto region = m_layout.moreRegions.cbegin(); region != m_layout.moreRegions.cend(); ++region) {
        const int day = region.key();
        if (day < 0 || day >= dates.size())
            continue;
        // The day's own date: calendar days, not 24-hour steps from the first.
        const QDateTime date = dates[day];
        const QDateTime next(date.date().addDays(1), QTime(0, 0));
        PageDelegates::More more;
        more.date = date;
        QSet<QString> seen;
        int segments = 0;
        for (const PlacedItem &p : std::as_const(m_layout.items)) {
            if (!p.item)
                continue;
            // Counted before the time test and the duplicate check below, since hiddenCount is
            // about rows taken in the cell and not about distinct items.
            if (p.firstDayIndex <= day && day <= p.lastDayIndex)
                ++segments;
            // Both ends are inclusive: an item that ends exactly at `date`, or starts exactly at
            // the next midnight, stays in the list.
            if (p.item->startTime > next || p.item->endTime < date)
                continue;
            // An item can be laid out in several segments, so its id keeps it to one entry in the
            // day's list.
            const QString key = p.item->id.value_or(QString());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            AppointmentBuilderInfo info;
            info.date = date;
            info.items = publicObjects(*p.item);
            info.bounds = QRectF(0, 0, 10, 10);
            more.infos.append(info);
        }
        // The rows above the region show one segment each.
        more.hiddenCount = std::max(0, segments - (shown - 1));
        d.moreInfos.insert(day, more);
    }
}

// Built anew for each paint() from the stored geometry, which is how a change of hover or theme
// shows without a layout.
ViewPaintStyle ViewPageContent::paintStyle() const
{
    const CalendarPageGeometry &g = m_geometry;
    ViewPaintStyle style;
    style.app = ui::currentTheme();
    style.calendar = g.theme;
    style.todayHighlightColor = g.todayHighlightColor;
    // An invalid colour means none was given, and the style keeps its own default.
    if (g.cellBorderColor.isValid())
        style.cellBorderColor = g.cellBorderColor;
    style.textScale = g.textScale;
    style.isMobilePlatform = g.isMobilePlatform;
    style.now = g.now;
    style.locale = g.locale;
    style.timeSlots = g.timeSlots;
    style.monthSettings = g.monthSettings;
    // Overrides the format copied with the month settings, so it has to follow that assignment.
    style.monthSettings.dayFormat = g.monthDayFormat;
    style.hoverKey = g.hoverKey;
    style.headerHover = g.headerHover;
    style.allDayHover = g.allDayHover;
    // The style borrows this pointer and must not outlive the page content.
    style.delegates = &m_delegates;
    return style;
}

// save() and restore() keep the clip from leaking into what the caller paints next with the same
// painter.
void ViewPageContent::paint(QPainter &painter, const QRect &exposed)
{
    painter.save();
    painter.setClipRect(exposed);
    const CalendarPageGeometry &g = m_geometry;
    // The calendar's own fill; transparent by default, so it stands on the screen's surface.
    painter.fillRect(QRectF(QPointF(0, 0), g.size), g.theme.backgroundColor.value_or(QColor(0, 0, 0, 0)));
    paintPageTiled(painter, m_layout, paintStyle(), m_texts, m_body, g.timeAxisOffset);
    painter.restore();
}

// Returns the area to repaint after a clock tick, or nullopt when the tick led to a full layout
// and no small area is enough. The old marker area has to be taken before layout() moves the
// marker; the union then covers both the line to erase and the line to draw.
std::optional<QRectF> ViewPageContent::moveClock(const CalendarPageGeometry &geometry)
{
    const int layouts = m_layouts;
    const QRectF before = currentTimeArea();
    layout(geometry);
    if (m_layouts != layouts)
        return std::nullopt;
    return before.united(currentTimeArea());
}

// Gives the marker's area in page coordinates, cut to the visible body. It is empty without a
// marker or body, and adds nothing to the union in moveClock() then.
QRectF ViewPageContent::currentTimeArea() const
{
    if (!m_layout.currentTime || m_layout.bodyRect.isEmpty())
        return {};
    const CurrentTimeMarker &marker = *m_layout.currentTime;
    const double r = marker.dotRadius;
    // The line's round caps and the antialiased rim reach past its geometry.
    const QRectF area = QRectF(marker.line.p1(), marker.line.p2())
                            .normalized()
                            .united(QRectF(marker.dot - QPointF(r, r), QSizeF(2 * r, 2 * r)))
                            .adjusted(-2, -2, 2, 2);
    // The page position of the content's origin. With the body at y 60 and a scroll of 200,
    // toBody() gives 200 for the corner, so the origin is -140 and a marker at content y 500 lands
    // at 360.
    const QPointF origin = m_layout.bodyRect.topLeft() - toBody(m_layout.bodyRect.topLeft());
    return area.translated(origin).intersected(m_layout.bodyRect);
}

// Timelines scroll sideways and day-like views up and down, so the offset goes to one axis; the
// month has none. In a day view with the body at y 60 and an offset of 200, page y 100 becomes
// 240.
QPointF ViewPageContent::toBody(const QPointF &position) const
{
    QPointF p = position - m_layout.bodyRect.topLeft();
    if (isTimelineView(m_geometry.view))
        p.rx() += m_geometry.timeAxisOffset;
    else if (isDayLikeView(m_geometry.view))
        p.ry() += m_geometry.timeAxisOffset;
    return p;
}

// Tests the areas from the top down and, in the body, from the most specific target to the least:
// "more" regions, item tiles, then the bare cell. The first match wins. Points outside the page
// and the schedule view give no hit.
std::optional<CalendarPageHit> ViewPageContent::hitTest(const QPointF &position) const
{
    const CalendarPageGeometry &g = m_geometry;
    if (g.dates.isEmpty() || g.view == CalendarView::schedule || !QRectF(QPointF(0, 0), g.size).contains(position))
        return std::nullopt;
    const int n = int(g.dates.size());
    const double width = g.size.width();
    CalendarPageHit hit;
    // Finds the date of a column in the areas that do not scroll sideways. At a width of 700 with
    // 7 columns, x 250 is column 2, or column 4 right to left. floor() sends a slightly negative x
    // to -1, where a plain cast would give 0.
    const auto columnDate = [&](double x) -> std::optional<QDateTime> {
        const int columns = g.view == CalendarView::month ? 7 : n;
        int column = int(std::floor(x / (width / columns)));
        if (column < 0 || column >= columns)
            return std::nullopt;
        if (g.rightToLeft)
            column = columns - 1 - column;
        return g.dates.value(column);
    };
    // Fills the shared `hit` and returns a copy. Both p.item and p.tile have to be set. The date
    // is the item's own start, which may differ from the day under the point, and `origin` brings
    // the tile into page coordinates.
    const auto tileHit = [&](const PlacedItem &p, const QPointF &origin) {
        hit.element = CalendarElement::appointment;
        hit.date = p.item->actualStartTime;
        hit.items = {*p.item};
        hit.bounds = translated(p.tile->rect, origin);
        return hit;
    };
    // A timeline's band of hours belongs to its header.
    if (position.y() < g.viewHeaderHeight || (isTimelineView(g.view) && position.y() < m_layout.bodyRect.top())) {
        hit.element = CalendarElement::viewHeader;
        if (isTimelineView(g.view)) {
            // The distance along the whole scrolled content. At x 100 with an offset of 350 and
            // days 200 wide it is 450, which is day 2.
            const double along = (g.rightToLeft ? width - position.x() : position.x()) + g.timeAxisOffset;
            const double dayWidth = m_layout.bodyContentSize.width() / n;
            const int index = dayWidth > 0 ? int(std::floor(along / dayWidth)) : -1;
            if (index < 0 || index >= n)
                return std::nullopt;
            hit.date = g.dates[index];
            return hit;
        }
        const std::optional<QDateTime> date = columnDate(position.x());
        if (!date)
            return std::nullopt;
        hit.date = *date;
        return hit;
    }
    if (isDayLikeView(g.view) && position.y() < m_layout.bodyRect.top()) {
        const QPointF inPanel = position - m_layout.allDayRect.topLeft();
        const double panelHeight = m_layout.allDayRect.height();
        const int rowsThatFit = int(panelHeight / kAllDayRowHeight);
        // Runs backwards so that the later bar wins where two overlap.
        for (int i = int(m_layout.allDayBars.size()) - 1; i >= 0; --i) {
            const PlacedItem &p = m_layout.allDayBars[i];
            if (p.reusable || !p.item || !p.tile || !(p.tile->rect.width() > 0) || !(p.tile->rect.height() > 0))
                continue;
            // Bars under the row of +N markers are hidden there.
            if (p.tile->rect.bottom() > panelHeight - kAllDayRowHeight && rowsThatFit < p.rowTotal)
                continue;
            if (p.tile->rect.contains(inPanel))
                return tileHit(p, m_layout.allDayRect.topLeft());
        }
        const std::optional<QDateTime> date = columnDate(position.x());
        if (!date)
            return std::nullopt;
        // The panel has no time axis, so the hit carries midnight of the day.
        hit.date = QDateTime(date->date(), QTime(0, 0));
        const int day = int(g.dates.indexOf(*date));
        // The +N marker occupies the last row and counts only on a day with hidden bars, with the
        // panel at rest and its full height above four rows. semantics() uses the same height
        // limit for the expander.
        if (m_layout.hiddenCounts.contains(day) && inPanel.y() >= panelHeight - kAllDayRowHeight &&
            !m_layout.allDayAnimating && m_layout.allDayFullHeight > 4 * kAllDayRowHeight)
            hit.element = CalendarElement::moreAppointmentRegion;
        else
            hit.element = CalendarElement::allDayPanel;
        return hit;
    }
    const QPointF body = toBody(position);
    // Subtracting the two leaves the shift from body content to page, which moves tile and region
    // rectangles back for the hit's bounds.
    const QPointF origin = position - body;
    if (g.view == CalendarView::month &&
        g.monthSettings.appointmentDisplayMode == MonthAppointmentDisplayMode::appointment) {
        for (auto it = m_layout.moreRegions.cbegin(); it != m_layout.moreRegions.cend(); ++it) {
            if (it.value().rect.contains(body) && it.key() < n) {
                hit.element = CalendarElement::moreAppointmentRegion;
                hit.date = g.dates[it.key()];
                hit.bounds = translated(it.value().rect, origin);
                return hit;
            }
        }
    }
    const int tile = hitTestTile(m_layout.items, body);
    if (tile >= 0)
        return tileHit(m_layout.items[tile], origin);
    PageGeometry page;
    page.view = g.view;
    page.visibleDates = g.dates;
    page.slotAreaWidth = width;
    page.pageHeight = g.size.height();
    page.timeSlots = g.timeSlots;
    page.viewHeaderHeightSetting = g.viewHeaderHeight;
    page.rightToLeft = g.rightToLeft;
    page.scrollOffset = g.timeAxisOffset;
    page.intervalSize = g.slotExtent;
    page.viewportExtent = isTimelineView(g.view) ? width : m_layout.bodyRect.height();
    // How far a timeline can scroll: content 6720 wide on a page of 800 leaves 5920. The maximum
    // keeps it at 0 when the content fits, and in the other views.
    page.maxScrollExtent =
        std::max(0.0, (isTimelineView(g.view) ? m_layout.bodyContentSize.width() : 0) - page.viewportExtent);
    hit.element = CalendarElement::calendarCell;
    if (g.view == CalendarView::month) {
        const double c = width / 7;
        const double r = m_layout.bodyRect.height() / 6;
        // Guards the divisions below against an empty body.
        if (!(c > 0) || !(r > 0))
            return std::nullopt;
        const int row = int(body.y() / r);
        int column = int(body.x() / c);
        if (g.rightToLeft)
            column = 6 - column;
        // Cells are numbered row by row, so row 2, column 3 is date 17. An index past the visible
        // dates gives no hit.
        const int index = row * 7 + column;
        if (index < 0 || index >= n)
            return std::nullopt;
        hit.date = g.dates[index];
        return hit;
    }
    // Passes the point relative to the body but not scrolled: the offset travels in
    // page.scrollOffset, and using `body` would hand it over twice.
    const std::optional<PositionDate> at =
        dateTimeAtPosition(page, position.x() - m_layout.bodyRect.left(), position.y() - m_layout.bodyRect.top());
    if (!at || at->value.date() < g.dates.first().date() || at->value.date() > g.dates.last().date())
        return std::nullopt;
    // The start of the slot under the point.
    const int minutes = at->value.time().hour() * 60 + at->value.time().minute();
    // Integer division rounds down to the slot: 10:47 is minute 647, and with 30-minute slots 647
    // / 30 = 21, times 30 is 630, or 10:30.
    const int slotStart = minutes / std::max(1, g.minutesPerSlot) * g.minutesPerSlot;
    hit.date = QDateTime(at->value.date(), QTime(slotStart / 60 % 24, slotStart % 60));
    return hit;
}

QList<SemanticsEntry> ViewPageContent::semantics() const
{
    // An accessibility service asks child by child: the list is made once per layout and
    // scroll position.
    const std::pair<quint64, double> key{m_version, m_geometry.timeAxisOffset};
    if (m_semanticsKey == key)
        return m_semantics;
    // Set before the list is filled, so the early return for an empty body also leaves a list that
    // matches its key.
    m_semanticsKey = key;
    QList<SemanticsEntry> &out = m_semantics;
    out.clear();
    const PageLayout &l = m_layout;
    // Shifts entries to page coordinates, drops those outside the clip and trims the rest, so a
    // slot scrolled halfway out is reported with its visible half. An empty clip means no
    // trimming.
    const auto append = [&out](const QList<SemanticsEntry> &entries, const QPointF &by, const QRectF &clip) {
        for (const SemanticsEntry &e : entries) {
            const QRectF r = e.rect.translated(by);
            if (clip.isEmpty() || r.intersects(clip))
                out.append({r.intersected(clip.isEmpty() ? r : clip), e.label});
        }
    };
    // A timeline's header spans the full content width and moves with the scroll, so it is shifted
    // left by the offset. The other headers stay in place.
    if (!l.headerRect.isEmpty()) {
        if (isTimelineView(l.view))
            append(timelineHeaderSemantics(l, QSizeF(l.bodyContentSize.width(), l.headerRect.height())),
                   l.headerRect.topLeft() - QPointF(m_geometry.timeAxisOffset, 0), l.headerRect);
        else
            append(viewHeaderSemantics(l), l.headerRect.topLeft(), l.headerRect);
    }
    if (!l.allDayRect.isEmpty())
        append(allDayPanelSemantics(l, l.allDayFullHeight > 4 * kAllDayRowHeight, l.allDayAnimating),
               l.allDayRect.topLeft(), l.allDayRect);
    if (l.bodyRect.isEmpty())
        return out;
    const QPointF origin = l.bodyRect.topLeft() - (toBody(l.bodyRect.topLeft()) - QPointF(0, 0));
    // With a custom month cell painter the standard cell entries are left out; the items and
    // "More" regions are still appended below.
    if (l.view == CalendarView::month)
        append(m_delegates.monthCell ? QList<SemanticsEntry>() : monthCellSemantics(l), origin, l.bodyRect);
    else if (isTimelineView(l.view))
        append(timelineSlotSemantics(l), origin, l.bodyRect);
    else
        append(timeSlotSemantics(l), origin, l.bodyRect);
    // Items follow the slots they lie on, so the list runs from the background to the front.
    append(itemLayerSemantics(l), origin, l.bodyRect);
    return out;
}

} // namespace quorin::calendar_engine
