#include "app/core/time/recurrence.h"

#include "app/core/time/ical_p.h"
#include "app/core/time/time_zones.h"

#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>

namespace quorin {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kEpochJulianDay = 2'440'588; // 1970-01-01

QTimeZone zoneOf(const QDateTime &value)
{
    switch (value.timeSpec()) {
    case Qt::UTC:
        return QTimeZone::utc();
    case Qt::OffsetFromUTC:
        return QTimeZone(value.offsetFromUtc());
    case Qt::TimeZone:
        return value.timeZone();
    case Qt::LocalTime:
        break;
    }
    return localTimeZone();
}

// The wall clock a series runs on: the start's own zone, or the device's zone (read
// afresh for each series, so a change of the device's zone is followed).
struct Frame {
    QTimeZone zone;

    static Frame of(const QDateTime &value)
    {
        Frame frame;
        // Local and UTC values both run on the device's wall clock.
        const bool local = value.timeSpec() == Qt::LocalTime || value.timeSpec() == Qt::UTC;
        frame.zone = local ? localTimeZone() : zoneOf(value);
        return frame;
    }

    QDateTime fromInstant(qint64 ms) const { return QDateTime::fromMSecsSinceEpoch(ms, zone); }

    QDateTime wallOf(const QDateTime &value) const { return fromInstant(value.toMSecsSinceEpoch()); }

    // The instant of a wall time. A repeated wall time (the autumn change) is its first
    // instant; a wall time inside a gap is read with the offset in force before the gap,
    // which moves it forward by the gap's length.
    QDateTime at(QDate date, QTime time) const { return fromInstant(instantAt(date, time)); }

    // The same as ms since the epoch, without building a date-time in the zone.
    qint64 instantAt(QDate date, QTime time) const
    {
        const qint64 floating = (date.toJulianDay() - kEpochJulianDay) * kMsPerDay + time.msecsSinceStartOfDay();
        // Fast path: more than a day away from any change of offset, the wall time has
        // exactly one instant under the offset in force.
        const qint64 candidate = floating - qint64(m_offset) * 1000;
        if (candidate >= m_validFrom + kMsPerDay && candidate < m_validUntil - kMsPerDay)
            return candidate;
        const QDateTime result = resolve(date, time, floating);
        remember(result);
        return result.toMSecsSinceEpoch();
    }

private:
    QDateTime resolve(QDate date, QTime time, qint64 floating) const
    {
        const int offsetBefore = fromInstant(floating - kMsPerDay).offsetFromUtc();
        const int offsetAfter = fromInstant(floating + kMsPerDay).offsetFromUtc();
        std::optional<QDateTime> best;
        for (int offset : {offsetBefore, offsetAfter}) {
            const QDateTime candidate = fromInstant(floating - qint64(offset) * 1000);
            if (candidate.date() == date && candidate.time() == time && (!best || candidate < *best))
                best = candidate;
        }
        if (best)
            return *best;
        return fromInstant(floating - qint64(offsetBefore) * 1000);
    }

    // The span between the zone's changes of offset around `value`.
    void remember(const QDateTime &value) const
    {
        constexpr qint64 kFar = qint64(1) << 60;
        const QTimeZone &rules = zone;
        m_offset = value.offsetFromUtc();
        m_validFrom = -kFar;
        m_validUntil = kFar;
        if (!rules.hasTransitions())
            return;
        const QTimeZone::OffsetData previous = rules.previousTransition(value.addMSecs(1));
        const QTimeZone::OffsetData next = rules.nextTransition(value);
        if (previous.atUtc.isValid())
            m_validFrom = previous.atUtc.toMSecsSinceEpoch();
        if (next.atUtc.isValid())
            m_validUntil = next.atUtc.toMSecsSinceEpoch();
    }

