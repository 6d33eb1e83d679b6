#pragma once

#include "app/core/time/recurrence_rule.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace quorin {

// Which occurrences an expansion keeps. A bound excludes an occurrence that falls
// exactly on it unless its flag is set.
struct RecurrenceWindow {
    std::optional<QDateTime> after;  // lower bound
    std::optional<QDateTime> before; // upper bound
    bool includeAfter = false;
    bool includeBefore = false;
};

// One EXDATE value: a whole day, or a time that is either in a named zone or floating
// (the wall clock of the series' zone).
struct RecurrenceException {
    QDate date;
    std::optional<QTime> time;
    std::optional<QTimeZone> zone;

    // The occurrence at this instant (matched to the minute).
    static RecurrenceException at(const QDateTime &instant);
    // Every occurrence on this calendar day of the series' zone.
    static RecurrenceException onDay(QDate date);

    bool operator==(const RecurrenceException &) const = default;
};

// An event's recurrence lines: one RRULE and any EXDATE lines.
struct RecurrenceSet {
    RecurrenceRule rule;
    QList<RecurrenceException> exceptions;

    // Reads lines such as "RRULE:FREQ=WEEKLY;BYDAY=MO",
    // "EXDATE;TZID=Europe/Berlin:20240105T090000,20240112T090000", "EXDATE:20240105T080000Z"
    // and "EXDATE;VALUE=DATE:20240105". Other lines (RDATE, EXRULE) are rejected, so an
    // occurrence is never silently wrong. Throws RecurrenceError, or TimeZoneError for an
    // unknown TZID.
    static RecurrenceSet fromLines(const QStringList &lines);

    bool operator==(const RecurrenceSet &) const = default;
};

// At most this many steps of the rule engine per expansion (a step: one time the engine
// produces, or one day, hour or minute it looks at and passes over); a rule that would
// need more fails instead of running for ever.
inline constexpr int kMaxRecurrenceSteps = 500'000;

// The occurrences of a rule, one at a time and in time order. The rule is evaluated on
// the machine's local wall clock for a local or UTC start, and on the wall clock of the
// start's zone for a start in a named zone (or fixed offset), so 09:00 stays 09:00
// across daylight-saving changes. Occurrences come back as local date-times, or in the
// start's named zone, with seconds dropped. A wall time that falls into a daylight-saving gap
// is moved forward by the length of the gap, for that occurrence only. Whatever the gap
// does, the occurrences come out in strictly increasing order, each instant (and each
// minute) once; COUNT counts those distinct instants. A UNTIL in UTC is compared as an
// instant; a UNTIL that is a date includes that whole day. BYWEEKNO and numbered BYDAY
// entries need a frequency of a day or more.
class RecurrenceIterator {
public:
    // Throws RecurrenceError for an invalid start or a rule that can produce nothing
    // (such as the 30th of February).
    RecurrenceIterator(const RecurrenceRule &rule, const QDateTime &start, const RecurrenceWindow &window = {},
                       const QList<RecurrenceException> &exceptions = {});
    ~RecurrenceIterator();
    RecurrenceIterator(RecurrenceIterator &&) noexcept;
    RecurrenceIterator &operator=(RecurrenceIterator &&) noexcept;
    RecurrenceIterator(const RecurrenceIterator &) = delete;
    RecurrenceIterator &operator=(const RecurrenceIterator &) = delete;

    // The next occurrence, or none when the series or the window has ended (also after
    // the year 9999). Throws RecurrenceError after kMaxRecurrenceSteps engine steps.
    std::optional<QDateTime> next();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Every occurrence within the window, as RecurrenceIterator produces them. A series
// without an upper bound, COUNT or UNTIL runs into the step limit and fails.
QList<QDateTime> expandRecurrence(const RecurrenceRule &rule, const QDateTime &start,
                                  const RecurrenceWindow &window = {},
                                  const QList<RecurrenceException> &exceptions = {});
QList<QDateTime> expandRecurrence(const RecurrenceSet &set, const QDateTime &start,
                                  const RecurrenceWindow &window = {});

// What expandRecurrence gives, computed from calendar days for the simple rule shapes
// (daily, weekly, monthly and yearly grids; see the .cpp) over only the periods the window
// touches, without the rule engine; none for any other rule. expandRecurrence tries this
// first; it is public so that tests can hold it against the engine.
std::optional<QList<QDateTime>> expandSimpleRecurrence(const RecurrenceRule &rule, const QDateTime &start,
                                                       const RecurrenceWindow &window,
                                                       const QList<RecurrenceException> &exceptions = {});

} // namespace quorin
