/*
 * Works out where the bands, columns and cells of a page lie, afresh on each call from the stored
 * sizes. The bands stack from the top: the header, then the all-day area or the hour ruler, then
 * the slots, which take the rest.
 */
#include "app/features/calendar/engine/views/calendar_page_content.h"

#include "app/core/time/calendar_dates.h"

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

int CalendarPageGeometry::columnCount() const
{
    if (view == CalendarView::month)
        return 7;
    // At least 1 even with no dates, because columnRect divides by it.
    return std::max<int>(1, int(dates.size()));
}

double CalendarPageGeometry::timeAxisLength() const
{
    if (isTimelineView(view))
        return slotsPerDay * slotExtent * std::max<qsizetype>(1, dates.size());
    return slotsPerDay * slotExtent;
}

QRectF CalendarPageGeometry::viewHeaderRect() const { return QRectF(0, 0, size.width(), viewHeaderHeight); }

QRectF CalendarPageGeometry::allDayRect() const
{
    return QRectF(0, viewHeaderHeight, size.width(), isDayLikeView(view) ? allDayHeight : 0);
}

QRectF CalendarPageGeometry::slotsViewport() const
{
    const double top = isDayLikeView(view) ? slotsTop() : viewHeaderHeight + (isTimelineView(view) ? timeRulerHeight : 0);
    // Bands taller than the page leave a viewport of height 0, not a negative one.
    return QRectF(0, top, size.width(), std::max(0.0, size.height() - top));
}

QRectF CalendarPageGeometry::columnRect(int index, double top, double bottom) const
{
    const double width = size.width() / columnCount();
    const int column = rightToLeft ? columnCount() - 1 - index : index;
    return QRectF(column * width, top, width, bottom - top);
}

QRectF CalendarPageGeometry::monthCellRect(int index) const
{
    const QRectF area = slotsViewport();
    const double width = area.width() / 7;
    const double height = area.height() / 6;
    // Index 9 gives row 1 and column 2, or column 4 right to left.
    const int row = index / 7;
    const int column = rightToLeft ? 6 - index % 7 : index % 7;
    return QRectF(column * width, area.top() + row * height, width, height);
}

} // namespace quorin::calendar_engine
