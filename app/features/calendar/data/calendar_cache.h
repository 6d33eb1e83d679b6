#pragma once

// The last known calendars and events in the local key-value cache, so the calendar
// screens can show them before the services answer.

#include "app/features/calendar/data/calendar_datasource.h"
#include "app/core/state/provider.h"

#include <memory>

namespace quorin {

namespace db {
class AppDatabase;
}

inline constexpr char kCalendarsCacheKey[] = "calendars";
inline constexpr char kCalendarEventsCacheKey[] = "calendar_events";

// The local-cache calendar data source. Reads give an empty answer without an entry and
// throw FormatError or TypeError for a value that is not what was written; the provider
// operations answer nothing.
class DriftCalendarDatasource : public CalendarDatasource {
public:
    explicit DriftCalendarDatasource(db::AppDatabase &database);

    // The calendars by account e-mail ("calendars").
    QCoro::Task<CalendarsByAccount> getCalendars() override;
    // The cached events grouped by calendar id ("calendar_events"); the window is ignored.
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                      QDateTime rangeStart) override;
    QCoro::Task<> cacheCalendars(CalendarsByAccount calendars);
    // The whole list replaces the cached one.
    QCoro::Task<> cacheEvents(QList<EventEntity> events);

    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity calendar, QStringList ids) override;
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event, std::optional<EventEntity> previous) override;
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity calendar, QString seriesId,
                                                          QDateTime occurrenceStart) override;
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                           CalendarEntity calendar) override;

private:
    db::AppDatabase &m_database;
};

// The cache texts, for the data source and its tests.
QString encodeCachedCalendars(const CalendarsByAccount &calendars);
CalendarsByAccount decodeCachedCalendars(const QString &text);
QString encodeCachedEvents(const QList<EventEntity> &events);
QList<EventEntity> decodeCachedEvents(const QString &text);

// "driftCalendarDatasourceProvider": over the program's database.
extern const state::Provider<std::shared_ptr<DriftCalendarDatasource>> driftCalendarDatasourceProvider;

} // namespace quorin
