#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

#include <optional>

namespace quorin {

// The reminder options of a task, in declared order.
enum class TaskReminderOptionType {
    none,
    atTheStart,
    fiveMinutesBefore,
    tenMinutesBefore,
    thirtyMinutesBefore,
    hourBefore,
    fifteenHoursBefore,
    nineHoursAfter,
    dayBefore,
    custom,
};

// The value name ("fifteenHoursBefore").
QString toString(TaskReminderOptionType option);
// The option of a value name; none for an unknown name.
std::optional<TaskReminderOptionType> taskReminderOptionTypeFromName(const QString &name);

// Minutes before the start (negative: after it); none for `none` and `custom`. For an
// all-day item the minutes count back from midnight at the start of its day.
std::optional<int> reminderOffsetMinutes(TaskReminderOptionType option);

// How a time of day is written in labels: the locale's short time, or 24-hour "HH:mm"
// when the system asks for it.
struct TimeOfDayStyle {
    QLocale locale;
    bool use24HourFormat = false;
};

// The option's caption in the reminder chooser: "15 hours before", "9 hours after",
// "1 day before" for timed items; "1 day before at 9:00 AM", "On day of event at 9:00 AM",
// "1 day before at midnight" for all-day ones.
QString reminderOffsetLabel(TaskReminderOptionType option, bool isAllDay, const TimeOfDayStyle &style = {});

// A time of day as the labels write it: "9:00 AM" (the locale's short time, with a plain
// space before AM/PM), or "09:00" when the style asks for 24 hours.
QString formatTimeOfDayLabel(QTime time, const TimeOfDayStyle &style = {});

} // namespace quorin
