#pragma once

// The date rules of the calendar screens' navigation: where a new view starts, how a
// week view aligns its first day, and how Previous, Next and the arrow keys step. Days
// are calendar days, so a step keeps the time of day across a change of the clocks.

#include "app/features/calendar/view/calendar_type.h"

#include <QDateTime>

#include <optional>

namespace quorin::calendar_view {

// The minute rounded down to a multiple of 15, plus 15, seconds dropped (10:00 gives
// 10:15, 10:59 gives 11:00, 23:50 gives 00:00 of the next day).
QDateTime nextQuarterHour(const QDateTime &t);
// The minute rounded down to a multiple of 15, seconds dropped (10:59:40 gives 10:45).
QDateTime floorToQuarterHour(const QDateTime &t);

// The first day of the week of a week view that starts on `startWeekday` (1 Monday ..
// 7 Sunday; 0 counts as Sunday-aligned with a Sunday going back a whole week): a Sunday
// moves back 7 - S days, any other day back weekday - (S mod 7) days. The time is kept.
QDateTime weekStartAlignment(const QDateTime &date, int startWeekday);

// Where Previous (`next` false) or Next takes a view: days to week step the display date
// by the view's number of calendar days; month goes to the first day of the month before
// or after `focusedDate`'s. None for a step of days without a display date.
std::optional<QDateTime> periodTarget(CalendarType type, bool next, const std::optional<QDateTime> &displayDate,
                                      const QDateTime &focusedDate);

// The arrow keys: the display date's day at the first visible time of day, one calendar
// day on or back. None without either.
std::optional<QDateTime> dayKeepingTimeTarget(bool next, const std::optional<QDateTime> &displayDate,
                                              const std::optional<QDateTime> &firstVisible);

// The first day of the month one before (-1) or after (+1) `date`'s, at midnight.
QDateTime monthStartShifted(const QDateTime &date, int months);

} // namespace quorin::calendar_view
