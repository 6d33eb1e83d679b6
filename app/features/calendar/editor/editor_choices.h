#pragma once

// The choices of the custom recurrence and custom reminder dialogs.

#include "app/core/record/enum_names.h"

#include <QString>

#include <array>

namespace quorin {

// How a custom repetition ends.
enum class CalendarEndType { never, after, date };
// What a monthly or yearly repetition names: the day of the month or the n-th weekday.
enum class CalendarOnType { date, weekday };
enum class CalendarReminderIntervalType { minutes, hours, days, weeks };
enum class CalendarReminderAllDayIntervalType { days, weeks };
enum class CalendarReminderPushType { email, push };

template <>
struct EnumNames<CalendarEndType> {
    static constexpr const char *typeName = "CalendarEndType";
    static constexpr std::array names{"never", "after", "date"};
};
template <>
struct EnumNames<CalendarOnType> {
    static constexpr const char *typeName = "CalendarOnType";
    static constexpr std::array names{"date", "weekday"};
};
template <>
struct EnumNames<CalendarReminderIntervalType> {
    static constexpr const char *typeName = "CalendarReminderIntervalType";
    static constexpr std::array names{"minutes", "hours", "days", "weeks"};
};
template <>
struct EnumNames<CalendarReminderAllDayIntervalType> {
    static constexpr const char *typeName = "CalendarReminderAllDayIntervalType";
    static constexpr std::array names{"days", "weeks"};
};
template <>
struct EnumNames<CalendarReminderPushType> {
    static constexpr const char *typeName = "CalendarReminderPushType";
    static constexpr std::array names{"email", "push"};
};

// "Never", "Ends after", "Ends on date".
QString calendarEndLabel(CalendarEndType type);
// "Minutes", "Hours", "Days", "Weeks".
QString calendarReminderIntervalLabel(CalendarReminderIntervalType type);
// "Days", "Weeks".
QString calendarReminderAllDayIntervalLabel(CalendarReminderAllDayIntervalType type);
// "Mail", "Push Notification".
QString calendarReminderPushLabel(CalendarReminderPushType type);
// The reminder method a custom reminder is delivered by: "email" or "popup".
QString calendarReminderPushMethod(CalendarReminderPushType type);
// Minutes in one unit: 1, 60, 1440, 10080.
int calendarReminderIntervalMinutes(CalendarReminderIntervalType type);

} // namespace quorin
