#pragma once

#include "app/core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace quorin {

// A recurrence rule or a recurrence line that cannot be read, or a rule that can never
// produce an occurrence.
class RecurrenceError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("RecurrenceError"); }
};

enum class RecurrenceFrequency { secondly, minutely, hourly, daily, weekly, monthly, yearly };

// A BYDAY entry: weekday 1 (Monday) to 7 (Sunday), with an optional ordinal (1 first,
// -1 last; ±1 to ±53).
struct RecurrenceWeekDay {
    int weekday = 1;
    std::optional<int> occurrence;

    bool operator==(const RecurrenceWeekDay &) const = default;
};

// The UNTIL of a rule: a date, a UTC instant (written with "Z"), or a floating wall-clock
// time read in the zone of the series' start.
struct RecurrenceUntil {
    enum class Kind { date, utc, floating };
    Kind kind = Kind::utc;
    QDate date;
    QTime time; // unused for a date

    static RecurrenceUntil fromDate(QDate date);
    // Any instant; stored as UTC.
    static RecurrenceUntil fromInstant(const QDateTime &instant);

    bool operator==(const RecurrenceUntil &) const = default;
};

// An RFC 5545 RRULE, parsed and validated.
struct RecurrenceRule {
    RecurrenceFrequency frequency = RecurrenceFrequency::daily;
    std::optional<RecurrenceUntil> until;
    std::optional<int> count;
    std::optional<int> interval;
    QList<int> bySeconds;
    QList<int> byMinutes;
    QList<int> byHours;
    QList<RecurrenceWeekDay> byWeekDays;
    QList<int> byMonthDays;
    QList<int> byYearDays;
    QList<int> byWeeks;
    QList<int> byMonths;
    QList<int> bySetPositions;
    std::optional<int> weekStart; // 1 (Monday) to 7 (Sunday)

    // Reads "FREQ=WEEKLY;BYDAY=MO,WE" with or without the leading "RRULE:". Throws
    // RecurrenceError naming the text when it is not a valid rule.
    static RecurrenceRule fromString(const QString &text);

    // "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", parts that are unset left out.
    QString toString() const;
    // The same without the "RRULE:" prefix.
    QString toRuleValue() const;

    bool operator==(const RecurrenceRule &) const = default;
};

} // namespace quorin
