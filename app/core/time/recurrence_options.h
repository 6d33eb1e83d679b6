#pragma once

// The preset repetitions and reminders that the event and task editors offer, and the
// words they show for rules, reminders, days and times.

#include "app/core/time/recurrence_rule.h"
#include "app/core/time/reminder_labels.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

namespace quorin {

// The repetition choices of the editors, in the order of the chooser's list. "annualy" is
// the stored name.
enum class RecurrenceOptionType {
    doesNotRepeat,
    daily,
    weeklyByWeekDay,
    monthlyByWeekDay,
    monthlyByMonthDay,
    annualy,
    weekdays,
    custom,
};

inline constexpr std::array kRecurrenceOptionTypes{
    RecurrenceOptionType::doesNotRepeat,     RecurrenceOptionType::daily,   RecurrenceOptionType::weeklyByWeekDay,
    RecurrenceOptionType::monthlyByWeekDay,  RecurrenceOptionType::monthlyByMonthDay,
    RecurrenceOptionType::annualy,           RecurrenceOptionType::weekdays, RecurrenceOptionType::custom,
};

// The n-th of its weekday in its month, 1 to 5 (days 1 to 7 give 1, 8 to 14 give 2, ...).
int weekdayOrdinalInMonth(QDate date);

// The rule of a preset for a start, taken from the start's own date as given (its
// weekday, day, month): FREQ=DAILY; FREQ=WEEKLY;BYDAY=<weekday>;
// FREQ=MONTHLY;BYDAY=<n><weekday>; FREQ=MONTHLY;BYMONTHDAY=<day>;
// FREQ=YEARLY;BYMONTH=<month>;BYMONTHDAY=<day>; FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR (SA,SU
// for a start on a weekend). None for doesNotRepeat and custom. No INTERVAL, COUNT or UNTIL.
std::optional<RecurrenceRule> recurrenceRuleForOption(RecurrenceOptionType option, const QDateTime &start);

// The rule in English words: "Every day", "Every 2 weeks on Monday and Wednesday",
// "Every month on the 3rd Tuesday", "Every year on March 5, 3 times",
// "Every week on Friday, until Mar 5, 2026". Parts other than FREQ, INTERVAL, BYDAY,
// BYMONTHDAY, BYMONTH, COUNT and UNTIL are not put into words.
QString recurrenceRuleText(const RecurrenceRule &rule);

// The chooser's caption of an option for a start: "Does not repeat", "Custom...",
// "Annualy on Mar 5", "Every weekday (Monday to Friday)" or "Every weekend (Saturday to
// Sunday)", else the words of the option's rule for the start.
QString recurrenceOptionLabel(RecurrenceOptionType option, const QDateTime &start);

// Which preset a rule is: the first option in list order whose rule for `start` equals
// `recurrence` (doesNotRepeat for no rule); doesNotRepeat for a rule that is no preset
// (another interval, a COUNT or UNTIL, other days).
RecurrenceOptionType currentRecurrenceOption(const std::optional<RecurrenceRule> &recurrence, const QDateTime &start);

// The text of a repeat chooser: "Repeat" while there is no rule or the rule texts are not
// ready (`textsReady`, the date-formatting provider has a value); the option's caption
// when the rule is the annualy or weekdays preset for `start`; else the rule's words.
QString repeatChooserLabel(const std::optional<RecurrenceRule> &recurrence, bool textsReady, const QDateTime &start);

// The reminder choices of the event editors, in list order.
enum class ReminderOptionType {
    none,
    atTheStart,
    fiveMinutesBefore,
    tenMinutesBefore,
    thirtyMinutesBefore,
    hourBefore,
    thirteenHourBefore,
    dayBefore,
    custom,
};

inline constexpr std::array kReminderOptionTypes{
    ReminderOptionType::none,           ReminderOptionType::atTheStart,          ReminderOptionType::fiveMinutesBefore,
    ReminderOptionType::tenMinutesBefore, ReminderOptionType::thirtyMinutesBefore, ReminderOptionType::hourBefore,
    ReminderOptionType::thirteenHourBefore, ReminderOptionType::dayBefore,       ReminderOptionType::custom,
};

// Minutes before the start; none for `none` and `custom`.
std::optional<int> reminderOptionMinutes(ReminderOptionType option);

// The caption of a preset: "None", "At the start of event", "Custom...", else the
// caption of its minutes as reminderOptionLabel gives it.
QString reminderOptionLabelOf(ReminderOptionType option, bool isAllDay, const TimeOfDayStyle &style = {});

// The caption of a stored reminder of `minutes` before the start: -2 "None", -1
// "Custom...", 0 "At the start of event". Timed: "1 hour 30 minutes before", "24 hours
// before" (a negative offset, after the start, reads "9 hours after"). All-day, counted
// back from midnight at the start of the first day: "1 day before at 11:00 AM",
// "2 day before at midnight", "1 week before at 12:00 PM"; a negative offset falls on the
// day itself: "On day of event at 9:00 AM".
QString reminderOptionLabel(bool isAllDay, qint64 minutes, const TimeOfDayStyle &style = {});

// The local date of d as "E, MMM d" ("Wed, Sep 17") in the default formatting locale.
QString formatDayLabel(const QDateTime &d);
// The local time of d as "h:mm a" ("9:05 AM").
QString formatTimeLabel(const QDateTime &d);

} // namespace quorin