    mutable int m_offset = 0;
    mutable qint64 m_validFrom = 0;
    mutable qint64 m_validUntil = 0; // empty: the first call takes the slow path
};

// Occurrences of a named zone or fixed offset come back in it; all others are local.
QDateTime inSpecOf(const QDateTime &value, const QDateTime &model)
{
    switch (model.timeSpec()) {
    case Qt::OffsetFromUTC:
        return value.toOffsetFromUtc(model.offsetFromUtc());
    case Qt::TimeZone:
        return value.timeZone() == model.timeZone() ? value : value.toTimeZone(model.timeZone());
    case Qt::UTC:
    case Qt::LocalTime:
        break;
    }
    return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

icaltimetype floatingTime(QDate date, QTime time)
{
    icaltimetype value = icaltime_null_time();
    value.year = date.year();
    value.month = date.month();
    value.day = date.day();
    value.hour = time.hour();
    value.minute = time.minute();
    value.second = time.second();
    value.is_date = 0;
    value.zone = nullptr;
    return value;
}

constexpr qint64 kSecondsPerDay = 86'400;

int dayOfMonthFromEnd(QDate date) { return date.day() - date.daysInMonth() - 1; }
int dayOfYearFromEnd(QDate date) { return date.dayOfYear() - date.daysInYear() - 1; }

// The limits a rule puts on a calendar day: BYMONTH, BYMONTHDAY, BYYEARDAY and the
// weekdays of BYDAY. Ordinals of BYDAY and BYWEEKNO are left out, so a day that fails
// this can never hold an occurrence.
bool dayMayMatch(const RecurrenceRule &rule, QDate date)
{
    if (!rule.byMonths.isEmpty() && !rule.byMonths.contains(date.month()))
        return false;
    if (!rule.byMonthDays.isEmpty() && !rule.byMonthDays.contains(date.day())
        && !rule.byMonthDays.contains(dayOfMonthFromEnd(date)))
        return false;
    if (!rule.byYearDays.isEmpty() && !rule.byYearDays.contains(date.dayOfYear())
        && !rule.byYearDays.contains(dayOfYearFromEnd(date)))
        return false;
    if (!rule.byWeekDays.isEmpty()) {
        const int weekday = date.dayOfWeek();
        if (std::none_of(rule.byWeekDays.begin(), rule.byWeekDays.end(),
                         [weekday](const RecurrenceWeekDay &day) { return day.weekday == weekday; }))
            return false;
    }
    return true;
}

// Whether any day from `from` on can satisfy the day limits. The Gregorian calendar
// repeats after 400 years (146,097 days, a whole number of weeks), so one cycle decides.
bool someDayMayMatch(const RecurrenceRule &rule, QDate from)
{
    if (rule.byMonths.isEmpty() && rule.byMonthDays.isEmpty() && rule.byYearDays.isEmpty())
        return true;
    for (qint64 day = 0; day < 146'097; ++day) {
        if (dayMayMatch(rule, from.addDays(day)))
            return true;
    }
    return false;
}

// Whether a BYDAY ordinal can be met: no weekday comes more than five times in a month,
// nor more than 53 times in a year. A rule whose every BYDAY entry asks for more ("21FR"
// in a month) has no occurrence.
bool weekDayOrdinalsMayMatch(const RecurrenceRule &rule)
{
    if (rule.byWeekDays.isEmpty() || !rule.byWeeks.isEmpty())
        return true;
    const bool inMonth = rule.frequency == RecurrenceFrequency::monthly
        || (rule.frequency == RecurrenceFrequency::yearly && !rule.byMonths.isEmpty());
    const bool inYear = rule.frequency == RecurrenceFrequency::yearly && rule.byMonths.isEmpty();
    if (!inMonth && !inYear)
        return true;
    const int most = inMonth ? 5 : 53;
    return std::any_of(rule.byWeekDays.begin(), rule.byWeekDays.end(), [most](const RecurrenceWeekDay &day) {
        return !day.occurrence || std::abs(*day.occurrence) <= most;
    });
}

// Whether `date` meets one of the BYDAY entries counted within its month.
bool meetsWeekDayInMonth(const RecurrenceRule &rule, QDate date)
{
    if (rule.byWeekDays.isEmpty())
        return true;
    const int fromStart = (date.day() - 1) / 7 + 1;
    const int fromEnd = -((date.daysInMonth() - date.day()) / 7 + 1);
    return std::any_of(rule.byWeekDays.begin(), rule.byWeekDays.end(), [&](const RecurrenceWeekDay &day) {
        return day.weekday == date.dayOfWeek()
            && (!day.occurrence || *day.occurrence == fromStart || *day.occurrence == fromEnd);
    });
}

// For a MONTHLY rule with BYSETPOS: whether some month holds as many occurrences as the
// smallest position asks for ("BYMONTHDAY=31,-1;BYSETPOS=2" never has two days in a
// month). Months repeat after 400 years, so 4,800 of them decide.
bool setPositionsMayMatch(const RecurrenceRule &rule, QDate from)
{
    if (rule.frequency != RecurrenceFrequency::monthly || rule.bySetPositions.isEmpty())
        return true;
    int needed = std::numeric_limits<int>::max();
    for (const int position : rule.bySetPositions)
        needed = std::min(needed, std::abs(position));
    const auto distinct = [](const QList<int> &values) { return qint64(std::max<qsizetype>(1, QSet<int>(values.begin(), values.end()).size())); };
    const qint64 perDay = distinct(rule.byHours) * distinct(rule.byMinutes) * distinct(rule.bySeconds);
    QDate month(from.year(), from.month(), 1);
    for (int m = 0; m < 4'800; ++m, month = month.addMonths(1)) {
        qint64 days = 0;
        for (int day = 1; day <= month.daysInMonth(); ++day) {
            const QDate date(month.year(), month.month(), day);
            if (dayMayMatch(rule, date) && meetsWeekDayInMonth(rule, date))
                ++days;
        }
        if (days * perDay >= needed)
            return true;
    }
    return false;
}

// The occurrences of a rule finer than a day (SECONDLY, MINUTELY, HOURLY), as floating
// wall-clock seconds (Julian day * 86400 + second of the day) in increasing order.
// libical steps such rules one interval at a time through days that cannot match, so a
// single step may run for minutes; this walks only the days that may match and, within a
// day, jumps over hours and minutes that the limits exclude.
class SubDailyEngine {
public:
    SubDailyEngine(const RecurrenceRule &rule, qint64 start, std::optional<qint64> until, int *work)
        : m_rule(rule), m_start(start), m_until(until), m_work(work)
    {
        switch (rule.frequency) {
        case RecurrenceFrequency::secondly: m_unit = 1; break;
        case RecurrenceFrequency::minutely: m_unit = 60; break;
        default: m_unit = 3600; break;
        }
        m_step = qint64(std::max(1, rule.interval.value_or(1))) * m_unit;
        m_periodStart = start - start % m_unit;
        m_day = start / kSecondsPerDay;
        m_lastDay = QDate(9999, 12, 31).toJulianDay();
        if (until)
            m_lastDay = std::min(m_lastDay, *until / kSecondsPerDay);
    }

    // Starts the walk at `day` (a Julian day) when that is later than where it stands.
    void skipToDay(qint64 day) { m_day = std::max(m_day, day); }

    std::optional<qint64> next()
    {
        while (m_index >= m_pending.size()) {
            m_pending.clear();
            m_index = 0;
            if (m_day > m_lastDay)
                return std::nullopt;
            const qint64 day = m_day++;
            spend();
            if (dayMayMatch(m_rule, QDate::fromJulianDay(day)))
                fill(day);
        }
        return m_pending[m_index++];
    }

private:
    void spend()
    {
        if (++*m_work > kMaxRecurrenceSteps)
            throw RecurrenceError(QStringLiteral("The rule needs more than %1 steps; give it an upper bound").arg(kMaxRecurrenceSteps));
    }

    // The first period that starts at or after `at`.
    qint64 periodFrom(qint64 at) const
    {
        if (at <= m_periodStart)
            return m_periodStart;
        const qint64 periods = (at - m_periodStart + m_step - 1) / m_step;
        return m_periodStart + periods * m_step;
    }

    void fill(qint64 day)
    {
        const qint64 dayStart = day * kSecondsPerDay;
        const qint64 dayEnd = dayStart + kSecondsPerDay;
        const int startMinute = int(m_start % 3600 / 60);
        const int startSecond = int(m_start % 60);
        for (qint64 period = periodFrom(dayStart); period < dayEnd;) {
            spend();
            const qint64 second = period - dayStart;
            const int hour = int(second / 3600);
            const int minute = int(second / 60 % 60);
            if (!m_rule.byHours.isEmpty() && !m_rule.byHours.contains(hour)) {
                period = periodFrom(dayStart + (hour + 1) * 3600);
                continue;
            }
            if (m_unit < 3600 && !m_rule.byMinutes.isEmpty() && !m_rule.byMinutes.contains(minute)) {
                period = periodFrom(dayStart + (second / 60 + 1) * 60);
                continue;
            }
            if (m_unit == 1 && !m_rule.bySeconds.isEmpty() && !m_rule.bySeconds.contains(int(second % 60))) {
                period = periodFrom(period + 1);
                continue;
            }
            // The set of one period: the period itself, or what BYMINUTE and BYSECOND
            // expand it to; BYSETPOS picks from that set.
            QList<qint64> set;
            if (m_unit == 1) {
                set << period;
            } else {
                const QList<int> minutes = m_unit == 3600 ? (m_rule.byMinutes.isEmpty() ? QList<int>{startMinute} : m_rule.byMinutes)
                                                          : QList<int>{0};
                const QList<int> seconds = m_rule.bySeconds.isEmpty() ? QList<int>{startSecond} : m_rule.bySeconds;
                for (int m : minutes) {
                    for (int s : seconds) {
                        if (m >= 0 && m < 60 && s >= 0 && s < 60)
                            set << period + (m_unit == 3600 ? m * 60 : 0) + s;
                    }
                }
                std::sort(set.begin(), set.end());
                set.erase(std::unique(set.begin(), set.end()), set.end());
            }
            if (!m_rule.bySetPositions.isEmpty()) {
                QList<qint64> picked;
                for (int position : m_rule.bySetPositions) {
                    const qsizetype index = position > 0 ? position - 1 : set.size() + position;
                    if (position != 0 && index >= 0 && index < set.size())
                        picked << set[index];
                }
                std::sort(picked.begin(), picked.end());
                picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
                set = picked;
            }
            for (qint64 at : std::as_const(set)) {
                if (at >= m_start && (!m_until || at <= *m_until))
                    m_pending << at;
            }
            period += m_step;
        }
    }

    const RecurrenceRule &m_rule;
    qint64 m_start;
    std::optional<qint64> m_until;
    int *m_work;
    qint64 m_unit = 1;
    qint64 m_step = 1;
    qint64 m_periodStart = 0;
    qint64 m_day = 0;
    qint64 m_lastDay = 0;
    QList<qint64> m_pending;
    qsizetype m_index = 0;
};

qint64 floatingSeconds(QDate date, QTime time)
{
    return date.toJulianDay() * kSecondsPerDay + time.msecsSinceStartOfDay() / 1000;
}

} // namespace

RecurrenceException RecurrenceException::at(const QDateTime &instant)
{
    RecurrenceException exception;
    exception.zone = zoneOf(instant);
    // A local instant's fields are the process's wall clock; the exception keeps the
    // device zone's.
    const QDateTime there = instant.timeSpec() == Qt::LocalTime ? instant.toTimeZone(*exception.zone) : instant;
    exception.date = there.date();
    exception.time = there.time();
    return exception;
}

RecurrenceException RecurrenceException::onDay(QDate date)
{
    RecurrenceException exception;
    exception.date = date;
    return exception;
}

struct RecurrenceIterator::Impl {
    // One occurrence between the engine and the caller.
    struct Pending {
        qint64 at = 0;          // the instant, seconds included (ms since the epoch)
        qint64 releaseAt = 0;   // floating seconds the engine must pass before it is safe
        QDateTime occurrence;   // seconds dropped
    };

