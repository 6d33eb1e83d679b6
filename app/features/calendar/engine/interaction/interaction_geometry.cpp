/*
 * Holds the arithmetic behind pointer handling: a position along the time axis becomes a date and
 * time, times are rounded to quarter hours, and a drop is checked against the earliest and latest
 * dates. The functions keep no state, and the limit checks compare wall-clock readings, by day in
 * month-like views and by minute elsewhere.
 */
#include "app/features/calendar/engine/interaction/interaction_geometry.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

qint64 minuteStamp(const QDateTime &t)
{
    // Counts wall-clock minutes from the Julian day, so zone offsets play no part and seconds are
    // dropped.
    return t.date().toJulianDay() * 1440 + t.time().hour() * 60 + t.time().minute();
}

} // namespace

bool isDateTimeWithinRange(const QDateTime &limitA, const QDateTime &limitB, const QDateTime &dateTime,
                           int slotMinutes)
{
    if (!dateTime.isValid())
        return false;
    const qint64 a = minuteStamp(limitA);
    const qint64 b = minuteStamp(limitB);
    // The limits may come in either order.
    const qint64 lower = std::min(a, b);
    const qint64 upper = std::max(a, b);
    const QDateTime &upperTime = a >= b ? limitA : limitB;
    const qint64 t = minuteStamp(dateTime);
    // Both ends are included at minute precision: with an upper limit of 17:30, 17:30:59 still
    // passes.
    if (lower <= t && t <= upper)
        return true;
    if (upperTime.time().minute() != 0) {
        const qint64 reached = t + slotMinutes;
        return lower <= reached && reached <= upper;
    }
    return false;
}

QDateTime roundToQuarterHour(const QDateTime &dateTime)
{
    const int minutes = dateTime.time().hour() * 60 + dateTime.time().minute();
    const int r = minutes % 15;
    if (r == 0)
        return dateTime;
    // The shift goes to the nearest quarter: 10:07 goes back to 10:00, 10:08 forward to 10:15, and
    // 23:53 reaches 00:00 of the next day.
    const int shift = r >= 8 ? 15 - r : -r;
    return addWall(dateTime, std::chrono::minutes(shift));
}

bool isDropRestricted(const QDateTime &start, const QDateTime &end, bool monthLike, const QDateTime &minDate,
                      const QDateTime &maxDate, int intervalMinutes)
{
    if (monthLike)
        return !isDateWithinRange(minDate, maxDate, start) || !isDateWithinRange(minDate, maxDate, end);
    return !isDateTimeWithinRange(minDate, maxDate, start, intervalMinutes)
        || !isDateTimeWithinRange(minDate, maxDate, end, intervalMinutes);
}

QDateTime timeAtAxisPosition(QDate date, const PageGeometry *page, bool timeline, double along, double intervalSize,
                             int intervalMinutes)
{
    // Without a page the position is taken as unscrolled, and a timeline is then read from left to
    // right.
    const double s = page ? page->scrollOffset : 0;
    double a = along;
    if (!timeline) {
        a += s;
    } else if (page) {
        const double dayWidth = timelineDayWidth(*page);
        // Keeps only the scroll within one day. Adding dayWidth before the second fmod makes a
        // negative offset positive: -200 with days 1000 wide gives 800.
        const double within = dayWidth > 0 ? std::fmod(std::fmod(s, dayWidth) + dayWidth, dayWidth) : 0;
        a = page->rightToLeft ? within + (page->viewportExtent - along) : along + within;
    }
    // Written as negated comparisons so that NaN also ends up at midnight of `date`.
    if (!(a >= 0) || !(intervalSize > 0) || intervalMinutes <= 0)
        return localWallClock(date, QTime(0, 0));
    // Slots of 30 minutes and 40 pixels make 80 pixels an hour, so position 200 is minute 150, or
    // 02:30. Position 2000 is minute 1500, which the division by 1440 carries to 01:00 on the next
    // day.
    const double pixelsPerHour = 60.0 / intervalMinutes * intervalSize;
    const qint64 minutes = std::llround(a / pixelsPerHour * 60);
    return localWallClock(date.addDays(minutes / 1440), QTime(int(minutes % 1440 / 60), int(minutes % 60)));
}

int dayColumnCount(CalendarView view, int visibleDateCount)
{
    if (view == CalendarView::month)
        return 7;
    if (isDayLikeView(view))
        return std::max(1, visibleDateCount);
    return 7;
}

// Counts date changes, not 24-hour spans: 23:59 to 00:01 is 1, and the result is negative when b
// is earlier.
int daysBetween(const QDateTime &a, const QDateTime &b) { return int(a.date().daysTo(b.date())); }

std::chrono::milliseconds wallDifference(const QDateTime &from, const QDateTime &to)
{
    return dstAwareDifference(from, to);
}

QDateTime addWall(const QDateTime &from, std::chrono::milliseconds by) { return addWallClock(from, by); }

} // namespace quorin::calendar_engine
