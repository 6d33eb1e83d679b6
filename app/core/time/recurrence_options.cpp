/*
 * Turns a preset choice and a start date into a recurrence rule, and turns rules, reminder offsets
 * and times into the English captions of the editors. recurrenceRuleForOption sits at the centre:
 * captions are worded from the rules it builds, and currentRecurrenceOption recognises a stored
 * rule by building each preset's rule again and comparing. Changing the shape of a preset
 * therefore also changes which stored rules are recognised. Reminders take a separate path, from a
 * preset to its minutes and from minutes to a timed or an all-day caption.
 */
#include "app/core/time/recurrence_options.h"

#include "app/core/time/calendar_dates.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace quorin {

int weekdayOrdinalInMonth(QDate date)
{
    // The first such weekday of a month lies on day 1 to 7, the next a week later.
    return (date.day() - 1) / 7 + 1;
}

namespace {

// The entries carry no occurrence number, which makes them equal to plain BYDAY days such as MO
// but not to numbered ones such as 1MO.
QList<RecurrenceWeekDay> weekDays(std::initializer_list<int> days)
{
    QList<RecurrenceWeekDay> list;
    for (int day : days)
        list << RecurrenceWeekDay{day, std::nullopt};
    return list;
}

bool isWeekend(QDate date)
{
    // Qt numbers weekdays from Monday as 1 to Sunday as 7, so 6 and 7 are the weekend.
    return date.dayOfWeek() >= 6;
}

const QLocale &english()
{
    // Built once, on first use. The locale is fixed because its names are placed inside English
    // sentences, whatever language the system uses.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString weekdayName(int weekday)
{
    // Clamping keeps a number outside 1 to 7 from giving an empty name: 0 reads as Monday and 9 as
    // Sunday.
    return english().dayName(qBound(1, weekday, 7), QLocale::LongFormat);
}

QString monthName(int month)
{
    return english().monthName(qBound(1, month, 12), QLocale::LongFormat);
}

// "1st", "2nd", "3rd", "4th", "11th", "21st", "22nd".
QString englishOrdinal(int n)
{
    const int lastTwo = std::abs(n) % 100;
    const int last = std::abs(n) % 10;
    const char *suffix = "th";
    // 11, 12 and 13 keep "th" although they end in 1, 2 and 3. The test uses the last two digits,
    // so 112 gives "112th" while 121 gives "121st".
    if (lastTwo < 11 || lastTwo > 13) {
        if (last == 1)
            suffix = "st";
        else if (last == 2)
            suffix = "nd";
        else if (last == 3)
            suffix = "rd";
    }
    return QString::number(n) + QLatin1String(suffix);
}

// "A", "A and B", "A, B and C".
QString joinWords(const QStringList &words)
{
    // value(0) returns an empty string for an empty list, where first() would not be allowed.
    if (words.size() <= 1)
        return words.value(0);
    // For A, B and C, the first two are joined as "A, B" and " and C" follows. With two words the
    // joined part is a single word, so no comma appears.
    return QStringList(words.mid(0, words.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + words.last();
}

// An occurrence number of a BYDAY entry or a BYMONTHDAY: "3rd", "last", "2nd last".
QString positionWord(int n)
{
    // Tested before the other negatives, which would word -1 as "1st last".
    if (n == -1)
        return QStringLiteral("last");
    if (n < 0)
        return englishOrdinal(-n) + QStringLiteral(" last");
    return englishOrdinal(n);
}

QString unitWord(RecurrenceFrequency frequency)
{
    switch (frequency) {
    case RecurrenceFrequency::secondly: return QStringLiteral("second");
    case RecurrenceFrequency::minutely: return QStringLiteral("minute");
    case RecurrenceFrequency::hourly: return QStringLiteral("hour");
    case RecurrenceFrequency::daily: return QStringLiteral("day");
    case RecurrenceFrequency::weekly: return QStringLiteral("week");
    case RecurrenceFrequency::monthly: return QStringLiteral("month");
    case RecurrenceFrequency::yearly: return QStringLiteral("year");
    }
    return {};
}

// The BYDAY entries in weekday order (entries with a number after the plain one), so a
// rule reads the same whatever order its days were picked in.
QList<RecurrenceWeekDay> sortedWeekDays(QList<RecurrenceWeekDay> days)
{
    std::sort(days.begin(), days.end(), [](const RecurrenceWeekDay &a, const RecurrenceWeekDay &b) {
        const auto key = [](const RecurrenceWeekDay &d) {
            // Tuples compare from left to right: weekday first, then plain before numbered, then
            // the number. Monday entries thus come out as MO, -1MO, 1MO, 2MO.
            return std::tuple(d.weekday, d.occurrence.has_value(), d.occurrence.value_or(0));
        };
        return key(a) < key(b);
    });
    return days;
}

bool isMondayToFriday(const QList<RecurrenceWeekDay> &days)
{
    // List equality depends on order, so the days must already be sorted. A repeated day or a
    // numbered entry makes the lists differ.
    return days == weekDays({1, 2, 3, 4, 5});
}

QString weekDaysWords(const QList<RecurrenceWeekDay> &days)
{
    QStringList words;
    for (const RecurrenceWeekDay &day : days) {
        words << (day.occurrence ? QStringLiteral("the ") + positionWord(*day.occurrence) + QLatin1Char(' ')
                                       + weekdayName(day.weekday)
                                 : weekdayName(day.weekday));
    }
    return joinWords(words);
}

QString monthDaysWords(QList<int> days)
{
    // Negative days sort to the front, so 15 and -1 read "the last day and 15th".
    std::sort(days.begin(), days.end());
    QStringList words;
    for (int day : days)
        words << (day == -1 ? QStringLiteral("last day") : positionWord(day));
    return QStringLiteral("the ") + joinWords(words);
}

QString monthsWords(QList<int> months)
{
    std::sort(months.begin(), months.end());
    QStringList words;
    for (int month : months)
        words << monthName(month);
    return joinWords(words);
}

QString untilWords(const RecurrenceUntil &until)
{
    QDate date = until.date;
    // A UTC end is shown as the user's local day. At five hours behind UTC, 03:00 UTC on March 6
    // is 22:00 on March 5 and reads "Mar 5". Date-only and floating ends have no instant to
    // convert and keep their date.
    if (until.kind == RecurrenceUntil::Kind::utc)
        date = QDateTime(until.date, until.time, Qt::UTC).toLocalTime().date();
    return english().toString(date, QStringLiteral("MMM d, yyyy"));
}

} // namespace

std::optional<RecurrenceRule> recurrenceRuleForOption(RecurrenceOptionType option, const QDateTime &start)
{
    const QDate date = start.date();
    RecurrenceRule rule;
    switch (option) {
    case RecurrenceOptionType::doesNotRepeat:
    case RecurrenceOptionType::custom:
        return std::nullopt;
    case RecurrenceOptionType::daily:
        rule.frequency = RecurrenceFrequency::daily;
        break;
    case RecurrenceOptionType::weeklyByWeekDay:
        rule.frequency = RecurrenceFrequency::weekly;
        rule.byWeekDays = weekDays({date.dayOfWeek()});
        break;
    case RecurrenceOptionType::monthlyByWeekDay:
        rule.frequency = RecurrenceFrequency::monthly;
        // The 17th gives (17 - 1) / 7 + 1 = 3, so a start on Wednesday the 17th repeats on the
        // third Wednesday. From the 29th on the number is 5, and months without a fifth such
        // weekday get no occurrence.
        rule.byWeekDays = {RecurrenceWeekDay{date.dayOfWeek(), weekdayOrdinalInMonth(date)}};
        break;
    case RecurrenceOptionType::monthlyByMonthDay:
        rule.frequency = RecurrenceFrequency::monthly;
        // Days 29 to 31 are kept as they are; a month that lacks the day has no occurrence.
        rule.byMonthDays = {date.day()};
        break;
    case RecurrenceOptionType::annualy:
        rule.frequency = RecurrenceFrequency::yearly;
        rule.byMonths = {date.month()};
        rule.byMonthDays = {date.day()};
        break;
    case RecurrenceOptionType::weekdays:
        rule.frequency = RecurrenceFrequency::weekly;
        // The start's own day picks the group, so the start is itself one of the rule's days.
        rule.byWeekDays = isWeekend(date) ? weekDays({6, 7}) : weekDays({1, 2, 3, 4, 5});
        break;
    }
    return rule;
}

QString recurrenceRuleText(const RecurrenceRule &rule)
{
    // A missing INTERVAL means 1, so both forms of the rule read the same.
    const int interval = rule.interval.value_or(1);
    const QString unit = unitWord(rule.frequency);
    const QList<RecurrenceWeekDay> days = sortedWeekDays(rule.byWeekDays);
    const bool plainDays = std::none_of(days.begin(), days.end(), [](const RecurrenceWeekDay &d) { return d.occurrence; });

    QString text;
    // A daily rule limited to Monday to Friday falls on the same days as the weekly one, so both
    // share these words. Any other interval needs the longer form, since "Every weekday" would
    // hide the skipped periods.
    if (interval == 1 && plainDays && isMondayToFriday(days)
        && (rule.frequency == RecurrenceFrequency::weekly || rule.frequency == RecurrenceFrequency::daily)) {
        text = QStringLiteral("Every weekday");
    } else {
        text = interval == 1 ? QStringLiteral("Every ") + unit
                             : QStringLiteral("Every %1 %2s").arg(interval).arg(unit);
        // Only a single positive day can be read as a date. A yearly rule for day -1 of March goes
        // to the other branch and gives "Every year on the last day of March".
        if (rule.frequency == RecurrenceFrequency::yearly && rule.byMonths.size() == 1
            && rule.byMonthDays.size() == 1 && days.isEmpty() && rule.byMonthDays.first() > 0) {
            // The common yearly form reads as a date.
            text += QStringLiteral(" on %1 %2").arg(monthName(rule.byMonths.first())).arg(rule.byMonthDays.first());
        } else {
            if (!days.isEmpty())
                text += QStringLiteral(" on ") + weekDaysWords(days);
            if (!rule.byMonthDays.isEmpty())
                text += (days.isEmpty() ? QStringLiteral(" on ") : QStringLiteral(" and ")) + monthDaysWords(rule.byMonthDays);
            // "of" continues a day phrase, as in "on the 15th of January"; with no day phrase
            // before it, "in" is used, as in "Every day in January".
            if (!rule.byMonths.isEmpty())
                text += (days.isEmpty() && rule.byMonthDays.isEmpty() ? QStringLiteral(" in ") : QStringLiteral(" of "))
                    + monthsWords(rule.byMonths);
        }
    }
    // The endings are added outside the branches, so they also follow the short form: "Every
    // weekday, 3 times".
    if (rule.count)
        text += *rule.count == 1 ? QStringLiteral(", once") : QStringLiteral(", %1 times").arg(*rule.count);
    if (rule.until)
        text += QStringLiteral(", until ") + untilWords(*rule.until);
    return text;
}

QString recurrenceOptionLabel(RecurrenceOptionType option, const QDateTime &start)
{
    switch (option) {
    case RecurrenceOptionType::doesNotRepeat:
        return QStringLiteral("Does not repeat");
    case RecurrenceOptionType::custom:
        return QStringLiteral("Custom...");
    case RecurrenceOptionType::annualy:
        return QStringLiteral("Annualy on") + QLatin1Char(' ') + formatDatePattern(start, QStringLiteral("MMM d"));
    case RecurrenceOptionType::weekdays:
        return isWeekend(start.date()) ? QStringLiteral("Every weekend (Saturday to Sunday)")
                                       : QStringLiteral("Every weekday (Monday to Friday)");
    // The options left here are daily, weekly and the two monthly ones, each of which has a rule
    // to put into words.
    default:
        break;
    }
    const std::optional<RecurrenceRule> rule = recurrenceRuleForOption(option, start);
    return rule ? recurrenceRuleText(*rule) : QString();
}

RecurrenceOptionType currentRecurrenceOption(const std::optional<RecurrenceRule> &recurrence, const QDateTime &start)
{
    for (RecurrenceOptionType option : kRecurrenceOptionTypes) {
        // Two empty optionals are equal, so no rule matches doesNotRepeat, the first in the list.
        // custom has no rule either, but comes later and is never returned.
        if (recurrenceRuleForOption(option, start) == recurrence)
            return option;
    }
    // This is the same answer as for no rule at all. A caller that must tell the two apart has to
    // check the rule itself, as repeatChooserLabel does before it calls.
    return RecurrenceOptionType::doesNotRepeat;
}

QString repeatChooserLabel(const std::optional<RecurrenceRule> &recurrence, bool textsReady, const QDateTime &start)
{
    if (!recurrence || !textsReady)
        return QStringLiteral("Repeat");
    const RecurrenceOptionType option = currentRecurrenceOption(recurrence, start);
    if (option == RecurrenceOptionType::annualy || option == RecurrenceOptionType::weekdays)
        return recurrenceOptionLabel(option, start);
    // Also reached for a rule that matches no preset, so it shows its real words and not "Does not
    // repeat".
    return recurrenceRuleText(*recurrence);
}

std::optional<int> reminderOptionMinutes(ReminderOptionType option)
{
    switch (option) {
    case ReminderOptionType::none:
    case ReminderOptionType::custom: return std::nullopt;
    case ReminderOptionType::atTheStart: return 0;
    case ReminderOptionType::fiveMinutesBefore: return 5;
    case ReminderOptionType::tenMinutesBefore: return 10;
    case ReminderOptionType::thirtyMinutesBefore: return 30;
    case ReminderOptionType::hourBefore: return 60;
    case ReminderOptionType::thirteenHourBefore: return 780;
    case ReminderOptionType::dayBefore: return 1440;
    }
    return std::nullopt;
}

QString reminderOptionLabelOf(ReminderOptionType option, bool isAllDay, const TimeOfDayStyle &style)
{
    switch (option) {
    case ReminderOptionType::none: return QStringLiteral("None");
    case ReminderOptionType::atTheStart: return QStringLiteral("At the start of event");
    case ReminderOptionType::custom: return QStringLiteral("Custom...");
    default: break;
    }
    // The dereference relies on the switch above having returned for none and custom, the two
    // options without minutes. A new option without minutes needs its own case there.
    return reminderOptionLabel(isAllDay, *reminderOptionMinutes(option), style);
}

namespace {

QString counted(qint64 value, const char *singular, const char *plural)
{
    if (value == 1)
        return QStringLiteral("1 ") + QLatin1String(singular);
    return QString::number(value) + QLatin1Char(' ') + QLatin1String(plural);
}

QString timedReminderLabel(qint64 minutes)
{
    // An offset after the start (a task's reminder kept from its all-day form) reads
    // "after"; the magnitude is worded the same way.
    const qint64 magnitude = minutes < 0 ? -minutes : minutes;
    const qint64 hours = magnitude / 60;
    const qint64 rest = magnitude % 60;
    QStringList parts;
    // Zero parts are left out, so 60 reads "1 hour before". An offset of 0 would leave only
    // "before"; reminderOptionLabel answers that value earlier.
    if (hours != 0)
        parts << counted(hours, "hour", "hours");
    if (rest != 0)
        parts << counted(rest, "minute", "minutes");
    parts << (minutes < 0 ? QStringLiteral("after") : QStringLiteral("before"));
    return parts.join(QLatin1Char(' '));
}

QString allDayReminderLabel(qint64 minutes, const TimeOfDayStyle &style)
{
    // % keeps the sign of a negative number in C++, so a day is added and the remainder taken
    // again. For -540 this gives 900, and 1440 - 900 = 540 is 9:00 on the day itself.
    const qint64 rest = ((minutes % 1440) + 1440) % 1440;
    // A remainder of 0 must stay 0, as 1440 would be 24:00, which QTime does not accept.
    const int timeOfDay = rest == 0 ? 0 : int(1440 - rest);
    const QString time = timeOfDay == 0 ? QStringLiteral("midnight")
                                        : formatTimeOfDayLabel(QTime(timeOfDay / 60, timeOfDay % 60), style);
    if (minutes < 0)
        return QStringLiteral("On day of event at ") + time;
    // Rounds up to whole days, because any time before midnight belongs to an earlier day. 780
    // gives 2219 / 1440 = 1 day at 11:00, 1440 gives 1 day at midnight, and 1441 gives 2 days at
    // 23:59.
    const qint64 days = (minutes + 1439) / 1440;
    // days is at least 1 here, since zero and negative offsets have been answered. 9360 minutes
    // give 7 days and a time of 720 minutes, so "1 week before" at noon.
    if (days % 7 == 0)
        return QString::number(days / 7) + QStringLiteral(" week before at ") + time;
    return QString::number(days) + QStringLiteral(" day before at ") + time;
}

} // namespace

QString reminderOptionLabel(bool isAllDay, qint64 minutes, const TimeOfDayStyle &style)
{
    // -2 and -1 are markers and not offsets, so they must be tested before a negative value is
    // worded as a time after the start.
    if (minutes == -2)
        return QStringLiteral("None");
    if (minutes == -1)
        return QStringLiteral("Custom...");
    if (minutes == 0)
        return QStringLiteral("At the start of event");
    return isAllDay ? allDayReminderLabel(minutes, style) : timedReminderLabel(minutes);
}

QString formatDayLabel(const QDateTime &d)
{
    // Converting first can change the day: 23:30 UTC is already the next day in a zone ahead of
    // UTC.
    return formatDatePattern(d.toLocalTime(), QStringLiteral("E, MMM d"));
}

QString formatTimeLabel(const QDateTime &d)
{
    return formatDatePattern(d.toLocalTime(), QStringLiteral("h:mm a"));
}

} // namespace quorin
