#pragma once

// The eight views a user chooses for the calendar tab or a pane, stored by index, with
// what the toolbars show and step for each.

#include "app/features/calendar/data/calendar_enums.h"
#include "app/features/calendar/engine/core/visible_dates.h"

#include <QString>

#include <optional>

namespace quorin::calendar_view {

// The calendar data's view types: day, twoDays .. sixDays, week, month.
using ::quorin::CalendarType;

inline constexpr int kCalendarTypeCount = 8;

// The type at a stored index: week when unset, the index bounded to 0..7.
CalendarType calendarTypeAt(std::optional<qint64> index);
int calendarTypeIndex(CalendarType type);
calendar_engine::CalendarView calendarViewOf(CalendarType type);
// The toolbars' name of a view: "Day", "2 Days" .. "6 Days", "Week", "Month" (the
// calendar data's calendarTypeLabel names the menu keys instead).
QString viewTypeLabel(CalendarType type);
// The icon-font code point the view menu shows.
char32_t calendarTypeGlyph(CalendarType type);
// The days Previous and Next step (month steps by months: 0).
int calendarTypeStepDays(CalendarType type);
// "Previous 3 days", "Previous week", "Previous month"; none in the day view.
std::optional<QString> periodShortcutLabel(CalendarType type, bool next);

} // namespace quorin::calendar_view
