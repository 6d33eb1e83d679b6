/*
 * Works out slot sizes for a calendar page and finds the date and time under a point on it. The
 * sizing functions turn settings, in which -1 means automatic, into header heights and slot
 * extents; dateTimeAtPosition takes the finished slot size and the scroll state from a
 * PageGeometry. Day-like, month and timeline views each have their own mapping, while the schedule
 * view gives no result.
 */
#include "app/features/calendar/engine/views/position_mapping.h"

#include "app/core/time/calendar_dates.h"

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

int minutesOf(const TimeSlotSettings &settings) { return minutesPerSlot(int(settings.timeInterval.count())); }

// The clamps keep the time valid when a position runs past the day: 24:00 becomes 23:00, and a
// minute that rounds up to 60 becomes 59.
QDateTime atTime(const QDateTime &date, int hour, int minute)
{
    return QDateTime(date.date(), QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59)));
}

} // namespace

double viewHeaderHeightFor(CalendarView view, double setting)
{
    if (setting != -1)
        return setting;
    if (isDayLikeView(view))
        return 60;
    if (view == CalendarView::month)
        return 25;
    if (isTimelineView(view))
        return 30;
    return 0;
}

double slotsPerDay(const TimeSlotSettings &settings, CalendarView view)
{
    if (view == CalendarView::timelineMonth)
        return 1;
    return 1440.0 / minutesOf(settings);
}

double defaultTimelineSlotWidth(CalendarView view, bool isMobilePlatform, double widthSetting, double width)
{
    if (widthSetting >= 0)
        return widthSetting;
    if (view == CalendarView::timelineMonth && !isMobilePlatform && width > 767)
        return 160;
    return 60;
}

double timeIntervalSize(const TimeSlotSettings &settings, CalendarView view, double viewHeaderSetting, int dayCount,
                        bool isMobilePlatform, double width, double height, double allDayHeight)
{
    const bool timeline = isTimelineView(view);
    const double setting = timeline ? settings.timeIntervalWidth : settings.timeIntervalHeight;
    if (view == CalendarView::month || view == CalendarView::schedule)
        return settings.timeIntervalHeight == -1 ? 0 : settings.timeIntervalHeight;
    const double candidate = timeline ? defaultTimelineSlotWidth(view, isMobilePlatform, setting, width) : setting;
    if (setting != -1)
        return candidate;
    const double perDay = slotsPerDay(settings, view);
    if (isDayLikeView(view)) {
        const double header = viewHeaderHeightFor(view, viewHeaderSetting);
        // Shares out the height left for slots so that the whole day fits: a height of 1104 with
        // an all-day area of 100 and a header of 60 leaves 1104 - 84 - 60 = 960, which is 20 for
        // each of 48 slots.
        return (height - std::min(allDayHeight, 84.0) - header) / perDay;
    }
    // Slots that would come out 10 wide or less get a fixed 40 instead. Seven days of 48 slots
    // share out the width only above 3360.
    if (width <= dayCount * 10 * perDay)
        return 40;
    return width / (dayCount * perDay);
}

QDateTime dateAtColumn(const QList<QDateTime> &dates, int index)
{
    if (dates.isEmpty())
        return {};
    if (index < 0)
        return dates.first().addDays(index);
    if (index >= dates.size())
        return dates.last().addDays(index - (dates.size() - 1));
    return dates[index];
}

double timelineDayWidth(const PageGeometry &page)
{
    if (page.visibleDates.isEmpty())
        return 0;
    // The scroll range plus one viewport is the full content width: 5760 + 960 over 7 days gives
    // 960 a day.
    return (page.maxScrollExtent + page.viewportExtent) / page.visibleDates.size();
}

std::optional<PositionDate> dateTimeAtPosition(const PageGeometry &page, double x, double y, double leadingWidth,
                                               bool exactMinutes)
{
    const QList<QDateTime> &dates = page.visibleDates;
    const int n = int(dates.size());
    if (n == 0 || page.view == CalendarView::schedule)
        return std::nullopt;
    const double W = page.slotAreaWidth;
    if (isDayLikeView(page.view)) {
        const double columnWidth = (W - leadingWidth) / n;
        const double slotHeight = page.intervalSize;
        if (!(columnWidth > 0) || !(slotHeight > 0))
            return std::nullopt;
        const int steps = exactMinutes ? 60 : 4;
        // Positions snap down to a quarter of a slot, or to a sixtieth with exactMinutes. With
        // hourly slots 40 high and no scrolling, y = 50 gives k = 5 and 1.25 hours, so 01:15.
        const qint64 k = qint64((page.scrollOffset + y) / slotHeight * steps);
        const double hours = (60.0 / steps) / 60.0 * double(k);
        const int hour = int(hours);
        const int minute = int(std::lround((hours - hour) * 60));
        // floor sends a slightly negative x to column -1, just outside the dates, where a plain
        // cast would give column 0.
        const int column = int(std::floor(x / columnWidth));
        const int index = page.rightToLeft ? n - column - 1 : column;
        const QDateTime date = dateAtColumn(dates, index);
        if (y >= 0)
            return PositionDate{atTime(date, hour, minute), true};
        return PositionDate{QDateTime(date.date(), QTime(0, 0)), false};
    }
    if (page.view == CalendarView::month) {
        const double header = page.viewHeaderHeightSetting == -1 ? 25 : page.viewHeaderHeightSetting;
        const double cellWidth = W / 7;
        const double cellHeight = (page.pageHeight - header) / 6;
        x = std::max(0.0, x);
        if (x > W || !(cellWidth > 0) || !(cellHeight > 0))
            return std::nullopt;
        const int column = int(x / cellWidth);
        const int row = int(y / cellHeight);
        const int index = page.rightToLeft ? row * 7 + 6 - column : row * 7 + column;
        // The cast above turns a slightly negative y into row 0, so y needs its own test.
        if (y < 0 || index < 0 || index >= n)
            return std::nullopt;
        return PositionDate{QDateTime(dates[index].date(), QTime(0, 0)), false};
    }
    // Timelines.
    const double perDay = slotsPerDay(page.timeSlots, page.view);
    const double total = page.intervalSize * (perDay * n);
    if (!page.rightToLeft && x >= total)
        return std::nullopt;
    if (page.rightToLeft && x < W - total)
        return std::nullopt;
    const double dayWidth = timelineDayWidth(page);
    const double slotWidth = page.intervalSize;
    if (!(dayWidth > 0) || !(slotWidth > 0))
        return std::nullopt;
    const double offset = page.scrollOffset;
    // How far the scroll offset reaches into its day, kept positive for offsets below 0. With days
    // 960 wide, slots 40 wide and offset 1000 this is 40 on day 1; x = 950 then falls in slot 24,
    // which at 24 slots a day carries over to day 2, slot 0.
    const double within = std::fmod(std::fmod(offset, dayWidth) + dayWidth, dayWidth);
    qint64 slot = page.rightToLeft ? qint64((within + (page.viewportExtent - x)) / slotWidth)
                                   : qint64((within + x) / slotWidth);
    qint64 day = qint64(offset / dayWidth);
    const qint64 slotsInDay = std::max<qint64>(1, qint64(perDay));
    if (slot >= slotsInDay) {
        day += slot / slotsInDay;
        slot %= slotsInDay;
    }
    const double hours = minutesOf(page.timeSlots) / 60.0 * double(slot);
    const int hour = int(hours);
    const int minute = int(std::lround((hours - hour) * 60));
    day = std::clamp<qint64>(day, 0, n - 1);
    return PositionDate{atTime(dates[int(day)], hour, minute), true};
}

} // namespace quorin::calendar_engine