    icalrecur_iterator *iterator = nullptr;
    std::optional<SubDailyEngine> subDaily;
    RecurrenceRule rule;
    Frame frame;
    QDateTime model;
    RecurrenceWindow window;
    QList<RecurrenceException> exceptions;
    int steps = 0;
    int counted = 0;
    bool engineDone = false;
    bool done = false;
    qint64 engineAt = std::numeric_limits<qint64>::min(); // floating seconds of the latest engine time
    std::optional<qint64> lastCounted;
    std::optional<qint64> lastReturned;
    std::deque<Pending> pending; // in order of `at`

    ~Impl()
    {
        if (iterator)
            icalrecur_iterator_free(iterator);
    }

    bool excluded(const QDateTime &occurrence) const
    {
        for (const RecurrenceException &exception : exceptions) {
            if (!exception.time) {
                if (occurrence.date() == exception.date)
                    return true;
                continue;
            }
            const QTime time(exception.time->hour(), exception.time->minute());
            const QDateTime at = exception.zone ? QDateTime(exception.date, time, *exception.zone)
                                                : frame.at(exception.date, time);
            if (at.toMSecsSinceEpoch() == occurrence.toMSecsSinceEpoch())
                return true;
        }
        return false;
    }

    void spend()
    {
        if (++steps > kMaxRecurrenceSteps)
            throw RecurrenceError(QStringLiteral("The rule needs more than %1 steps; give it an upper bound").arg(kMaxRecurrenceSteps));
    }

