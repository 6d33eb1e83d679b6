/*
 * Turns calendars and events into compact JSON text and back, and keeps each of the two as one
 * entry of the database's key-value cache. A write encodes the whole collection into one value; a
 * read fetches the entry by the same key and decodes it, throwing at the first malformed element
 * instead of returning a partial result. The two entries are independent, so one can be absent
 * while the other exists. The operations on single events touch no storage and return empty
 * values.
 */
#include "app/features/calendar/data/calendar_cache.h"

#include "app/core/errors.h"
#include "app/db/app_database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorin {

namespace {

// `what` is a plural noun that completes the message, as in "the cached events are not JSON: ...".
// Only the syntax is checked here; each decoder checks for itself whether the root is the object
// or the array it needs.
QJsonDocument parsed(const QString &text, const char *what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("the cached %1 are not JSON: %2").arg(QLatin1String(what), error.errorString()));
    return document;
}

QString compact(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace

QString encodeCachedCalendars(const CalendarsByAccount &calendars)
{
    QJsonObject object;
    for (auto it = calendars.cbegin(); it != calendars.cend(); ++it) {
        QJsonArray list;
        for (const CalendarEntity &calendar : it.value())
            list.append(calendarToJson(calendar));
        // An account with an empty list still gets its key with an empty array, so after decoding
        // it is an account without calendars and not a missing account.
        object.insert(it.key(), list);
    }
    return compact(QJsonDocument(object));
}

CalendarsByAccount decodeCachedCalendars(const QString &text)
{
    const QJsonDocument document = parsed(text, "calendars");
    if (!document.isObject())
        throw TypeError(QStringLiteral("the cached calendars are not an object"));
    CalendarsByAccount calendars;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray())
            throw TypeError(QStringLiteral("the cached calendars of an account are not a list"));
        QList<CalendarEntity> list;
        for (const QJsonValue &item : it.value().toArray()) {
            if (!item.isObject())
                throw TypeError(QStringLiteral("a cached calendar is not an object"));
            list.append(calendarFromJson(item.toObject()));
        }
        calendars.insert(it.key(), list);
    }
    return calendars;
}

QString encodeCachedEvents(const QList<EventEntity> &events)
{
    QJsonArray list;
    for (const EventEntity &event : events)
        list.append(eventToJson(event));
    return compact(QJsonDocument(list));
}

QList<EventEntity> decodeCachedEvents(const QString &text)
{
    const QJsonDocument document = parsed(text, "events");
    if (!document.isArray())
        throw TypeError(QStringLiteral("the cached events are not a list"));
    QList<EventEntity> events;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject())
            throw TypeError(QStringLiteral("a cached event is not an object"));
        EventEntity event = eventFromJson(item.toObject());
        // Whatever the JSON gave for this flag, an event read from the cache starts out as not
        // locally changed.
        event.isLocallyChanged = false;
        events.append(event);
    }
    return events;
}

DriftCalendarDatasource::DriftCalendarDatasource(db::AppDatabase &database) : m_database(database) {}

QCoro::Task<CalendarsByAccount> DriftCalendarDatasource::getCalendars()
{
    auto reading = m_database.readCacheEntries({QString::fromLatin1(kCalendarsCacheKey)});
    const QList<db::CacheEntry> entries = co_await reading;
    // One key was asked for, so the first entry is the one to decode. A missing entry is a normal
    // state and gives an empty map, while a malformed one throws out of the awaited task.
    if (entries.isEmpty())
        co_return CalendarsByAccount();
    co_return decodeCachedCalendars(entries.first().value);
}

// The calendar list is ignored as well as the window, so the result can hold events of calendars
// the caller did not ask for. Page tokens and failed calendar ids stay empty.
QCoro::Task<CalendarEventFetchResult> DriftCalendarDatasource::fetchEvents(QList<CalendarEntity>, QDateTime, QDateTime)
{
    auto reading = m_database.readCacheEntries({QString::fromLatin1(kCalendarEventsCacheKey)});
    const QList<db::CacheEntry> entries = co_await reading;
    CalendarEventFetchResult result;
    if (entries.isEmpty())
        co_return result;
    result.events = groupByCalendar(decodeCachedEvents(entries.first().value));
    co_return result;
}

// The map is encoded whole into one value, so it has to hold the calendars of every account, not
// just those of a changed one.
QCoro::Task<> DriftCalendarDatasource::cacheCalendars(CalendarsByAccount calendars)
{
    auto writing = m_database.writeCacheEntries(
        {db::CacheEntry{QString::fromLatin1(kCalendarsCacheKey), encodeCachedCalendars(calendars)}});
    co_await writing;
}

// The flat list carries no grouping. fetchEvents rebuilds it from the calendar id inside each
// event, so that id has to survive the JSON round trip.
QCoro::Task<> DriftCalendarDatasource::cacheEvents(QList<EventEntity> events)
{
    auto writing = m_database.writeCacheEntries(
        {db::CacheEntry{QString::fromLatin1(kCalendarEventsCacheKey), encodeCachedEvents(events)}});
    co_await writing;
}

// Gives an empty list even for ids that are in the cache; nothing is looked up.
QCoro::Task<QList<EventEntity>> DriftCalendarDatasource::fetchEventsByIds(CalendarEntity, QStringList)
{
    co_return QList<EventEntity>();
}

// An absent event here means that nothing was done, not that something failed. Events get into the
// cache through cacheEvents.
QCoro::Task<std::optional<EventEntity>> DriftCalendarDatasource::insertEvent(EventEntity)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> DriftCalendarDatasource::updateEvent(EventEntity, std::optional<EventEntity>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> DriftCalendarDatasource::deleteEvent(EventEntity)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> DriftCalendarDatasource::fetchInstance(CalendarEntity, QString, QDateTime)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventEntity>> DriftCalendarDatasource::respondToEvent(EventEntity, EventAttendeeEntity,
                                                                                CalendarEntity)
{
    co_return std::nullopt;
}

// The source keeps a reference to the database, which must therefore outlive it. No other provider
// is watched here, so none can cause a rebuild.
const state::Provider<std::shared_ptr<DriftCalendarDatasource>> driftCalendarDatasourceProvider{
    QStringLiteral("driftCalendarDatasourceProvider"),
    [](state::Ref &) { return std::make_shared<DriftCalendarDatasource>(db::appDatabase()); }};

} // namespace quorin
