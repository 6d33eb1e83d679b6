#include "app/core/time/recurrence.h"

#include "app/core/time/ical_p.h"
#include "app/core/time/time_zones.h"

#include <QRegularExpression>

namespace quorin {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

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
    return QTimeZone::systemTimeZone();
}

// The wall clock a series runs on: the start's own zone, or the machine's local time
// (read afresh, so a change of the machine's zone is followed).
struct Frame {
    bool local = false;
    QTimeZone zone;

    static Frame of(const QDateTime &value)
    {
        Frame frame;
        // Local and UTC values both run on the machine's wall clock.
        frame.local = value.timeSpec() == Qt::LocalTime || value.timeSpec() == Qt::UTC;
        if (!frame.local)
            frame.zone = zoneOf(value);
        return frame;
    }

    QDateTime fromInstant(qint64 ms) const
    {
        return local ? QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime) : QDateTime::fromMSecsSinceEpoch(ms, zone);
    }

    QDateTime wallOf(const QDateTime &value) const { return fromInstant(value.toMSecsSinceEpoch()); }

    // The instant of a wall time. A repeated wall time (the autumn change) is its first
    // instant; a wall time inside a gap is read with the offset in force before the gap,
    // which moves it forward by the gap's length.
    QDateTime at(QDate date, QTime time) const
    {
        const qint64 floating = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
        // Fast path: more than a day away from any change of offset, the wall time has
        // exactly one instant under the offset in force.
        const qint64 candidate = floating - qint64(m_offset) * 1000;
        if (candidate >= m_validFrom + kMsPerDay && candidate < m_validUntil - kMsPerDay)
            return fromInstant(candidate);
        const QDateTime result = resolve(date, time, floating);
        remember(result);
        return result;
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
        const QTimeZone rules = local ? QTimeZone::systemTimeZone() : zone;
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

} // namespace

RecurrenceException RecurrenceException::at(const QDateTime &instant)
{
    RecurrenceException exception;
    exception.date = instant.date();
    exception.time = instant.time();
    exception.zone = zoneOf(instant);
    return exception;
}

RecurrenceException RecurrenceException::onDay(QDate date)
{
    RecurrenceException exception;
    exception.date = date;
    return exception;
}

struct RecurrenceIterator::Impl {
    icalrecur_iterator *iterator = nullptr;
    Frame frame;
    QDateTime model;
    RecurrenceWindow window;
    QList<RecurrenceException> exceptions;
    int steps = 0;
    bool done = false;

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
};

RecurrenceIterator::RecurrenceIterator(const RecurrenceRule &rule, const QDateTime &start,
                                       const RecurrenceWindow &window,
                                       const QList<RecurrenceException> &exceptions)
    : m_impl(std::make_unique<Impl>())
{
    if (!start.isValid())
        throw RecurrenceError(QStringLiteral("The series start is not a valid date-time"));
    m_impl->frame = Frame::of(start);
    m_impl->model = start;
    m_impl->window = window;
    m_impl->exceptions = exceptions;

    const QDateTime wallStart = m_impl->frame.wallOf(start);

    // The engine runs on floating wall-clock times, so UNTIL is moved into the same frame.
    RecurrenceRule engineRule = rule;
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
    icalrecurrencetype parsed = ical::parseRule(engineRule.toRuleValue());
    icalerror_clear_errno();
    m_impl->iterator = icalrecur_iterator_new(parsed, floatingTime(wallStart.date(), wallStart.time()));
    icalerror_clear_errno();
    if (!m_impl->iterator)
        throw RecurrenceError(QStringLiteral("The rule \"%1\" produces no occurrence").arg(rule.toRuleValue()));

    // Jump close to the lower bound instead of stepping through years of occurrences.
    // The engine cannot do this for a rule with COUNT, and loses the phase of rules
    // finer than a day.
    const bool canJump = !rule.count && rule.frequency >= RecurrenceFrequency::daily;
    if (window.after && canJump) {
        const QDateTime wallAfter = m_impl->frame.wallOf(*window.after);
        const QDateTime jump = QDateTime(wallAfter.date(), QTime(0, 0), Qt::UTC).addDays(-2);
        if (jump > QDateTime(wallStart.date(), wallStart.time(), Qt::UTC))
            icalrecur_iterator_set_start(m_impl->iterator, floatingTime(jump.date(), jump.time()));
        icalerror_clear_errno();
    }
}

RecurrenceIterator::~RecurrenceIterator() = default;
RecurrenceIterator::RecurrenceIterator(RecurrenceIterator &&) noexcept = default;
RecurrenceIterator &RecurrenceIterator::operator=(RecurrenceIterator &&) noexcept = default;

std::optional<QDateTime> RecurrenceIterator::next()
{
    Impl &impl = *m_impl;
    while (!impl.done) {
        if (++impl.steps > kMaxRecurrenceSteps)
            throw RecurrenceError(QStringLiteral("The rule needs more than %1 steps; give it an upper bound").arg(kMaxRecurrenceSteps));
        const icaltimetype next = icalrecur_iterator_next(impl.iterator);
        if (icaltime_is_null_time(next) || next.year > 9999) {
            impl.done = true;
            break;
        }
        const QDate date(next.year, next.month, next.day);
        const QDateTime occurrence = impl.frame.at(date, QTime(next.hour, next.minute));
        // Bounds see the engine's own time, seconds included; the result drops them.
        const QDateTime exact = next.second == 0 ? occurrence : impl.frame.at(date, QTime(next.hour, next.minute, qMin(next.second, 59)));
        const qint64 at = exact.toMSecsSinceEpoch();
        if (impl.window.after) {
            const qint64 lower = impl.window.after->toMSecsSinceEpoch();
            if (at < lower || (at == lower && !impl.window.includeAfter))
                continue;
        }
        if (impl.window.before) {
            const qint64 upper = impl.window.before->toMSecsSinceEpoch();
            if (at > upper || (at == upper && !impl.window.includeBefore)) {
                impl.done = true;
                break;
            }
        }
        if (impl.excluded(occurrence))
            continue;
        return inSpecOf(occurrence, impl.model);
    }
    return std::nullopt;
}

QList<QDateTime> expandRecurrence(const RecurrenceRule &rule, const QDateTime &start,
                                  const RecurrenceWindow &window,
                                  const QList<RecurrenceException> &exceptions)
{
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