    // The engine's next wall time, in floating seconds; none at its end.
    std::optional<qint64> engineNext()
    {
        if (subDaily)
            return subDaily->next();
        spend();
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next) || next.year > 9999)
            return std::nullopt;
        return floatingSeconds(QDate(next.year, next.month, next.day), QTime(next.hour, next.minute, qMin(next.second, 59)));
    }

    // Takes one time from the engine into `pending`.
    void pull()
    {
        const std::optional<qint64> floating = engineNext();
        if (!floating) {
            engineDone = true;
            return;
        }
        engineAt = *floating;
        const QDate date = QDate::fromJulianDay(*floating / kSecondsPerDay);
        const int second = int(*floating % kSecondsPerDay);
        const QTime wall(second / 3600, second / 60 % 60);
        const QDateTime occurrence = frame.at(date, wall);
        // Bounds see the engine's own time, seconds included; the result drops them.
        const QDateTime exact = second % 60 == 0 ? occurrence : frame.at(date, wall.addSecs(second % 60));
        // A wall time in a daylight-saving gap comes out later than it was asked for, and
        // times after it that the engine has not produced yet may fall before it: it waits
        // until the engine has passed the wall time it came out at.
        const qint64 shownAt = floatingSeconds(exact.date(), exact.time());
        Pending entry{exact.toMSecsSinceEpoch(), std::max(*floating, shownAt), occurrence};
        const auto place = std::upper_bound(pending.begin(), pending.end(), entry.at,
                                            [](qint64 at, const Pending &other) { return at < other.at; });
        pending.insert(place, entry);
        // An unshifted time past the upper bound ends the engine's part: nothing after it
        // can come earlier.
        if (window.before && shownAt == *floating && exact.toMSecsSinceEpoch() > window.before->toMSecsSinceEpoch())
            engineDone = true;
    }
};

