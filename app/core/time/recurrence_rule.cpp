/*
 * Converts recurrence rules between RRULE text and RecurrenceRule. Reading goes through libical:
 * fromString strips the prefix, ical::parseRule parses and rejects bad text, and the fixed arrays
 * of the result are then copied into lists. Writing does not use libical; toRuleValue builds the
 * text from the fields. Where libical's result does not show whether a part was written,
 * fromString looks at the text again, so a rule that is read and written back keeps its parts.
 * Text that cannot be represented ends in a RecurrenceError.
 */
#include "app/core/time/recurrence_rule.h"

#include "app/core/time/ical_p.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorin {

namespace ical {

// ISO weekdays run from Monday 1 to Sunday 7, libical's from Sunday 1 to Saturday 7. Monday 1
// becomes 2, Saturday 6 becomes 7, and Sunday wraps round to 1.
int toIcalWeekday(int isoWeekday) { return isoWeekday == 7 ? ICAL_SUNDAY_WEEKDAY : isoWeekday + 1; }
int fromIcalWeekday(int icalWeekday) { return icalWeekday == ICAL_SUNDAY_WEEKDAY ? 7 : icalWeekday - 1; }

icalrecurrencetype parseRule(const QString &ruleValue)
{
    const QByteArray utf8 = ruleValue.trimmed().toUtf8();
    if (utf8.isEmpty())
        throw RecurrenceError(QStringLiteral("Empty recurrence rule"));
    // With fatal errors on, libical would abort the process on bad text and not return an error.
    // This setting belongs to the library, not to this call.
    icalerror_set_errors_are_fatal(0);
    // icalerrno keeps its value between calls, so an error left from earlier work would make a
    // valid rule fail the check below.
    icalerror_clear_errno();
    icalrecurrencetype rule = icalrecurrencetype_from_string(utf8.constData());
    const bool failed = rule.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR;
    // Cleared only after it has been read, so that the failure does not leak into later libical
    // calls.
    icalerror_clear_errno();
    if (failed) {
        // Clearing does not free the calendar scale libical copied out of the text.
        if (rule.rscale)
            icalmemory_free_buffer(rule.rscale);
        icalrecurrencetype_clear(&rule);
        throw RecurrenceError(QStringLiteral("Invalid recurrence rule \"%1\"").arg(ruleValue));
    }
    if (rule.rscale) {
        // The struct is plain C data with no destructor, so the buffer must be freed before the
        // throw. A rule that is returned has no scale, and the caller has none to free.
        icalmemory_free_buffer(rule.rscale);
        rule.rscale = nullptr;
        throw RecurrenceError(QStringLiteral("Unsupported calendar scale in \"%1\"").arg(ruleValue));
    }
    return rule;
}

} // namespace ical

namespace {

// libical fills the unused slots of its BY arrays with this value, so it marks the end of a list.
constexpr short kEnd = ICAL_RECURRENCE_ARRAY_MAX;

QList<int> readList(const short *values, int size)
{
    QList<int> list;
    // The size is tested first because a completely filled array has no end marker.
    for (int i = 0; i < size && values[i] != kEnd; ++i)
        list << values[i];
    return list;
}

const char *frequencyName(RecurrenceFrequency frequency)
{
    switch (frequency) {
    case RecurrenceFrequency::secondly: return "SECONDLY";
    case RecurrenceFrequency::minutely: return "MINUTELY";
    case RecurrenceFrequency::hourly: return "HOURLY";
    case RecurrenceFrequency::daily: return "DAILY";
    case RecurrenceFrequency::weekly: return "WEEKLY";
    case RecurrenceFrequency::monthly: return "MONTHLY";
    case RecurrenceFrequency::yearly: return "YEARLY";
    }
    return "DAILY";
}

// Indexed by ISO weekday minus 1, so the order must stay Monday to Sunday.
const char *const kWeekdayNames[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

QString joinNumbers(const QList<int> &values)
{
    QStringList parts;
    for (int value : values)
        parts << QString::number(value);
    return parts.join(QLatin1Char(','));
}

} // namespace

RecurrenceUntil RecurrenceUntil::fromDate(QDate date)
{
    RecurrenceUntil until;
    until.kind = Kind::date;
    until.date = date;
    return until;
}

RecurrenceUntil RecurrenceUntil::fromInstant(const QDateTime &instant)
{
    // The date must come from the converted time: 00:30 at two hours ahead of UTC is 22:30 on the
    // day before.
    const QDateTime utc = instant.toUTC();
    RecurrenceUntil until;
    until.kind = Kind::utc;
    until.date = utc.date();
    const QTime time = utc.time();
    // Drops the milliseconds, which the text form cannot hold, so the value survives being written
    // and read again.
    until.time = QTime(time.hour(), time.minute(), time.second());
    return until;
}

RecurrenceRule RecurrenceRule::fromString(const QString &text)
{
    QString value = text.trimmed();
    if (value.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive))
        value = value.mid(6);
    icalrecurrencetype parsed = ical::parseRule(value);

