#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace quorin::calendar_engine {

// What the position queries read of a page: its dates, size, settings and scroll state.
struct PageGeometry {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    // Width without the time-label column.
    double slotAreaWidth = 0;
    double pageHeight = 0;
    TimeSlotSettings timeSlots;
    double viewHeaderHeightSetting = -1;
    bool rightToLeft = false;
    double scrollOffset = 0;
    double maxScrollExtent = 0;
    double viewportExtent = 0;
    // timeIntervalSize of the page.
    double intervalSize = 40;
};

// A date-time under a position, or a date alone (at midnight) above the time slots.
struct PositionDate {
    QDateTime value;
    bool hasTime = true;

    bool operator==(const PositionDate &) const = default;
};

// The band of day names: the setting, or for -1 60 (day-like), 25 (month), 30
// (timelines), 0 (schedule).
double viewHeaderHeightFor(CalendarView view, double setting);
double slotsPerDay(const TimeSlotSettings &settings, CalendarView view);
double defaultTimelineSlotWidth(CalendarView view, bool isMobilePlatform, double widthSetting, double width);
double timeIntervalSize(const TimeSlotSettings &settings, CalendarView view, double viewHeaderSetting, int dayCount,
                        bool isMobilePlatform, double width, double height, double allDayHeight);

// The visible date at `index`; before the first or after the last, the calendar day that
// many days beyond them (never 24-hour steps, which miss days across a daylight-saving
// change, and never past the page's skipped days by arithmetic on the first date).
QDateTime dateAtColumn(const QList<QDateTime> &dates, int index);

// x and y in slot-area coordinates (header and, in day views, the all-day area taken off).
std::optional<PositionDate> dateTimeAtPosition(const PageGeometry &page, double x, double y, double leadingWidth = 0,
                                               bool exactMinutes = false);
double timelineDayWidth(const PageGeometry &page);

} // namespace quorin::calendar_engine
