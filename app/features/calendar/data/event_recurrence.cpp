/*
 * Converts repeat rules between Google's text lines, Outlook's pattern with its range, and the
 * shared RecurrenceRule. Google lines are handled as text, either rewritten into explicit form or
 * searched for the RRULE line, while Outlook patterns pass through RecurrenceRule in both
 * directions. Much of the work is about where a week position sits: on the weekday itself (2MO),
 * in BYSETPOS, or in Outlook's index. Reading an Outlook pattern throws on names it must
 * understand but can't, whereas writing one leaves out an index that has no name. No function
 * keeps state between calls.
 */
#include "app/features/calendar/data/event_recurrence.h"

#include <QRegularExpression>

namespace quorin {

namespace {

// The order carries meaning: the position plus one is the weekday number, Monday 1 to Sunday 7,
// the same numbering as QDate::dayOfWeek. Both directions of the conversion rely on it.
const char *const kWeekdayNames[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// Case is ignored, so "Friday" is found at position 4 and gives 5. `what` only words the error.
int weekdayNumber(const QString &name, const char *what)
{
    const QString lower = name.toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(kWeekdayNames[i]))
            return i + 1;
    }
    throw RecurrenceError(QStringLiteral("\"%1\" is not a %2").arg(name, QLatin1String(what)));
}

// "last" is -1 because rules count backwards from the end with negative positions. An unknown name
// gives none, which leaves it to the caller whether that is an error.
std::optional<int> indexNumber(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("first"))
        return 1;
    if (lower == QLatin1String("second"))
        return 2;
    if (lower == QLatin1String("third"))
        return 3;
    if (lower == QLatin1String("fourth"))
        return 4;
    if (lower == QLatin1String("last"))
        return -1;
    return std::nullopt;
}

int requiredIndex(const QString &name)
{
    if (const std::optional<int> number = indexNumber(name))
        return *number;
    throw RecurrenceError(QStringLiteral("\"%1\" is not a week index").arg(name));
}

// The inverse of indexNumber. A position Outlook has no word for, such as 5 or -2, gives none, and
// the pattern then goes out without an index.
std::optional<QString> indexName(std::optional<int> number)
{
    if (!number)
        return std::nullopt;
    switch (*number) {
    case 1: return QStringLiteral("first");
    case 2: return QStringLiteral("second");
    case 3: return QStringLiteral("third");
    case 4: return QStringLiteral("fourth");
    case -1: return QStringLiteral("last");
    default: return std::nullopt;
    }
}

QString weekdayName(int weekday)
{
    // The clamp keeps the lookup inside the table: 0 reads as Monday and 9 as Sunday.
    return QLatin1String(kWeekdayNames[qBound(1, weekday, 7) - 1]);
}

// QList::first must not be called on an empty list, hence the check. Values after the first are
// dropped, as an Outlook pattern has room for one index.
std::optional<int> first(const QList<int> &values)
{
    return values.isEmpty() ? std::nullopt : std::optional<int>(values.first());
}

} // namespace