    RecurrenceRule rule;
    // The cast needs the enumerators of RecurrenceFrequency to have the same numbers as libical's
    // frequencies.
    rule.frequency = static_cast<RecurrenceFrequency>(static_cast<int>(parsed.freq));
    if (!icaltime_is_null_time(parsed.until)) {
        // libical reads an UNTIL such as "20240110T259999Z" as 25:99:99, which no one can
        // write back: the whole value must be a date or a date-time of the calendar.
        static const QRegularExpression untilForm(QStringLiteral("^(\\d{8})(T\\d{6}Z?)?$"));
        // The raw UNTIL is picked out of the text because the parsed numbers no longer show how it
        // was written.
        QString untilText;
        for (const QString &part : value.split(QLatin1Char(';'))) {
            if (part.trimmed().startsWith(QLatin1String("UNTIL="), Qt::CaseInsensitive))
                untilText = part.trimmed().mid(6);
        }
        // Second 60 is let through as a leap second. Month and day are not tested here; QDate's
        // validity check below rejects values such as month 13 or February 30.
        if (!untilForm.match(untilText).hasMatch() || parsed.until.year < 1 || parsed.until.year > 9999
            || parsed.until.hour > 23 || parsed.until.minute > 59 || parsed.until.second > 60)
            throw RecurrenceError(QStringLiteral("Invalid UNTIL in \"%1\"").arg(text));
        RecurrenceUntil until;
        until.date = QDate(parsed.until.year, parsed.until.month, parsed.until.day);
        if (parsed.until.is_date) {
            until.kind = RecurrenceUntil::Kind::date;
        } else {
            until.kind = icaltime_is_utc(parsed.until) ? RecurrenceUntil::Kind::utc : RecurrenceUntil::Kind::floating;
            // QTime has no second 60, so 23:59:60 is stored as 23:59:59.
            until.time = QTime(parsed.until.hour, parsed.until.minute, qMin(parsed.until.second, 59));
        }
        if (!until.date.isValid())
            throw RecurrenceError(QStringLiteral("Invalid UNTIL in \"%1\"").arg(text));
        rule.until = until;
    }
    if (parsed.count > 0)
        rule.count = parsed.count;
    // libical reports an interval of 1 when none is written. Searching the text keeps "FREQ=DAILY"
    // apart from "FREQ=DAILY;INTERVAL=1", and each is written back as it was.
    if (value.contains(QLatin1String("INTERVAL="), Qt::CaseInsensitive))
        rule.interval = parsed.interval;
    rule.bySeconds = readList(parsed.by_second, ICAL_BY_SECOND_SIZE);
    rule.byMinutes = readList(parsed.by_minute, ICAL_BY_MINUTE_SIZE);
    rule.byHours = readList(parsed.by_hour, ICAL_BY_HOUR_SIZE);
    for (int encoded : readList(parsed.by_day, ICAL_BY_DAY_SIZE)) {
        RecurrenceWeekDay day;
        // libical packs the weekday and its number into one value. 3TU unpacks to libical weekday
        // 3, which is ISO 2, and position 3.
        day.weekday = ical::fromIcalWeekday(icalrecurrencetype_day_day_of_week(static_cast<short>(encoded)));
        const int position = icalrecurrencetype_day_position(static_cast<short>(encoded));
        // Position 0 means every such weekday. It stays unset, so MO is not confused with 1MO.
        if (position != 0)
            day.occurrence = position;
        rule.byWeekDays << day;
    }
    rule.byMonthDays = readList(parsed.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    rule.byYearDays = readList(parsed.by_year_day, ICAL_BY_YEARDAY_SIZE);
    rule.byWeeks = readList(parsed.by_week_no, ICAL_BY_WEEKNO_SIZE);
    for (int encoded : readList(parsed.by_month, ICAL_BY_MONTH_SIZE)) {
        // A leap month is a flag on the month number. byMonths holds plain numbers, so keeping the
        // month without its flag would change the rule.
        if (icalrecurrencetype_month_is_leap(static_cast<short>(encoded)))
            throw RecurrenceError(QStringLiteral("Leap months are not supported in \"%1\"").arg(text));
        rule.byMonths << icalrecurrencetype_month_month(static_cast<short>(encoded));
    }
    rule.bySetPositions = readList(parsed.by_set_pos, ICAL_BY_SETPOS_SIZE);
    // As with the interval, libical fills in a default week start, so only a written WKST is
    // stored.
    if (value.contains(QLatin1String("WKST="), Qt::CaseInsensitive))
        rule.weekStart = ical::fromIcalWeekday(parsed.week_start);
    return rule;
}

QString RecurrenceRule::toRuleValue() const
{
    QStringList parts;
    // The parts have a fixed order, starting with FREQ, so equal rules give equal text whatever
    // order they were read in.
    parts << QStringLiteral("FREQ=") + QLatin1String(frequencyName(frequency));
    if (until) {
        QString text = until->date.toString(QStringLiteral("yyyyMMdd"));
        // The kind decides the form: a date stops after eight digits, a floating time adds T and
        // six digits, and a UTC time also ends in Z.
        if (until->kind != RecurrenceUntil::Kind::date) {
            text += QLatin1Char('T') + until->time.toString(QStringLiteral("HHmmss"));
            if (until->kind == RecurrenceUntil::Kind::utc)
                text += QLatin1Char('Z');
        }
        parts << QStringLiteral("UNTIL=") + text;
    }
    if (count)
        parts << QStringLiteral("COUNT=") + QString::number(*count);
    if (interval)
        parts << QStringLiteral("INTERVAL=") + QString::number(*interval);
    if (!bySeconds.isEmpty())
        parts << QStringLiteral("BYSECOND=") + joinNumbers(bySeconds);
    if (!byMinutes.isEmpty())
        parts << QStringLiteral("BYMINUTE=") + joinNumbers(byMinutes);
    if (!byHours.isEmpty())
        parts << QStringLiteral("BYHOUR=") + joinNumbers(byHours);
    if (!byWeekDays.isEmpty()) {
        QStringList days;
        for (const RecurrenceWeekDay &day : byWeekDays) {
            // The clamp keeps the index inside the seven names even for a weekday outside 1 to 7.
            const QString name = QLatin1String(kWeekdayNames[qBound(1, day.weekday, 7) - 1]);
            // Weekday 5 with occurrence -1 gives "-1FR", the last Friday.
            days << (day.occurrence ? QString::number(*day.occurrence) + name : name);
        }
        parts << QStringLiteral("BYDAY=") + days.join(QLatin1Char(','));
    }
    if (!byMonthDays.isEmpty())
        parts << QStringLiteral("BYMONTHDAY=") + joinNumbers(byMonthDays);
    if (!byYearDays.isEmpty())
        parts << QStringLiteral("BYYEARDAY=") + joinNumbers(byYearDays);
    if (!byWeeks.isEmpty())
        parts << QStringLiteral("BYWEEKNO=") + joinNumbers(byWeeks);
    if (!byMonths.isEmpty())
        parts << QStringLiteral("BYMONTH=") + joinNumbers(byMonths);
    if (!bySetPositions.isEmpty())
        parts << QStringLiteral("BYSETPOS=") + joinNumbers(bySetPositions);
    if (weekStart)
        parts << QStringLiteral("WKST=") + QLatin1String(kWeekdayNames[qBound(1, *weekStart, 7) - 1]);
    return parts.join(QLatin1Char(';'));
}

QString RecurrenceRule::toString() const
{
    // fromString strips this prefix again, so it reads the output of both writers.
    return QStringLiteral("RRULE:") + toRuleValue();
}

} // namespace quorin
