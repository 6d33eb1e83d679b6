#pragma once

#include "app/core/datasource_type.h"
#include "app/core/result.h"
#include "app/core/integrations/account_access.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <functional>
#include <map>
#include <memory>

namespace quorin {

// The one door between the calendar controllers and the calendar data sources: routes
// each operation to the data source of the event's or calendar's provider (or to every
// remote one at once), and turns whatever a data source throws into a Failure.
class CalendarRepository {
public:
    using Datasources = std::map<DatasourceType, std::shared_ptr<CalendarDatasource>>;
    // Told "insert", "update" or "delete" with the event handed in, after a change was
    // stored; runs detached and may not throw.
    using ChangeNotice = std::function<void(const QString &action, const EventEntity &event)>;

    CalendarRepository(Datasources datasources, std::shared_ptr<AccountAccess> accounts,
                       ChangeNotice changeNotice = {});

    const Datasources &datasources() const { return m_datasources; }

    QCoro::Task<Result<CalendarsByAccount>> getCalendars(bool localOnly = false);
    QCoro::Task<Result<CalendarEventFetchResult>> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                              QDateTime rangeStart, bool localOnly = false);
    QCoro::Task<Result<std::optional<EventEntity>>> repositoryInsertEvent(EventEntity event);
    QCoro::Task<Result<std::optional<EventEntity>>> repositoryUpdateEvent(EventEntity event,
                                                                          std::optional<EventEntity> previous);
    QCoro::Task<Result<std::optional<EventEntity>>> repositoryDeleteEvent(EventEntity event);
    QCoro::Task<Result<std::optional<EventEntity>>> repositoryFetchInstance(EventEntity event, QDateTime occurrenceStart);
    QCoro::Task<Result<std::optional<EventEntity>>> repositoryRespondToEvent(EventEntity event,
                                                                             EventAttendeeEntity attendee,
                                                                             CalendarEntity calendar);
    QCoro::Task<Result<QList<EventEntity>>> repositoryFetchEventsByIds(CalendarEntity calendar, QStringList ids);

private:
    // The data source of a provider; throws StateError when the map has none.
    std::shared_ptr<CalendarDatasource> datasourceOf(CalendarEntityType type) const;
    // The remote data sources, in the order of remoteDatasourceTypes.
    std::vector<std::pair<DatasourceType, std::shared_ptr<CalendarDatasource>>> remotes() const;
    void notify(const QString &action, const EventEntity &event) const;

    Datasources m_datasources;
    std::shared_ptr<AccountAccess> m_accounts;
    ChangeNotice m_changeNotice;
};

// google for google, microsoft for microsoft.
DatasourceType datasourceTypeOf(CalendarEntityType type);
DatasourceType datasourceTypeOf(IntegrationService service);

} // namespace quorin
