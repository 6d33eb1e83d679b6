#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/views/position_mapping.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <optional>

namespace quorin::calendar_engine {

// Whether a time lies between two limits (in either order, to the minute); when the upper
// limit has a minute other than 0, a time whose slot reaches the range counts too.
bool isDateTimeWithinRange(const QDateTime &limitA, const QDateTime &limitB, const QDateTime &dateTime,
                           int slotMinutes);

// The nearest quarter hour: 10:07 gives 10:00, 10:08 gives 10:15.
QDateTime roundToQuarterHour(const QDateTime &dateTime);

// A start and end that may not be used: outside the calendar's limits (by day in the
// month-like views, else with the slot length).
bool isDropRestricted(const QDateTime &start, const QDateTime &end, bool monthLike, const QDateTime &minDate,
                      const QDateTime &maxDate, int intervalMinutes);

// The date-time at `along` pixels down the time axis of `date` (across a timeline's day),
// to the nearest minute; the date itself above the axis. `page` gives the scroll offset
// (none: unscrolled). Readings that fall into a daylight-saving gap move forward.
QDateTime timeAtAxisPosition(QDate date, const PageGeometry *page, bool timeline, double along, double intervalSize,
                             int intervalMinutes);

// The number of day columns a drag, a preview or a resize divides a page into: one per
// visible date in the day-like views (five in a work week), seven in the month.
int dayColumnCount(CalendarView view, int visibleDateCount);

// Whole days from a's date to b's date (calendar days).
int daysBetween(const QDateTime &a, const QDateTime &b);

// Wall-clock difference and addition (across a daylight-saving change a day stays 24 hours).
std::chrono::milliseconds wallDifference(const QDateTime &from, const QDateTime &to);
QDateTime addWall(const QDateTime &from, std::chrono::milliseconds by);

} // namespace quorin::calendar_engine
