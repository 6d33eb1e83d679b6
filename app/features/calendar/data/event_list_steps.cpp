#include "app/features/calendar/data/event_list_steps.h"

#include "app/core/flags/app_flags.h"
#include "app/features/calendar/data/event_copies.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace quorin {

namespace {

std::optional<QString> googleEtag(const EventEntity &event)
{
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("etag")) : std::nullopt;
}

bool everyAttendeeDeclined(const EventEntity &event)
{
    const QList<EventAttendeeEntity> attendees = eventAttendees(event);
    if (attendees.isEmpty())
        return false;
    return std::all_of(attendees.cbegin(), attendees.cend(), [](const EventAttendeeEntity &attendee) {
        return attendee.responseStatus == EventAttendeeResponseStatus::declined;
    });
}

bool accountConnected(const EventEntity &event, const QList<IntegrationAccount> &accounts)
{
    const IntegrationService service = event.calendarType == CalendarEntityType::google ? IntegrationService::google
                                                                                        : IntegrationService::microsoft;
    return findIntegrationAccount(accounts, service, event.calendar.email).has_value();
}

// The instant of a Graph date-time, "yyyy-MM-ddTHH:mm:ss" with an optional fraction (kept
// to the millisecond) and an optional "Z", read as UTC as Graph means it. None for any
// other shape: the full reading of the event handles it.
std::optional<qint64> graphInstantMsecs(QStringView text)
{
    const qsizetype size = text.size();
    const auto number = [&](qsizetype at, int count) -> int {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            if (!text[i].isDigit())
                return -1;
            value = value * 10 + text[i].digitValue();
        }
        return value;
    };
    if (size < 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    qsizetype at = 19;
    int millisecond = 0;
    if (at < size && text[at] == u'.') {
        int scale = 100;
        for (++at; at < size && text[at].isDigit(); ++at, scale /= 10)
            millisecond += text[at].digitValue() * scale;
    }
    if (at < size && text[at] == u'Z')
        ++at;
    if (at != size)
        return std::nullopt;
    constexpr qint64 kEpochJulianDay = 2440588;
    return (date.toJulianDay() - kEpochJulianDay) * 86'400'000 + ((qint64(hour) * 60 + minute) * 60 + second) * 1000
        + millisecond;
}

// One end of an event as the month test compares it: a day for an all-day end (local
// midnight, so days compare as the times do), else an instant.
struct EventEdge {
    bool isDay = false;
    QDate day;
    qint64 msecs = 0;
};

// The edge read straight from the provider's text, without local-time conversions; none
// where only the full reading is exact (signed out, where sample times move, or a text
// of another shape).
std::optional<EventEdge> quickEdge(const EventEntity &event, bool start)
{
    if (!signedInNotifier().value() && !event.isLocallyChanged)
        return std::nullopt;
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent)
            return std::nullopt;
        const std::optional<DateTimeTimeZone> &value = start ? event.msEvent->start : event.msEvent->end;
        if (!value || !value->dateTime)
            return std::nullopt;
        if (event.msEvent->isAllDay.value_or(false)) {
            const QDate day = QDate::fromString(value->dateTime->left(10), Qt::ISODate);
            return day.isValid() ? std::optional<EventEdge>(EventEdge{true, day, 0}) : std::nullopt;
        }
        const std::optional<qint64> msecs = graphInstantMsecs(*value->dateTime);
        return msecs ? std::optional<EventEdge>(EventEdge{false, {}, *msecs}) : std::nullopt;
    }
    if (!event.googleEvent)
        return std::nullopt;
    const std::optional<GoogleEventDateTime> edge = start ? event.googleEvent->start() : event.googleEvent->end();
    if (!edge)
        return std::nullopt;
    if (edge->dateTime) {
        // A reading without a zone is a local time: only the full reading places it.
        if (!edge->dateTime->isValid() || edge->dateTime->timeSpec() == Qt::LocalTime)
            return std::nullopt;
        return EventEdge{false, {}, edge->dateTime->toMSecsSinceEpoch()};
    }
    if (!edge->date || !edge->date->isValid())
        return std::nullopt;
    return EventEdge{true, *edge->date, 0};
}

// The month a list is ordered by, from its first day to the first day of the next.
struct MonthWindow {
    QDate first;
    QDate next;
    QDateTime start;
    QDateTime end;
    qint64 startMsecs = 0;
    qint64 endMsecs = 0;
};

bool before(const EventEdge &edge, const MonthWindow &month, bool monthEnd)
{
    return edge.isDay ? edge.day < (monthEnd ? month.next : month.first)
                      : edge.msecs < (monthEnd ? month.endMsecs : month.startMsecs);
}

bool after(const EventEdge &edge, const MonthWindow &month, bool monthEnd)
{
    return edge.isDay ? edge.day > (monthEnd ? month.next : month.first)
                      : edge.msecs > (monthEnd ? month.endMsecs : month.startMsecs);
}

// Whether the event ends within the month: it starts before the month's end and ends
// after its start and before its end.
bool endsInMonth(const EventEntity &event, const MonthWindow &month)
{
    const std::optional<EventEdge> start = quickEdge(event, true);
    const std::optional<EventEdge> end = start ? quickEdge(event, false) : std::nullopt;
    if (start && end)
        return before(*start, month, true) && after(*end, month, false) && before(*end, month, true);
    const QDateTime startAt = eventStartAt(event);
    const QDateTime endAt = eventEndAt(event);
    return startAt < month.end && endAt > month.start && endAt < month.end;
}

} // namespace

