/*
 * Puts the calendar data sources behind one interface and turns what they throw into a left
 * Result, so callers receive failures as values. Reads of calendars and events go either to the
 * local cache source or to all remote sources, whose answers are merged. Operations on single
 * events go to the one source that matches the provider. A successful insert, update or delete is
 * followed by a change notice, whose own failure does not alter the result. Nothing here writes to
 * the cache.
 */
#include "app/features/calendar/data/calendar_repository.h"

#include "app/core/left_from_error.h"
#include "app/features/calendar/data/event_copies.h"

#include <QDebug>

#include <exception>

namespace quorin {

// Never gives drift, so the local cache cannot be reached through datasourceOf.
DatasourceType datasourceTypeOf(CalendarEntityType type)
{
    return type == CalendarEntityType::microsoft ? DatasourceType::microsoft : DatasourceType::google;
}

DatasourceType datasourceTypeOf(IntegrationService service)
{
    return service == IntegrationService::microsoft ? DatasourceType::microsoft : DatasourceType::google;
}

// A null account access and an empty notice are both accepted: fetchEvents then sees no connected
// accounts, and notify does nothing.
CalendarRepository::CalendarRepository(Datasources datasources, std::shared_ptr<AccountAccess> accounts,
                                       ChangeNotice changeNotice)
    : m_datasources(std::move(datasources)), m_accounts(std::move(accounts)), m_changeNotice(std::move(changeNotice))
{
}

// A missing entry and a null pointer both throw. The operations call this inside their try blocks,
// so the exception reaches their callers as a left Result.
std::shared_ptr<CalendarDatasource> CalendarRepository::datasourceOf(CalendarEntityType type) const
{
    const auto found = m_datasources.find(datasourceTypeOf(type));
    if (found == m_datasources.end() || !found->second)
        throw StateError(QStringLiteral("No calendar data source for ") + toString(datasourceTypeOf(type)));
    return found->second;
}

// Unlike datasourceOf, this skips a missing or null source without an error. The order of
// remoteDatasourceTypes() is also the order in which the answers are awaited, and so decides which
// failure counts as the first.
std::vector<std::pair<DatasourceType, std::shared_ptr<CalendarDatasource>>> CalendarRepository::remotes() const
{
    std::vector<std::pair<DatasourceType, std::shared_ptr<CalendarDatasource>>> found;
    for (DatasourceType type : remoteDatasourceTypes()) {
        const auto entry = m_datasources.find(type);
        if (entry != m_datasources.end() && entry->second)
            found.emplace_back(type, entry->second);
    }
    return found;
}

void CalendarRepository::notify(const QString &action, const EventEntity &event) const
{
    if (!m_changeNotice)
        return;
    // The change is already stored when this runs. An exception that escaped would reach the
    // caller's catch block and report a stored change as failed, so it is only logged.
    try {
        m_changeNotice(action, event);
    } catch (...) {
        qWarning() << "calendar change notice failed:" << describeException(std::current_exception());
    }
}

QCoro::Task<Result<CalendarsByAccount>> CalendarRepository::getCalendars(bool localOnly)
{
    try {
        if (localOnly) {
            const auto local = m_datasources.find(DatasourceType::drift);
            if (local == m_datasources.end() || !local->second)
                throw StateError(QStringLiteral("No local calendar cache"));
            auto reading = local->second->getCalendars();
            CalendarsByAccount cached = co_await reading;
            co_return cached;
        }
        // All listings are started before the first is awaited. A QCoro task runs at once up to
        // its first suspension, so the sources work side by side instead of one after the other.
        std::vector<QCoro::Task<CalendarsByAccount>> running;
        for (const auto &[type, source] : remotes())
            running.push_back(source->getCalendars());
        CalendarsByAccount merged;
        std::exception_ptr firstError;
        // The loop goes on after a failure, so that every started task has finished before this
        // method returns. Only the first exception is kept.
        for (auto &task : running) {
            try {
                const CalendarsByAccount part = co_await task;
                for (auto it = part.cbegin(); it != part.cend(); ++it)
                    merged.insert(it.key(), it.value());
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
        // One failed source fails the whole read. A partial map would look as if the other
        // provider's accounts had no calendars.
        if (firstError)
            std::rethrow_exception(firstError);
        co_return merged;
    } catch (...) {
        // leftFromError takes no argument, so it has to be called inside the catch block, while
        // the exception is still the current one.
        co_return leftFromError<CalendarsByAccount>();
    }
}

QCoro::Task<Result<CalendarEventFetchResult>> CalendarRepository::fetchEvents(QList<CalendarEntity> calendars,
                                                                             QDateTime rangeEnd, QDateTime rangeStart,
                                                                             bool localOnly)
{
    try {
        if (localOnly) {
            const auto local = m_datasources.find(DatasourceType::drift);
            if (local == m_datasources.end() || !local->second)
                throw StateError(QStringLiteral("No local calendar cache"));
            auto reading = local->second->fetchEvents(calendars, rangeEnd, rangeStart);
            CalendarEventFetchResult cached = co_await reading;
            co_return cached;
        }
        // Without account access the list is empty and no calendar matches. Each remote source is
        // then still called, with an empty calendar list.
        const QList<IntegrationAccount> accounts = m_accounts ? m_accounts->accounts(IntegrationUse::calendar) : QList<IntegrationAccount>();
        std::vector<QCoro::Task<CalendarEventFetchResult>> running;
        for (const auto &[type, source] : remotes()) {
            // A calendar goes to a data source only while an account of that provider with
            // the calendar's address is connected.
            QList<CalendarEntity> mine;
            for (const CalendarEntity &calendar : calendars) {
                for (const IntegrationAccount &account : accounts) {
                    if (datasourceTypeOf(account.service) == type && calendar.email == account.email) {
                        mine << calendar;
                        // Stops at the first matching account, so a calendar is passed to a source
                        // once even if two accounts match it.
                        break;
                    }
                }
            }
            running.push_back(source->fetchEvents(mine, rangeEnd, rangeStart));
        }
        CalendarEventFetchResult merged;
        std::exception_ptr firstError;
        for (auto &task : running) {
            try {
                const CalendarEventFetchResult part = co_await task;
                for (auto it = part.events.cbegin(); it != part.events.cend(); ++it)
                    merged.events.insert(it.key(), it.value());
                for (auto it = part.nextPageTokens.cbegin(); it != part.nextPageTokens.cend(); ++it)
                    merged.nextPageTokens.insert(it.key(), it.value());
                // A calendar that failed part-way does not fail the read. Its id travels in a
                // successful result, and callers need it to tell "no events" from "not listed".
                merged.failedCalendarIds.unite(part.failedCalendarIds);
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
        if (firstError)
            std::rethrow_exception(firstError);
        co_return merged;
    } catch (...) {
        co_return leftFromError<CalendarEventFetchResult>();
    }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::repositoryInsertEvent(EventEntity event)
{
    try {
        // The shared pointer returned by datasourceOf is gone after this statement; m_datasources
        // keeps the source alive while the task runs.
        auto inserting = datasourceOf(event.calendarType)->insertEvent(event);
        std::optional<EventEntity> stored = co_await inserting;
        // Sent only after the await, so an insert that threw gives no notice. It carries the event
        // as passed in, because the source may return none.
        notify(QStringLiteral("insert"), event);
        co_return stored;
    } catch (...) {
        co_return leftFromError<std::optional<EventEntity>>();
    }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::repositoryUpdateEvent(
    EventEntity event, std::optional<EventEntity> previous)
{
    try {
        // Only a different calendar id counts as a move. Without a previous event there is nothing
        // to compare, and the event is updated in place.
        if (previous && previous->calendar.id != event.calendar.id) {
            // A move to another calendar: the copy is stored first, and the old event is
            // deleted only once the copy exists, so a failure never loses the event.
            EventChanges changes;
            // The old event still exists while the copy is inserted, so the copy gets an id of its
            // own.
            changes.id = generateLocalId();
            const EventEntity copy = copyWith(event, changes);
            auto inserting = datasourceOf(event.calendarType)->insertEvent(copy);
            std::optional<EventEntity> inserted = co_await inserting;
            // The source is chosen by the previous event's provider, which may differ from the one
            // that took the copy. If the deletion throws, both events exist and the caller gets a
            // failure.
            auto deleting = datasourceOf(previous->calendarType)->deleteEvent(*previous);
            co_await deleting;
            // A move is announced as one "update", not as an insert and a delete.
            notify(QStringLiteral("update"), event);
            co_return inserted;
        }
        auto updating = datasourceOf(event.calendarType)->updateEvent(event, previous);
        std::optional<EventEntity> stored = co_await updating;
        notify(QStringLiteral("update"), event);
        co_return stored;
    } catch (...) {
        co_return leftFromError<std::optional<EventEntity>>();
    }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::repositoryDeleteEvent(EventEntity event)
{
    try {
        auto deleting = datasourceOf(event.calendarType)->deleteEvent(event);
        std::optional<EventEntity> deleted = co_await deleting;
        notify(QStringLiteral("delete"), event);
        co_return deleted;
    } catch (...) {
        co_return leftFromError<std::optional<EventEntity>>();
    }
}

QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::repositoryFetchInstance(EventEntity event,
                                                                                          QDateTime occurrenceStart)
{
    try {
        // An occurrence is looked up through its series, and an event without a series id stands
        // for the series itself. An occurrence with id "s1_3" and series id "s1" asks for "s1"; so
        // does an event that has only the id "s1".
        const QString seriesId = eventSeriesId(event).value_or(eventId(event).value_or(QString()));
        auto fetching = datasourceOf(event.calendarType)->fetchInstance(event.calendar, seriesId, occurrenceStart);
        std::optional<EventEntity> instance = co_await fetching;
        co_return instance;
    } catch (...) {
        co_return leftFromError<std::optional<EventEntity>>();
    }
}

// The event's provider chooses the source, not the calendar passed along. Unlike insert, update
// and delete, an answer sends no change notice.
QCoro::Task<Result<std::optional<EventEntity>>> CalendarRepository::repositoryRespondToEvent(
    EventEntity event, EventAttendeeEntity attendee, CalendarEntity calendar)
{
    try {
        auto answering = datasourceOf(event.calendarType)->respondToEvent(event, attendee, calendar);
        std::optional<EventEntity> answered = co_await answering;
        co_return answered;
    } catch (...) {
        co_return leftFromError<std::optional<EventEntity>>();
    }
}

QCoro::Task<Result<QList<EventEntity>>> CalendarRepository::repositoryFetchEventsByIds(CalendarEntity calendar,
                                                                                    QStringList ids)
{
    try {
        // There is no event to take the provider from, so the calendar's type decides. A calendar
        // without a type goes to google, the same default as in calendarsOfAccount.
        auto fetching = datasourceOf(calendar.type.value_or(CalendarEntityType::google))->fetchEventsByIds(calendar, ids);
        QList<EventEntity> events = co_await fetching;
        co_return events;
    } catch (...) {
        co_return leftFromError<QList<EventEntity>>();
    }
}

} // namespace quorin
