#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QRectF>

#include <optional>

namespace quorin::calendar_engine {

// A rectangle with one corner radius for all four corners.
struct TileRect {
    QRectF rect;
    double radius = 0;

    bool operator==(const TileRect &) const = default;
};

// One placement of one calendar item on a page. Rows are the overlap columns in day and
// timeline views (from 0), the row inside a week row in the month (from 1) and the bar row
// of the all-day panel (from 0).
struct PlacedItem {
    bool reusable = false;
    int firstDayIndex = -1;
    // Inclusive for month segments, exclusive for all-day bars.
    int lastDayIndex = -1;
    std::optional<CalendarItem> item;
    int rowPosition = -1;
    int rowTotal = -1;
    bool isSpanned = false;
    std::optional<TileRect> tile;
};

} // namespace quorin::calendar_engine