RecurrenceIterator::RecurrenceIterator(const RecurrenceRule &rule, const QDateTime &start,
                                       const RecurrenceWindow &window,
                                       const QList<RecurrenceException> &exceptions)
    : m_impl(std::make_unique<Impl>())
{
    if (!start.isValid())
        throw RecurrenceError(QStringLiteral("The series start is not a valid date-time"));
    m_impl->rule = rule;
    m_impl->frame = Frame::of(start);
    m_impl->model = start;
    m_impl->window = window;
    m_impl->exceptions = exceptions;

    const QDateTime wallStart = m_impl->frame.wallOf(start);
    const auto noOccurrence = [&rule] {
        return RecurrenceError(QStringLiteral("The rule \"%1\" produces no occurrence").arg(rule.toRuleValue()));
    };
    if (!someDayMayMatch(rule, wallStart.date()) || !weekDayOrdinalsMayMatch(rule)
        || !setPositionsMayMatch(rule, wallStart.date()))
        throw noOccurrence();

    // The engine runs on floating wall-clock times, so UNTIL is moved into the same frame.
    // COUNT is counted here, over distinct instants in time order.
    RecurrenceRule engineRule = rule;
    engineRule.count.reset();
    if (rule.until) {
        RecurrenceUntil until = *rule.until;
        if (until.kind == RecurrenceUntil::Kind::utc) {
            const QDateTime wall = m_impl->frame.wallOf(QDateTime(until.date, until.time, Qt::UTC));
            until.date = wall.date();
            until.time = wall.time();
        } else if (until.kind == RecurrenceUntil::Kind::date) {
            until.time = QTime(23, 59, 59);
        }
        until.kind = RecurrenceUntil::Kind::floating;
        engineRule.until = until;
    }

    const bool finerThanADay = rule.frequency < RecurrenceFrequency::daily;
    if (finerThanADay) {
        const bool ordinals = std::any_of(rule.byWeekDays.begin(), rule.byWeekDays.end(),
                                          [](const RecurrenceWeekDay &day) { return day.occurrence.has_value(); });
        if (ordinals || !rule.byWeeks.isEmpty())
            throw RecurrenceError(QStringLiteral("BYWEEKNO and numbered BYDAY need a frequency of a day or more in \"%1\"")
                                      .arg(rule.toRuleValue()));
        std::optional<qint64> until;
        if (engineRule.until)
            until = floatingSeconds(engineRule.until->date, engineRule.until->time);
        m_impl->subDaily.emplace(m_impl->rule, floatingSeconds(wallStart.date(), wallStart.time()), until, &m_impl->steps);
    } else {
        icalrecurrencetype parsed = ical::parseRule(engineRule.toRuleValue());
        icalerror_clear_errno();
        m_impl->iterator = icalrecur_iterator_new(parsed, floatingTime(wallStart.date(), wallStart.time()));
        icalerror_clear_errno();
        if (!m_impl->iterator)
            throw noOccurrence();
    }

    // Jump close to the lower bound instead of stepping through years of occurrences.
    // Not for a rule with COUNT, which counts from the start. libical loses the phase of
    // rules finer than a day; our own walk keeps it.
    if (window.after && !rule.count) {
        const QDateTime wallAfter = m_impl->frame.wallOf(*window.after);
        const QDateTime jump = QDateTime(wallAfter.date(), QTime(0, 0), Qt::UTC).addDays(-2);
        if (m_impl->subDaily) {
            m_impl->subDaily->skipToDay(jump.date().toJulianDay());
        } else if (jump > QDateTime(wallStart.date(), wallStart.time(), Qt::UTC)) {
            icalrecur_iterator_set_start(m_impl->iterator, floatingTime(jump.date(), jump.time()));
            icalerror_clear_errno();
        }
    }
}

RecurrenceIterator::~RecurrenceIterator() = default;
RecurrenceIterator::RecurrenceIterator(RecurrenceIterator &&) noexcept = default;
RecurrenceIterator &RecurrenceIterator::operator=(RecurrenceIterator &&) noexcept = default;

std::optional<QDateTime> RecurrenceIterator::next()
{
    Impl &impl = *m_impl;
    while (!impl.done) {
        // The earliest waiting time is handed out once the engine can produce nothing
        // earlier.
        while (!impl.engineDone && (impl.pending.empty() || impl.engineAt < impl.pending.front().releaseAt))
            impl.pull();
        if (impl.pending.empty()) {
            impl.done = true;
            break;
        }
        const Impl::Pending entry = impl.pending.front();
        impl.pending.pop_front();
        if (impl.lastCounted && entry.at <= *impl.lastCounted)
            continue; // the same instant again (BYHOUR=9,9, or two wall times in one gap)
        impl.lastCounted = entry.at;
        if (impl.rule.count && ++impl.counted > *impl.rule.count) {
            impl.done = true;
            break;
        }
        if (impl.window.before) {
            const qint64 upper = impl.window.before->toMSecsSinceEpoch();
            if (entry.at > upper || (entry.at == upper && !impl.window.includeBefore)) {
                impl.done = true;
                break;
            }
        }
        if (impl.window.after) {
            const qint64 lower = impl.window.after->toMSecsSinceEpoch();
            if (entry.at < lower || (entry.at == lower && !impl.window.includeAfter))
                continue;
        }
        if (impl.excluded(entry.occurrence))
            continue;
        // Seconds are dropped, so several times of one minute come back once.
        const qint64 shown = entry.occurrence.toMSecsSinceEpoch();
        if (impl.lastReturned && shown <= *impl.lastReturned)
            continue;
        impl.lastReturned = shown;
        return inSpecOf(entry.occurrence, impl.model);
    }
    return std::nullopt;
}

