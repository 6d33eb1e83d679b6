#include "app/features/calendar/data/event_list_steps.h"

#include "app/features/calendar/data/event_copies.h"

#include <QHash>
#include <QSet>

#include <algorithm>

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

QList<EventEntity> firstOfEachKey(const QList<EventEntity> &events)
{
    QList<EventEntity> kept;
    QSet<QString> seen;
    for (const EventEntity &event : events) {
        const QString key = eventKey(event);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(event);
    }
    return kept;
}

QHash<QString, const EventEntity *> byKey(const QList<EventEntity> &events)
{
    QHash<QString, const EventEntity *> found;
    for (const EventEntity &event : events)
        found.insert(eventKey(event), &event);
    return found;
}

} // namespace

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
    const QHash<QString, const EventEntity *> shown = byKey(current);
    QList<EventEntity> merged;
    for (const EventEntity &event : next) {
        if (everyAttendeeDeclined(event))
            continue;
        const EventEntity *kept = shown.value(eventKey(event));
        const EventEntity &chosen = kept && eventSequence(*kept) > eventSequence(event) ? *kept : event;
        const std::optional<QString> id = eventId(chosen);
        if (!id || id->isEmpty() || !accountConnected(chosen, calendarAccounts))
            continue;
        merged.append(chosen);
    }
    merged = firstOfEachKey(merged);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const EventEntity &a, const EventEntity &b) { return eventKey(a) < eventKey(b); });
    const QDate reference = referenceDate.toLocalTime().date();
    const QDateTime monthStart = QDate(reference.year(), reference.month(), 1).startOfDay(Qt::LocalTime);
    const QDateTime monthEnd = QDate(reference.year(), reference.month(), 1).addMonths(1).startOfDay(Qt::LocalTime);
    const auto endsInMonth = [&](const EventEntity &event) {
        const QDateTime end = eventEndAt(event);
        return end > monthStart && end < monthEnd;
    };
    std::stable_partition(merged.begin(), merged.end(), endsInMonth);
    return merged;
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
    return firstOfEachKey(next);
}

QList<EventEntity> eventsAfterOptimisticUpdate(const QList<EventEntity> &current, const EventEntity &updated,
                                               const std::optional<EventEntity> &old)
{
    const EventEntity &replaced = old ? *old : updated;
    const QString key = eventKey(replaced);
    const std::optional<QString> id = eventId(replaced);
    QList<EventEntity> next;
    for (const EventEntity &shown : current) {
        if (eventKey(shown) == key || (id && eventSeriesId(shown) == id))
            continue;
        next.append(shown);
    }
    next.append(updated);
    return firstOfEachKey(next);
}

} // namespace quorin
