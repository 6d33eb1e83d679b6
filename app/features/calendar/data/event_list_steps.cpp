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

// Without making the attendee list of every event of every publication.
bool everyAttendeeDeclined(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (!event.msEvent || !event.msEvent->attendees || event.msEvent->attendees->isEmpty())
            return false;
        return std::all_of(event.msEvent->attendees->cbegin(), event.msEvent->attendees->cend(),
                           [](const OutlookAttendee &attendee) {
                               return attendee.status && attendee.status->response == QLatin1String("declined");
                           });
    }
    return event.googleEvent && event.googleEvent->everyAttendeeDeclined();
}

// The event's id as held, none when absent (as eventId reads it, without the copy).
const QString *heldEventId(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent && event.msEvent->id ? &*event.msEvent->id : nullptr;
    return event.googleEvent ? event.googleEvent->heldId() : nullptr;
}

// The key texts (eventKey's: the id or "null", "-", the calendar id, the account e-mail
// or "null") of a list's events, one after another in one buffer. Lists of many thousand
// events are matched and ordered by key at every publication, and a text made for each
// key cost more than the rest of the merge.
class EventKeys {
public:
    explicit EventKeys(const QList<EventEntity> &events)
    {
        static constexpr QStringView none = u"null";
        std::vector<std::pair<size_t, qsizetype>> spans;
        spans.reserve(size_t(events.size()));
        m_units.reserve(size_t(events.size()) * 48);
        for (const EventEntity &event : events) {
            const size_t from = m_units.size();
            const QString *id = heldEventId(event);
            append(id ? QStringView(*id) : none);
            m_units.push_back(u'-');
            append(event.calendar.id);
            append(event.calendar.email ? QStringView(*event.calendar.email) : none);
            spans.emplace_back(from, qsizetype(m_units.size() - from));
        }
        m_texts.reserve(spans.size());
        for (const auto &[from, size] : spans)
            m_texts.emplace_back(m_units.data() + from, size);
    }
    EventKeys(const EventKeys &) = delete;
    EventKeys &operator=(const EventKeys &) = delete;

    QStringView at(qsizetype index) const { return m_texts[size_t(index)]; }

private:
    void append(QStringView text) { m_units.insert(m_units.end(), text.utf16(), text.utf16() + text.size()); }

    std::vector<char16_t> m_units;
    std::vector<QStringView> m_texts;
};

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
    const EventKeys keys(events);
    QSet<QStringView> seen;
    seen.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (seen.contains(keys.at(i)))
            continue;
        seen.insert(keys.at(i));
        kept.append(events.at(i));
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
    const EventKeys shownKeys(current);
    QHash<QStringView, const EventEntity *> shown;
    shown.reserve(current.size());
    // From the end, so the first event of a key is the one kept.
    for (qsizetype i = current.size() - 1; i >= 0; --i)
        shown.insert(shownKeys.at(i), &current.at(i));
    const EventKeys nextKeys(next);
    for (qsizetype i = 0; i < next.size(); ++i) {
        const EventEntity &event = next.at(i);
        const EventEntity *match = shown.value(nextKeys.at(i));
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
    // Each key is written once per event and each account looked up once per e-mail, so a
    // list of many thousand events is published within a frame. Per key: the shown copy
    // (the last of the key, as a map keeps it) and whether an event of it is kept already.
    struct Slot {
        qsizetype shown = -1;
        bool kept = false;
    };
    const EventKeys shownKeys(current);
    const EventKeys nextKeys(next);
    QHash<QStringView, Slot> keys;
    keys.reserve(current.size() + next.size());
    for (qsizetype i = 0; i < current.size(); ++i)
        keys[shownKeys.at(i)].shown = i;
    // One look-up per account e-mail and service, not per event; an absent e-mail is
    // looked up as an empty one. The few of a list are searched in turn.
    struct Connected {
        bool microsoft;
        QStringView email;
        bool yes;
    };
    std::vector<Connected> connected;
    const auto accountOf = [&](const EventEntity &event) {
        const bool microsoft = event.calendarType == CalendarEntityType::microsoft;
        const QStringView email = event.calendar.email ? QStringView(*event.calendar.email) : QStringView(u"");
        for (const Connected &known : connected) {
            if (known.microsoft == microsoft && known.email == email)
                return known.yes;
        }
        const bool yes = accountConnected(event, calendarAccounts);
        connected.push_back({microsoft, email, yes});
        return yes;
    };

    struct Kept {
        const EventEntity *event;
        QStringView key;
        bool inMonth;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(next.size()));
    const QDate reference = referenceDate.toLocalTime().date();
    MonthWindow month;
    month.first = QDate(reference.year(), reference.month(), 1);
    month.next = month.first.addMonths(1);
    month.start = month.first.startOfDay(Qt::LocalTime);
    month.end = month.next.startOfDay(Qt::LocalTime);
    month.startMsecs = month.start.toMSecsSinceEpoch();
    month.endMsecs = month.end.toMSecsSinceEpoch();
    for (qsizetype i = 0; i < next.size(); ++i) {
        const EventEntity &event = next.at(i);
        if (everyAttendeeDeclined(event))
            continue;
        const QStringView key = nextKeys.at(i);
        Slot &slot = keys[key];
        const EventEntity *chosen = &event;
        if (slot.shown >= 0) {
            const EventEntity &copy = current.at(slot.shown);
            if (eventSequence(copy) > eventSequence(event))
                chosen = &copy;
        }
        const QString *id = heldEventId(*chosen);
        if (!id || id->isEmpty() || !accountOf(*chosen) || slot.kept)
            continue;
        slot.kept = true;
        const bool inMonth = endsInMonth(*chosen, month);
        kept.push_back({chosen, key, inMonth});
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
    const EventKeys keys(current);
    QList<EventEntity> next;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const EventEntity &shown = current.at(i);
        if (keys.at(i) == key || (id && eventSeriesId(shown) == id))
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
    const EventKeys keys(current);
    QList<EventEntity> next;
    for (qsizetype i = 0; i < current.size(); ++i) {
        const EventEntity &shown = current.at(i);
        if (keys.at(i) == key)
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