namespace {

// The rule shapes whose occurrences follow from calendar arithmetic alone: a daily,
// weekly, monthly or yearly grid from the start, INTERVAL, COUNT and UNTIL, weekdays
// without ordinals (a filter for daily rules, the days of the week for weekly ones),
// month days 1 to 28 for monthly rules (every month has them) and plain yearly rules
// away from 29 February. Each period of the grid holds the same days, so the ordinal of
// the first period in a window is a product and the walk starts there.
class SimpleSeries {
public:
    static std::optional<SimpleSeries> of(const RecurrenceRule &rule, QDate start)
    {
        if (!rule.bySeconds.isEmpty() || !rule.byMinutes.isEmpty() || !rule.byHours.isEmpty() || !rule.byYearDays.isEmpty()
            || !rule.byWeeks.isEmpty() || !rule.byMonths.isEmpty() || !rule.bySetPositions.isEmpty())
            return std::nullopt;
        if (std::any_of(rule.byWeekDays.begin(), rule.byWeekDays.end(),
                        [](const RecurrenceWeekDay &day) { return day.occurrence.has_value(); }))
            return std::nullopt;
        SimpleSeries series;
        series.m_frequency = rule.frequency;
        series.m_interval = std::max(1, rule.interval.value_or(1));
        series.m_start = start.toJulianDay();
        switch (rule.frequency) {
        case RecurrenceFrequency::daily:
            if (!rule.byMonthDays.isEmpty())
                return std::nullopt;
            for (const RecurrenceWeekDay &day : rule.byWeekDays)
                series.m_weekdays |= 1 << day.weekday;
            if (series.m_weekdays) {
                for (int k = 0; k < 7; ++k)
                    series.m_perCycle += series.dailyMatches(k);
                if (series.m_perCycle == 0)
                    return std::nullopt;
            }
            break;
        case RecurrenceFrequency::weekly: {
            if (!rule.byMonthDays.isEmpty())
                return std::nullopt;
            const int weekStart = rule.weekStart.value_or(1);
            // With an interval, libical places the weeks of a start off the weekdays (a
            // Friday start of "every other Sunday" begins nine days on, not two) and weeks
            // that begin on other days than Monday or Sunday (WKST=SA) elsewhere than the
            // weeks the start lies in; the engine keeps those.
            if (series.m_interval > 1 && weekStart != 1 && weekStart != 7)
                return std::nullopt;
            if (series.m_interval > 1 && !rule.byWeekDays.isEmpty()
                && std::none_of(rule.byWeekDays.begin(), rule.byWeekDays.end(),
                                [&start](const RecurrenceWeekDay &day) { return day.weekday == start.dayOfWeek(); }))
                return std::nullopt;
            const auto offsetOf = [weekStart](int weekday) { return (weekday - weekStart + 7) % 7; };
            series.m_anchor = series.m_start - offsetOf(start.dayOfWeek());
            if (rule.byWeekDays.isEmpty())
                series.m_days << offsetOf(start.dayOfWeek());
            for (const RecurrenceWeekDay &day : rule.byWeekDays)
                series.m_days << offsetOf(day.weekday);
            break;
        }
        case RecurrenceFrequency::monthly:
            if (!rule.byWeekDays.isEmpty())
                return std::nullopt;
            series.m_anchor = qint64(start.year()) * 12 + start.month() - 1;
            series.m_days = rule.byMonthDays.isEmpty() ? QList<int>{start.day()} : rule.byMonthDays;
            if (std::any_of(series.m_days.begin(), series.m_days.end(), [](int day) { return day < 1 || day > 28; }))
                return std::nullopt;
            break;
        case RecurrenceFrequency::yearly:
            if (!rule.byWeekDays.isEmpty() || !rule.byMonthDays.isEmpty() || (start.month() == 2 && start.day() == 29))
                return std::nullopt;
            series.m_anchor = start.year();
            series.m_month = start.month();
            series.m_days << start.day();
            break;
        default:
            return std::nullopt;
        }
        std::sort(series.m_days.begin(), series.m_days.end());
        series.m_days.erase(std::unique(series.m_days.begin(), series.m_days.end()), series.m_days.end());
        if (rule.frequency != RecurrenceFrequency::daily) {
            for (const qint64 day : series.daysOf(0))
                series.m_firstPeriodCount += day >= series.m_start;
        }
        return series;
    }

    // The period that holds `day`, or the first one.
    qint64 periodOf(qint64 day) const
    {
        qint64 units = 0;
        switch (m_frequency) {
        case RecurrenceFrequency::daily: units = day - m_start; break;
        case RecurrenceFrequency::weekly: units = (day - m_anchor) / 7; break;
        case RecurrenceFrequency::monthly: {
            const QDate date = QDate::fromJulianDay(day);
            units = qint64(date.year()) * 12 + date.month() - 1 - m_anchor;
            break;
        }
        default: units = QDate::fromJulianDay(day).year() - m_anchor; break;
        }
        return std::max<qint64>(0, units / m_interval);
    }

    // How many occurrences the periods before `period` hold.
    qint64 countBefore(qint64 period) const
    {
        if (m_frequency == RecurrenceFrequency::daily) {
            if (!m_weekdays)
                return period;
            qint64 count = period / 7 * m_perCycle;
            for (qint64 k = 0; k < period % 7; ++k)
                count += dailyMatches(int(k));
            return count;
        }
        return period == 0 ? 0 : m_firstPeriodCount + (period - 1) * m_days.size();
    }

