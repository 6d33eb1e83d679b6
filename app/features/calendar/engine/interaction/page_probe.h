#pragma once

#include "app/features/calendar/engine/views/calendar_page_content.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/position_mapping.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

class CalendarPageWidget;

// What the pointer handling reads of one page at one moment: its geometry, scroll state
// and the page model its content laid out last. Pure reads; nothing is laid out again.
struct PageProbe {
    CalendarPageGeometry geometry;
    // The page model; none when the page draws a content of the screen's own making.
    const PageLayout *layout = nullptr;
    double scrollOffset = 0;
    double maxScrollExtent = 0;
    double viewportExtent = 0;
    // The height of the page's scroll area at its last layout (the viewport of the slots).
    double layoutHeight = 0;

    CalendarView view() const { return geometry.view; }
    const QList<QDateTime> &dates() const { return geometry.dates; }
    double width() const { return geometry.size.width(); }
    double height() const { return geometry.size.height(); }
    bool rightToLeft() const { return geometry.rightToLeft; }
    // H, A (day-like views only), S.
    double headerHeight() const { return geometry.viewHeaderHeight; }
    double allDayHeight() const;
    double slotSize() const { return geometry.slotExtent; }
    int slotsPerDay() const { return geometry.slotsPerDay; }
    int minutesPerSlot() const { return geometry.minutesPerSlot; }
    // Where the scrolling body starts: below the header, the all-day area (day views) or
    // the timeline's band of hours.
    double bodyTop() const;
    // The queries of the position mapping for this page.
    PageGeometry positionGeometry() const;
    std::optional<PositionDate> dateTimeAt(double x, double y, double leadingWidth = 0,
                                           bool exactMinutes = false) const;

    // Hit tests. itemAt reads the body's tiles (content coordinates, the topmost wins, edges
    // included) and, in a month showing items, the regions of hidden items (returned as a
    // placement without item whose indexes are all -1).
    std::optional<PlacedItem> itemAt(const QPointF &content) const;
    // The first all-day bar (panel coordinates) with an item on the page's dates.
    std::optional<PlacedItem> allDayItemAt(const QPointF &panel) const;
    // The date of the day column under x (page coordinates), none outside the dates.
    std::optional<QDateTime> dateColumnAt(double x) const;
    // The time-axis offset one slot on toward the axis's end (`forward`) or its start,
    // held within the axis.
    double oneSlotOn(bool forward) const;
};

PageProbe probePage(const CalendarPageWidget &page);
// Moves the page's time axis to an offset; does nothing once the page or its axis is gone
// (the step of an auto-scroll may outlive both).
std::function<void(double)> axisJumpOf(CalendarPageWidget *page);

} // namespace quorin::calendar_engine
