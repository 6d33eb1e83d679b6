/*
 * Answers which time, item or day column lies under a point of a calendar page, working from a
 * snapshot of that page. probePage fills the snapshot: geometry and scroll numbers are copied
 * while the layout is only pointed at, so a probe should be used at once and taken again after a
 * scroll or a new layout. Time queries go through positionGeometry to the position mapping, and
 * hit tests read the tiles of the layout.
 */
#include "app/features/calendar/engine/interaction/page_probe.h"

#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/view_page_content.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

double PageProbe::allDayHeight() const { return isDayLikeView(geometry.view) ? geometry.allDayHeight : 0; }

double PageProbe::bodyTop() const
{
    // A body rect that was laid out wins; otherwise the parts are added up, for example a header
    // of 50 and a timeline ruler of 30 give 80.
    if (layout && !layout->bodyRect.isNull())
        return layout->bodyRect.top();
    return headerHeight() + allDayHeight() + (isTimelineView(geometry.view) ? geometry.timeRulerHeight : 0);
}

PageGeometry PageProbe::positionGeometry() const
{
    PageGeometry page;
    page.view = geometry.view;
    page.visibleDates = geometry.dates;
    page.slotAreaWidth = width();
    page.pageHeight = height();
    page.timeSlots = geometry.timeSlots;
    page.viewHeaderHeightSetting = geometry.viewHeaderHeight;
    page.rightToLeft = geometry.rightToLeft;
    page.scrollOffset = scrollOffset;
    page.maxScrollExtent = maxScrollExtent;
    page.viewportExtent = viewportExtent;
    page.intervalSize = slotSize();
    return page;
}

std::optional<PositionDate> PageProbe::dateTimeAt(double x, double y, double leadingWidth, bool exactMinutes) const
{
    return dateTimeAtPosition(positionGeometry(), x, y, leadingWidth, exactMinutes);
}

std::optional<PlacedItem> PageProbe::itemAt(const QPointF &content) const
{
    if (!layout)
        return std::nullopt;
    // Tiles are tried before the regions of hidden items, so where the two overlap the tile is
    // returned.
    const int index = hitTestTile(layout->items, content);
    if (index >= 0)
        return layout->items.at(index);
    if (geometry.view == CalendarView::month
        && geometry.monthSettings.appointmentDisplayMode == MonthAppointmentDisplayMode::appointment) {
        for (auto it = layout->moreRegions.cbegin(); it != layout->moreRegions.cend(); ++it) {
            if (!it.value().rect.contains(content))
                continue;
            PlacedItem more;
            more.firstDayIndex = -1;
            more.lastDayIndex = -1;
            more.rowPosition = -1;
            more.rowTotal = -1;
            more.tile = it.value();
            // The day of the region, for the tap's items.
            more.reusable = false;
            return more;
        }
    }
    return std::nullopt;
}

std::optional<PlacedItem> PageProbe::allDayItemAt(const QPointF &panel) const
{
    if (!layout)
        return std::nullopt;
    for (const PlacedItem &bar : layout->allDayBars) {
        if (bar.reusable || !bar.item || !bar.tile || !bar.tile->rect.contains(panel))
            continue;
        if (itemOverlapsDates(*bar.item, geometry.dates))
            return bar;
    }
    return std::nullopt;
}

std::optional<QDateTime> PageProbe::dateColumnAt(double x) const
{
    const QList<QDateTime> &dates = geometry.dates;
    const int n = int(dates.size());
    if (n == 0)
        return std::nullopt;
    int index = -1;
    if (isTimelineView(geometry.view)) {
        const PageGeometry page = positionGeometry();
        const double dayWidth = timelineDayWidth(page);
        if (!(dayWidth > 0))
            return std::nullopt;
        // Right to left, the axis starts at the right edge: offset 200, viewport 800 and x 100
        // give 900, which with days 400 wide is index 2.
        const double along = rightToLeft() ? scrollOffset + viewportExtent - x : scrollOffset + x;
        index = int(std::floor(along / dayWidth));
    } else {
        // A month has seven columns whatever the number of its dates, so the index picks one of
        // the first seven dates.
        const int columns = geometry.view == CalendarView::month ? 7 : n;
        const double column = width() / columns;
        if (!(column > 0))
            return std::nullopt;
        // Rounding down puts a point just left of the page in column -1, which is refused;
        // truncation would count it as column 0.
        index = int(std::floor(x / column));
        if (index < 0 || index >= columns)
            return std::nullopt;
        if (rightToLeft())
            index = columns - 1 - index;
    }
    if (index < 0 || index >= n)
        return std::nullopt;
    return dates.at(index);
}

PageProbe probePage(const CalendarPageWidget &page)
{
    PageProbe probe;
    probe.geometry = page.pageGeometry();
    auto &content = const_cast<CalendarPageWidget &>(page).content();
    if (const auto *view = dynamic_cast<const ViewPageContent *>(&content))
        probe.layout = &view->pageLayout();
    // A page with no scroll controller keeps zero offsets and extents, as if it could not scroll.
    if (const LinkedScrollController *scroll = page.scrollController()) {
        probe.scrollOffset = scroll->offset();
        probe.maxScrollExtent = scroll->maxScrollExtent();
        probe.viewportExtent = scroll->viewportExtent();
    }
    // Without a layout the scroll area is taken as what the page has left below its body top, and
    // not less than zero.
    probe.layoutHeight = probe.layout ? probe.layout->bodyRect.height()
                                      : std::max(0.0, probe.height() - probe.bodyTop());
    return probe;
}

double PageProbe::oneSlotOn(bool forward) const
{
    // The last step is cut short: offset 950, slot 100 and extent 1000 move forward to 1000, not
    // 1050.
    return forward ? std::min(scrollOffset + slotSize(), maxScrollExtent) : std::max(scrollOffset - slotSize(), 0.0);
}

std::function<void(double)> axisJumpOf(CalendarPageWidget *page)
{
    return [guard = QPointer<CalendarPageWidget>(page)](double value) {
        if (guard && guard->scrollController())
            guard->scrollController()->jumpTo(value);
    };
}

} // namespace quorin::calendar_engine