    // The days (Julian) of a period, ascending; days before the start are dropped.
    QVarLengthArray<qint64, 8> daysOf(qint64 period) const
    {
        QVarLengthArray<qint64, 8> days;
        const qint64 step = period * m_interval;
        switch (m_frequency) {
        case RecurrenceFrequency::daily:
            if (!m_weekdays || (m_weekdays >> weekdayOf(m_start + step) & 1))
                days << m_start + step;
            return days;
        case RecurrenceFrequency::weekly:
            for (int offset : m_days)
                days << m_anchor + 7 * step + offset;
            break;
        case RecurrenceFrequency::monthly: {
            const qint64 month = m_anchor + step;
            const QDate first(int(month / 12), int(month % 12) + 1, 1);
            for (int day : m_days)
                days << first.toJulianDay() + day - 1;
            break;
        }
        default:
            days << QDate(int(m_anchor + step), m_month, m_days.first()).toJulianDay();
            break;
        }
        if (period == 0) {
            const auto first = std::find_if(days.begin(), days.end(), [this](qint64 day) { return day >= m_start; });
            days.erase(days.begin(), first);
        }
        return days;
    }

private:
    static int weekdayOf(qint64 julianDay) { return int(julianDay % 7) + 1; } // Julian day 0 is a Monday

    bool dailyMatches(int k) const { return m_weekdays >> weekdayOf(m_start + qint64(k) * m_interval) & 1; }

    RecurrenceFrequency m_frequency = RecurrenceFrequency::daily;
    int m_interval = 1;
    qint64 m_start = 0;  // Julian day of the series' first day
    qint64 m_anchor = 0; // weekly: Julian day the first week begins; monthly: year * 12 + month - 1; yearly: year
    int m_month = 1;     // yearly
    QList<int> m_days;   // weekly: offsets into the week; monthly and yearly: days of the month
    int m_weekdays = 0;  // daily: bit n set for ISO weekday n
    int m_perCycle = 0;  // daily: matches in seven periods (the weekday pattern repeats after them)
    qint64 m_firstPeriodCount = 0;
};

} // namespace

std::optional<QList<QDateTime>> expandSimpleRecurrence(const RecurrenceRule &rule, const QDateTime &start,
                                                       const RecurrenceWindow &window,
                                                       const QList<RecurrenceException> &exceptions)
{
    // Without any end the full expansion fails on the step limit, as it should.
    if (!start.isValid() || (!rule.count && !rule.until && !window.before))
        return std::nullopt;
    const Frame frame = Frame::of(start);
    const QDateTime wallStart = frame.wallOf(start);
    std::optional<SimpleSeries> series = SimpleSeries::of(rule, wallStart.date());
    if (!series)
        return std::nullopt;

    const QTime minute(wallStart.time().hour(), wallStart.time().minute());
    const QTime exactTime(minute.hour(), minute.minute(), wallStart.time().second());
    const qint64 daySecond = exactTime.msecsSinceStartOfDay() / 1000;
    std::optional<qint64> until; // floating seconds, as the engine compares them
    if (rule.until) {
        QDate date = rule.until->date;
        QTime time = rule.until->time;
        if (rule.until->kind == RecurrenceUntil::Kind::utc) {
            const QDateTime wall = frame.wallOf(QDateTime(date, time, Qt::UTC));
            date = wall.date();
            time = wall.time();
        } else if (rule.until->kind == RecurrenceUntil::Kind::date) {
            time = QTime(23, 59, 59);
        }
        until = floatingSeconds(date, time);
    }
    const qint64 after = window.after ? window.after->toMSecsSinceEpoch() : 0;
    const qint64 before = window.before ? window.before->toMSecsSinceEpoch() : 0;

    QList<qint64> excludedInstants;
    QList<QDate> excludedDays;
    for (const RecurrenceException &exception : exceptions) {
        if (!exception.time) {
            excludedDays << exception.date;
            continue;
        }
        const QTime time(exception.time->hour(), exception.time->minute());
        excludedInstants << (exception.zone ? QDateTime(exception.date, time, *exception.zone).toMSecsSinceEpoch()
                                            : frame.instantAt(exception.date, time));
    }

    // The output's zone: a named zone or offset of the start, else local.
    const Qt::TimeSpec kind = start.timeSpec();
    const int fixedOffset = kind == Qt::OffsetFromUTC ? start.offsetFromUtc() : 0;
    const auto shown = [&](qint64 ms) {
        switch (kind) {
        case Qt::TimeZone: return QDateTime::fromMSecsSinceEpoch(ms, frame.zone);
        case Qt::OffsetFromUTC: return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, fixedOffset);
        default: return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        }
    };

    // Two days early: a bound's wall date may lie a day from the occurrence's.
    qint64 period = window.after ? series->periodOf(frame.wallOf(*window.after).date().toJulianDay() - 2) : 0;
    qint64 ordinal = series->countBefore(period);
    const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();
    int steps = 0;
    QList<QDateTime> occurrences;
    for (;; ++period) {
        if (++steps > kMaxRecurrenceSteps)
            throw RecurrenceError(QStringLiteral("The rule needs more than %1 steps; give it an upper bound").arg(kMaxRecurrenceSteps));
        for (const qint64 day : series->daysOf(period)) {
            if ((rule.count && ordinal >= *rule.count) || day > lastDay || (until && day * kSecondsPerDay + daySecond > *until))
                return occurrences;
            ++ordinal;
            const QDate date = QDate::fromJulianDay(day);
            const qint64 exact = frame.instantAt(date, exactTime);
            if (window.before && (exact > before || (exact == before && !window.includeBefore)))
                return occurrences;
            if (window.after && (exact < after || (exact == after && !window.includeAfter)))
                continue;
            const qint64 at = exactTime == minute ? exact : frame.instantAt(date, minute);
            if (excludedInstants.contains(at))
                continue;
            // A wall time in a gap moves forward, which may carry it into the next day.
            if (!excludedDays.isEmpty() && excludedDays.contains(frame.fromInstant(at).date()))
                continue;
            occurrences << shown(at);
        }
    }
}