QList<EventEntity> firstOfEachEventKey(const QList<EventEntity> &events)
{
    QList<EventEntity> kept;
    kept.reserve(events.size());
    QSet<QString> seen;
    seen.reserve(events.size());
    for (const EventEntity &event : events) {
        QString key = eventKey(event);
        if (seen.contains(key))
            continue;
        seen.insert(std::move(key));
        kept.append(event);
    }
    return kept;
}

qint64 eventSequence(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft || !event.googleEvent)
        return -1;
    return event.googleEvent->sequence().value_or(0);
}

bool isEventListChanged(bool force, const QList<EventEntity> &next, const QList<EventEntity> &current)
{
    if (force || next.size() < current.size())
        return true;
    QHash<QString, const EventEntity *> shown;
    for (const EventEntity &event : current) {
        const QString key = eventKey(event);
        if (!shown.contains(key))
            shown.insert(key, &event);
    }
    for (const EventEntity &event : next) {
        const EventEntity *match = shown.value(eventKey(event));
        if (!match || match->calendarType == CalendarEntityType::microsoft)
            return true;
        const qint64 kept = eventSequence(*match);
        if (kept < 0 || kept < eventSequence(event))
            return true;
        if (googleEtag(*match) != googleEtag(event))
            return true;
    }
    return false;
}

QList<EventEntity> mergedEventList(const QList<EventEntity> &next, const QList<EventEntity> &current,
                                   const QList<IntegrationAccount> &calendarAccounts, const QDateTime &referenceDate)
{
    // Each key is made once per event and each account looked up once per calendar, so a
    // list of many thousand events is published within a frame.
    QHash<QString, qsizetype> shown;
    shown.reserve(current.size());
    for (qsizetype i = 0; i < current.size(); ++i)
        shown.insert(eventKey(current.at(i)), i); // the last copy of a key, as a map keeps it
    // One look-up per account and service, not per event.
    QHash<QString, bool> connected[2];
    const auto accountOf = [&](const EventEntity &event) {
        QHash<QString, bool> &known = connected[event.calendarType == CalendarEntityType::microsoft ? 1 : 0];
        const QString email = event.calendar.email.value_or(QString());
        const auto found = known.constFind(email);
        if (found != known.cend())
            return *found;
        const bool yes = accountConnected(event, calendarAccounts);
        known.insert(email, yes);
        return yes;
    };

    struct Kept {
        const EventEntity *event;
        QString key;
        bool inMonth;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(next.size()));
    QSet<QString> seen;
    seen.reserve(next.size());
    const QDate reference = referenceDate.toLocalTime().date();
    MonthWindow month;
    month.first = QDate(reference.year(), reference.month(), 1);
    month.next = month.first.addMonths(1);
    month.start = month.first.startOfDay(Qt::LocalTime);
    month.end = month.next.startOfDay(Qt::LocalTime);
    month.startMsecs = month.start.toMSecsSinceEpoch();
    month.endMsecs = month.end.toMSecsSinceEpoch();
    for (const EventEntity &event : next) {
        if (everyAttendeeDeclined(event))
            continue;
        QString key = eventKey(event);
        const EventEntity *chosen = &event;
        if (const auto found = shown.constFind(key); found != shown.cend()) {
            const EventEntity &copy = current.at(*found);
            if (eventSequence(copy) > eventSequence(event))
                chosen = &copy;
        }
        const std::optional<QString> id = eventId(*chosen);
        if (!id || id->isEmpty() || !accountOf(*chosen) || seen.contains(key))
            continue;
        seen.insert(key);
        const bool inMonth = endsInMonth(*chosen, month);
        kept.push_back({chosen, std::move(key), inMonth});
    }
    // Keys are distinct here, so the group and the key order the list totally.
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        if (a.inMonth != b.inMonth)
            return a.inMonth;
        return a.key < b.key;
    });
    QList<EventEntity> list;
    list.reserve(qsizetype(kept.size()));
    for (const Kept &entry : kept)
        list.append(*entry.event);
    return list;
}

bool isSeriesMaster(const EventEntity &candidate, const EventEntity &event)
{
    const std::optional<QString> series = eventSeriesId(event);
    return series && eventId(candidate) == series;
}

QList<EventEntity> eventsAfterOptimisticDelete(const QList<EventEntity> &current, const EventEntity &event)
{
    const QString key = eventKey(event);
    const std::optional<QString> id = eventId(event);
    QList<EventEntity> next;
    for (const EventEntity &shown : current) {
        if (eventKey(shown) == key || (id && eventSeriesId(shown) == id))
            continue;
        next.append(shown);
    }
    next.append(cancelledEventCopy(event));
    return firstOfEachEventKey(next);
}

QList<EventEntity> eventsAfterOptimisticUpdate(const QList<EventEntity> &current, const EventEntity &updated,
                                               const std::optional<EventEntity> &old)
{
    const EventEntity &replaced = old ? *old : updated;
    const QString key = eventKey(replaced);
    const std::optional<QString> id = eventId(replaced);
    QList<EventEntity> next;
    for (const EventEntity &shown : current) {
        if (eventKey(shown) == key)
            continue;
        // A replaced series takes its stored exceptions with it.
        if (id && !id->isEmpty() && eventSeriesId(shown) == id)
            continue;
        next.append(shown);
    }
    next.append(updated);
    return firstOfEachEventKey(next);
}

} // namespace quorin