QString normaliseRecurrenceRule(const QString &ruleLine, const QDateTime &start)
{
    const QString month = QString::number(start.date().month());
    const QString day = QString::number(start.date().day());
    // "BYDAY" does not occur inside "BYMONTHDAY", so the two substring tests are independent of
    // each other.
    const bool hasByDay = ruleLine.contains(QLatin1String("BYDAY"));
    const bool hasByMonthDay = ruleLine.contains(QLatin1String("BYMONTHDAY"));
    // Daily and weekly rules pass through unchanged. For a start on 15 March, a bare FREQ=YEARLY
    // gains ;BYMONTH=3;BYMONTHDAY=15 and a bare FREQ=MONTHLY gains ;BYMONTHDAY=15.
    if (!ruleLine.contains(QLatin1String("FREQ=MONTHLY"))) {
        if (ruleLine.contains(QLatin1String("FREQ=YEARLY")) && !hasByDay && !hasByMonthDay)
            return ruleLine + QStringLiteral(";BYMONTH=") + month + QStringLiteral(";BYMONTHDAY=") + day;
        return ruleLine;
    }
    if (!hasByDay && !hasByMonthDay)
        return ruleLine + QStringLiteral(";BYMONTHDAY=") + day;
    // Splits a single weekday into its optional signed number and its letters: 2MO gives 2 and MO,
    // -1FR gives -1 and FR. The comma in a list makes the match fail.
    static const QRegularExpression numbered(QStringLiteral("^(-?\\d+)?([A-Z]+)$"));
    QStringList parts = ruleLine.split(QLatin1Char(';'));
    for (QString &part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0 || part.left(equals) != QLatin1String("BYDAY"))
            continue;
        const QRegularExpressionMatch match = numbered.match(part.mid(equals + 1));
        // A list of weekdays (MO,WE) has no single position: it stays as it is.
        if (!match.hasMatch())
            continue;
        // The added BYSETPOS travels inside the same list entry and becomes a part of its own when
        // the entries are joined: FREQ=MONTHLY;BYDAY=2MO ends as FREQ=MONTHLY;BYDAY=MO;BYSETPOS=2.
        part = QStringLiteral("BYDAY=") + match.captured(2);
        if (!match.captured(1).isEmpty())
            part += QStringLiteral(";BYSETPOS=") + match.captured(1);
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<GoogleEvent> googleEventWithExplicitRule(const EventEntity &event)
{
    if (!event.googleEvent)
        return std::nullopt;
    const std::optional<QStringList> lines = event.googleEvent->recurrence();
    // With no line to normalise, the Google event is returned as it is, not none; none is kept for
    // events without a Google side.
    if (!lines || lines->isEmpty())
        return event.googleEvent;
    const QString line = normaliseRecurrenceRule(lines->first(), eventStartAt(event));
    // The new value is an array of just this line, so further lines of the list are not carried
    // over.
    return event.googleEvent->with(QStringLiteral("recurrence"), QJsonArray{line});
}

RecurrenceRule outlookRecurrenceToRule(const PatternedRecurrence &recurrence)
{
    const RecurrencePattern pattern = recurrence.pattern.value_or(RecurrencePattern());
    const RecurrenceRange range = recurrence.range.value_or(RecurrenceRange());
    const QString type = pattern.type.value_or(QString());
    const bool relative = type == QLatin1String("relativeMonthly") || type == QLatin1String("relativeYearly");

    RecurrenceRule rule;
    // A missing type, or one not named here, ends up as daily instead of throwing.
    if (type == QLatin1String("weekly"))
        rule.frequency = RecurrenceFrequency::weekly;
    else if (type == QLatin1String("absoluteMonthly") || type == QLatin1String("relativeMonthly"))
        rule.frequency = RecurrenceFrequency::monthly;
    else if (type == QLatin1String("absoluteYearly") || type == QLatin1String("relativeYearly"))
        rule.frequency = RecurrenceFrequency::yearly;
    else
        rule.frequency = RecurrenceFrequency::daily;

    if (pattern.interval)
        rule.interval = int(*pattern.interval);
    // Zero counts as unset here and for the month below, since BYMONTHDAY=0 and BYMONTH=0 name
    // nothing.
    if (pattern.dayOfMonth && *pattern.dayOfMonth != 0)
        rule.byMonthDays = {int(*pattern.dayOfMonth)};
    if (pattern.month && *pattern.month != 0)
        rule.byMonths = {int(*pattern.month)};
    // BYMONTH with BYMONTHDAY already names the day; a BYYEARDAY beside them would
    // intersect and, in a leap year, leave no occurrence at all.
    // Graph sends an index on every pattern; only a relative pattern means it. One day
    // takes it as its own ordinal (the second Monday: BYDAY=2MO); several days share it
    // (the first weekday: BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1). Both at once (BYDAY=2MO;
    // BYSETPOS=2) would ask for the second of a single day a month: no occurrence at all.
    const QStringList days = pattern.daysOfWeek.value_or(QStringList());
    // requiredIndex runs only for relative patterns, so an unknown index on, say, a weekly pattern
    // is ignored and does not throw.
    const std::optional<int> index = relative && pattern.index ? std::optional<int>(requiredIndex(*pattern.index)) : std::nullopt;
    for (const QString &name : days) {
        RecurrenceWeekDay day;
        day.weekday = weekdayNumber(name, "weekday");
        if (index && days.size() == 1)
            day.occurrence = *index;
        rule.byWeekDays.append(day);
    }
    if (index && days.size() != 1)
        rule.bySetPositions = {*index};
    if (pattern.firstDayOfWeek && weekdayNumber(*pattern.firstDayOfWeek, "first day of the week") == 1)
        rule.weekStart = 1;

    // The range's type and its value must both be present for the rule to get an end; an end date
    // under another type is ignored.
    if (range.type == QLatin1String("endDate") && range.endDate) {
        const QDate endDate = QDate::fromString(*range.endDate, Qt::ISODate);
        if (!endDate.isValid())
            throw RecurrenceError(QStringLiteral("Invalid end date \"%1\"").arg(*range.endDate));
        // The series runs through the whole end date and no further.
        rule.until = RecurrenceUntil::fromInstant(QDateTime(endDate, QTime(23, 59, 59), Qt::LocalTime));
    }
    if (range.type == QLatin1String("numbered") && range.numberOfOccurrences)
        rule.count = int(*range.numberOfOccurrences);
    return rule;
}

// The conversion can lose detail: an Outlook pattern holds one month, one day of the month and one
// index, so only the first entry of those lists is used.
PatternedRecurrence ruleToOutlookRecurrence(const std::optional<QString> &timeZone, const RecurrenceRule &rule,
                                            const std::optional<QString> &startDate)
{
    RecurrencePattern pattern;
    switch (rule.frequency) {
    case RecurrenceFrequency::yearly:
        // A day given by number makes the pattern absolute; a rule such as BYMONTH=11;BYDAY=4TH
        // has none and becomes relative.
        pattern.type = !rule.byYearDays.isEmpty() || !rule.byMonthDays.isEmpty() ? QStringLiteral("absoluteYearly")
                                                                                  : QStringLiteral("relativeYearly");
        break;
    case RecurrenceFrequency::monthly:
        pattern.type = !rule.byMonthDays.isEmpty() ? QStringLiteral("absoluteMonthly") : QStringLiteral("relativeMonthly");
        break;
    case RecurrenceFrequency::weekly: pattern.type = QStringLiteral("weekly"); break;
    default: pattern.type = QStringLiteral("daily"); break;
    }
    pattern.interval = rule.interval.value_or(1);
    // An explicit month wins over one worked out from a year day. Year day 60 is 1 March in the
    // default year, which gives month 3 here and day 1 below.
    if (!rule.byMonths.isEmpty())
        pattern.month = rule.byMonths.first();
    else if (!rule.byYearDays.isEmpty())
        pattern.month = yearDayToMonthDay(rule.byYearDays.first()).month();
    // Weekdays and a day of the month are not sent together: when the rule has weekdays,
    // dayOfMonth stays unset.
    if (rule.byWeekDays.isEmpty()) {
        if (!rule.byMonthDays.isEmpty())
            pattern.dayOfMonth = rule.byMonthDays.first();
        else if (!rule.byYearDays.isEmpty())
            pattern.dayOfMonth = yearDayToMonthDay(rule.byYearDays.first()).day();
    }
    if (!rule.byWeekDays.isEmpty()) {
        QStringList days;
        for (const RecurrenceWeekDay &day : rule.byWeekDays)
            days << weekdayName(day.weekday);
        pattern.daysOfWeek = days;
    }
    if (rule.weekStart)
        pattern.firstDayOfWeek = weekdayName(*rule.weekStart);
    // The first weekday's ordinal stands for all of them, because the pattern shares one index
    // among its days.
    const std::optional<int> occurrence =
        rule.byWeekDays.isEmpty() ? std::nullopt : rule.byWeekDays.first().occurrence;
    // The weekday's own ordinal is tried before BYSETPOS, so BYDAY=2MO and BYDAY=MO;BYSETPOS=2
    // both give "second". With neither, a monthly rule falls back to "first" while a yearly one
    // gets no index.
    if (rule.frequency == RecurrenceFrequency::monthly && !rule.byWeekDays.isEmpty())
        // The explicit form keeps the position in BYSETPOS (BYDAY=MO;BYSETPOS=2).
        pattern.index = indexName(occurrence ? occurrence : first(rule.bySetPositions).value_or(1));
    else if (rule.frequency == RecurrenceFrequency::yearly && !rule.byWeekDays.isEmpty())
        pattern.index = indexName(occurrence ? occurrence : first(rule.bySetPositions));
    else
        pattern.index = indexName(first(rule.bySetPositions));

    RecurrenceRange range;
    // The type follows the until date when a rule has both an until and a count.
    if (!rule.until && !rule.count)
        range.type = QStringLiteral("noEnd");
    else if (rule.until)
        range.type = QStringLiteral("endDate");
    else
        range.type = QStringLiteral("numbered");
    if (rule.until) {
        QDate end = rule.until->date;
        // A UTC end can fall on another local date: 22:30 UTC on 30 June is already 1 July at
        // +02:00. Other kinds keep their date as written.
        if (rule.until->kind == RecurrenceUntil::Kind::utc)
            end = QDateTime(rule.until->date, rule.until->time, Qt::UTC).toLocalTime().date();
        range.endDate = end.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (rule.count)
        range.numberOfOccurrences = *rule.count;
    range.recurrenceTimeZone = timeZone;
    range.startDate = startDate;
    return PatternedRecurrence{pattern, range};
}

std::optional<QString> recurrenceRuleLine(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->recurrence)
            return std::nullopt;
        // A RecurrenceError from the conversion passes through to the caller, so asking for the
        // line of an Outlook event can throw.
        return outlookRecurrenceToRule(*event.msEvent->recurrence).toString();
    }
    if (!event.googleEvent)
        return std::nullopt;
    // Google lists RRULE, EXDATE and RDATE lines in any order; the rule is the RRULE line.
    for (const QString &line : event.googleEvent->recurrence().value_or(QStringList())) {
        if (line.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive))
            return line;
    }
    return std::nullopt;
}

