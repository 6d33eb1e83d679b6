/*
 * Keeps one table that ties each reminder option to its value name and its offset in minutes, and
 * builds captions from it. Name lookups scan the table, while offset and caption lookups index it
 * by the enum value. A timed item's caption spells the offset out as a duration; an all-day item's
 * caption turns the same offset into a day count and a clock time.
 */
#include "app/core/time/reminder_labels.h"

#include <QStringList>
#include <QTime>

#include <array>
#include <cstdlib>

namespace quorin {

namespace {

struct OptionInfo {
    TaskReminderOptionType option;
    const char *name;
    std::optional<int> minutes;
};

// Rows must stand in the enum's declared order, since infoOf uses the enum value as the index; a
// row out of place would give an option another's name and offset.
const std::array<OptionInfo, 10> kOptions{{
    {TaskReminderOptionType::none, "none", std::nullopt},
    {TaskReminderOptionType::atTheStart, "atTheStart", 0},
    {TaskReminderOptionType::fiveMinutesBefore, "fiveMinutesBefore", 5},
    {TaskReminderOptionType::tenMinutesBefore, "tenMinutesBefore", 10},
    {TaskReminderOptionType::thirtyMinutesBefore, "thirtyMinutesBefore", 30},
    {TaskReminderOptionType::hourBefore, "hourBefore", 60},
    {TaskReminderOptionType::fifteenHoursBefore, "fifteenHoursBefore", 900},
    {TaskReminderOptionType::nineHoursAfter, "nineHoursAfter", -540},
    {TaskReminderOptionType::dayBefore, "dayBefore", 1440},
    {TaskReminderOptionType::custom, "custom", std::nullopt},
}};

const OptionInfo &infoOf(TaskReminderOptionType option)
{
    return kOptions[static_cast<size_t>(option)];
}

QString counted(int value, const char *singular, const char *plural)
{
    if (value == 1)
        return QStringLiteral("1 ") + QLatin1String(singular);
    return QString::number(value) + QLatin1Char(' ') + QLatin1String(plural);
}

QString timeOfDayText(int minutesAfterMidnight, const TimeOfDayStyle &style)
{
    // Midnight is a word in both styles, so this test comes before any formatting.
    if (minutesAfterMidnight == 0)
        return QStringLiteral("midnight");
    return formatTimeOfDayLabel(QTime(0, 0).addSecs(minutesAfterMidnight * 60), style);
}

// A timed item: the offset in words, whole days as days, and "after" for a negative one.
QString timedLabel(int minutes)
{
    const int magnitude = std::abs(minutes);
    QStringList parts;
    // Days are used only for exact multiples: 1440 reads "1 day before", while 900 takes the other
    // branch and reads "15 hours before".
    if (magnitude >= 1440 && magnitude % 1440 == 0) {
        parts << counted(magnitude / 1440, "day", "days");
    } else {
        const int hours = magnitude / 60;
        const int rest = magnitude % 60;
        if (hours != 0)
            parts << counted(hours, "hour", "hours");
        if (rest != 0)
            parts << counted(rest, "minute", "minutes");
    }
    parts << (minutes < 0 ? QStringLiteral("after") : QStringLiteral("before"));
    return parts.join(QLatin1Char(' '));
}

QString allDayLabel(int minutes, const TimeOfDayStyle &style)
{
    // Nine hours after is -540, which becomes minute 540 of the day, 09:00.
    if (minutes <= 0) {
        // On the day itself: the offset counts forward from midnight.
        return QStringLiteral("On day of event at ") + timeOfDayText((-minutes) % 1440, style);
    }
    // Rounds up, because even part of a day before midnight falls on the previous date: 900 gives
    // (900 + 1439) / 1440 = 1 day and 1440 - 900 = 540, so 09:00 the day before. An exact 1440
    // still gives 1 day, with rest 0 for midnight.
    const int days = (minutes + 1439) / 1440;
    const int rest = minutes % 1440;
    const int timeOfDay = rest == 0 ? 0 : 1440 - rest;
    return counted(days, "day", "days") + QStringLiteral(" before at ") + timeOfDayText(timeOfDay, style);
}

} // namespace

QString toString(TaskReminderOptionType option)
{
    return QLatin1String(infoOf(option).name);
}

std::optional<TaskReminderOptionType> taskReminderOptionTypeFromName(const QString &name)
{
    for (const OptionInfo &info : kOptions) {
        if (name == QLatin1String(info.name))
            return info.option;
    }
    return std::nullopt;
}

std::optional<int> reminderOffsetMinutes(TaskReminderOptionType option)
{
    return infoOf(option).minutes;
}

QString reminderOffsetLabel(TaskReminderOptionType option, bool isAllDay, const TimeOfDayStyle &style)
{
    switch (option) {
    case TaskReminderOptionType::none:
        return QStringLiteral("None");
    case TaskReminderOptionType::atTheStart:
        return QStringLiteral("At the start of event");
    case TaskReminderOptionType::custom:
        return QStringLiteral("Custom...");
    default:
        break;
    }
    // The two rows without minutes, none and custom, have returned above, so the dereference
    // holds. A new option without an offset needs its own case there.
    const int minutes = *infoOf(option).minutes;
    return isAllDay ? allDayLabel(minutes, style) : timedLabel(minutes);
}

QString formatTimeOfDayLabel(QTime time, const TimeOfDayStyle &style)
{
    if (style.use24HourFormat)
        return time.toString(QStringLiteral("HH:mm"));
    QString text = style.locale.toString(time, QLocale::ShortFormat);
    // Newer locale data puts a narrow no-break space before AM/PM; labels use a plain one.
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

} // namespace quorin