QList<QDateTime> expandRecurrence(const RecurrenceRule &rule, const QDateTime &start,
                                  const RecurrenceWindow &window,
                                  const QList<RecurrenceException> &exceptions)
{
    if (std::optional<QList<QDateTime>> simple = expandSimpleRecurrence(rule, start, window, exceptions))
        return *std::move(simple);
    RecurrenceIterator iterator(rule, start, window, exceptions);
    QList<QDateTime> occurrences;
    while (std::optional<QDateTime> next = iterator.next())
        occurrences << *next;
    return occurrences;
}

QList<QDateTime> expandRecurrence(const RecurrenceSet &set, const QDateTime &start, const RecurrenceWindow &window)
{
    return expandRecurrence(set.rule, start, window, set.exceptions);
}

namespace {

QTimeZone zoneFromTzid(QString tzid)
{
    // libical writes its own prefix in front of IANA names unless told otherwise.
    static const QRegularExpression prefix(QStringLiteral("^/[^/]*freeassociation\\.sourceforge\\.net/(Tzfile/)?"));
    tzid.remove(prefix);
    if (tzid.size() >= 2 && tzid.startsWith(QLatin1Char('"')) && tzid.endsWith(QLatin1Char('"')))
        tzid = tzid.mid(1, tzid.size() - 2);
    return timeZoneLocation(tzid);
}

RecurrenceException parseExceptionValue(const QString &value, bool dateOnly, const std::optional<QTimeZone> &zone,
                                        const QString &line)
{
    static const QRegularExpression dateForm(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression dateTimeForm(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(Z?)$"));
    const QString text = value.trimmed();
    if (const QRegularExpressionMatch match = dateForm.match(text); match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (date.isValid())
            return RecurrenceException::onDay(date);
    } else if (const QRegularExpressionMatch match = dateTimeForm.match(text); match.hasMatch() && !dateOnly) {
        RecurrenceException exception;
        exception.date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        exception.time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
        if (!match.captured(7).isEmpty())
            exception.zone = QTimeZone::utc();
        else
            exception.zone = zone;
        if (exception.date.isValid() && exception.time->isValid())
            return exception;
    }
    throw RecurrenceError(QStringLiteral("Invalid date \"%1\" in \"%2\"").arg(text, line));
}

} // namespace

RecurrenceSet RecurrenceSet::fromLines(const QStringList &lines)
{
    std::optional<RecurrenceRule> rule;
    QList<RecurrenceException> exceptions;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw RecurrenceError(QStringLiteral("Invalid recurrence line \"%1\"").arg(line));
        const QStringList head = line.left(colon).split(QLatin1Char(';'));
        const QString name = head.first().trimmed().toUpper();
        if (name == QLatin1String("RRULE")) {
            if (rule)
                throw RecurrenceError(QStringLiteral("More than one RRULE line"));
            rule = RecurrenceRule::fromString(line.mid(colon + 1));
        } else if (name == QLatin1String("EXDATE")) {
            bool dateOnly = false;
            std::optional<QTimeZone> zone;
            for (qsizetype i = 1; i < head.size(); ++i) {
                const QString parameter = head.at(i).trimmed();
                if (parameter.startsWith(QLatin1String("TZID="), Qt::CaseInsensitive))
                    zone = zoneFromTzid(parameter.mid(5));
                else if (parameter.compare(QLatin1String("VALUE=DATE"), Qt::CaseInsensitive) == 0)
                    dateOnly = true;
            }
            for (const QString &value : line.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                exceptions << parseExceptionValue(value, dateOnly, zone, line);
        } else {
            throw RecurrenceError(QStringLiteral("Unsupported recurrence line \"%1\"").arg(line));
        }
    }
    if (!rule)
        throw RecurrenceError(QStringLiteral("No RRULE among the recurrence lines"));
    return RecurrenceSet{*rule, exceptions};
}

} // namespace quorin