QDate yearDayToMonthDay(int dayOfYear, int year)
{
    int n = dayOfYear;
    // The extra 1 makes -1 the last day: -1 + 366 is 365 in a common year and -1 + 367 is 366 in a
    // leap year, both 31 December.
    if (n < 1)
        n += (QDate::isLeapYear(year) ? 366 : 365) + 1;
    return QDate(year, 1, 1).addDays(n - 1);
}

// Works on a copy and changes only values that match the old date. Moving from Monday 9 June 2025
// to Wednesday 18 June turns BYMONTHDAY=9 into 18 and BYDAY=2MO into 3WE.
RecurrenceRule reanchorRule(const RecurrenceRule &rule, QDate before, QDate after)
{
    RecurrenceRule moved = rule;
    // Only exact matches are replaced, so the other days of a list stay. Values counted from the
    // end, such as BYMONTHDAY=-1, never equal the positive numbers of a date and are kept.
    auto remap = [](QList<int> &values, int from, int to) {
        for (int &value : values) {
            if (value == from)
                value = to;
        }
    };
    remap(moved.byMonthDays, before.day(), after.day());
    remap(moved.byYearDays, before.dayOfYear(), after.dayOfYear());
    remap(moved.byWeeks, before.weekNumber(), after.weekNumber());
    remap(moved.byMonths, before.month(), after.month());
    for (RecurrenceWeekDay &day : moved.byWeekDays) {
        if (day.weekday != before.dayOfWeek())
            continue;
        day.weekday = after.dayOfWeek();
        // Only a weekday that already had an ordinal gets a new one; otherwise a weekly BYDAY=MO
        // would turn into a numbered day instead of plain WE.
        if (day.occurrence)
            day.occurrence = weekdayOrdinalInMonth(after);
    }
    return moved;
}

} // namespace quorin
