/*
 * Wires the calendar layer together as providers. The Google and Microsoft sources are built from
 * the account access and the configured endpoints; the repository is built from those two, the
 * local cache source and a notice that posts widget refreshes. Inputs read with ref.watch are
 * dependencies, so replacing one rebuilds what stands on it. The endpoints are plain process-wide
 * state outside that mechanism: a source takes them when it is built, and a later change does not
 * reach it.
 */
#include "app/features/calendar/data/calendar_providers.h"

#include "app/features/calendar/data/calendar_cache.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/widget_refresh.h"
#include "app/core/integrations/account_access.h"
#include "app/core/start_task.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"

namespace quorin {

namespace {

// The static is created on first use, so it is ready even for a caller that runs during static
// initialisation. The getter and the setter share this one object.
CalendarEndpoints &endpointsSetting()
{
    static CalendarEndpoints endpoints;
    return endpoints;
}

} // namespace

const CalendarEndpoints &calendarEndpoints()
{
    return endpointsSetting();
}

void setCalendarEndpoints(const CalendarEndpoints &endpoints)
{
    endpointsSetting() = endpoints;
}

const state::Provider<std::shared_ptr<GoogleCalendarDatasource>> googleCalendarDatasourceProvider{
    QStringLiteral("googleCalendarDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<GoogleCalendarDatasource>(ref.watch(accountAccessProvider), calendarEndpoints().googleApi);
    }};

const state::Provider<std::shared_ptr<MicrosoftCalendarDatasource>> microsoftCalendarDatasourceProvider{
    QStringLiteral("microsoftCalendarDatasourceProvider"), [](state::Ref &ref) {
        return std::make_shared<MicrosoftCalendarDatasource>(ref.watch(accountAccessProvider),
                                                             calendarEndpoints().microsoftGraph);
    }};

const state::Provider<QPointer<backend::BackendClient>> calendarBackendClientProvider{
    QStringLiteral("calendarBackendClientProvider"), [](state::Ref &ref) -> QPointer<backend::BackendClient> { return backend::watchStartedClient(ref); }};

const state::Provider<CalendarRepository::ChangeNotice> calendarChangeNoticeProvider{
    QStringLiteral("calendarChangeNoticeProvider"), [](state::Ref &ref) -> CalendarRepository::ChangeNotice {
        // Watching the client means that a new one rebuilds the notice and, through it, the
        // repository. The captured QPointer turns null if the client is destroyed while the notice
        // is still held.
        const QPointer<backend::BackendClient> client = ref.watch(calendarBackendClientProvider);
        return [client](const QString &action, const EventEntity &event) {
            // The event is turned into JSON before the task starts, so an exception from that step
            // goes back to the repository's notify, which logs it.
            startTask(postWidgetRefresh(client, eventToJson(event), QStringLiteral("event"), action),
                      "refreshing the home-screen widgets");
        };
    }};

const state::Provider<std::shared_ptr<CalendarRepository>> calendarRepositoryProvider{
    QStringLiteral("calendarRepositoryProvider"), [](state::Ref &ref) {
        // The repository finds its sources by these keys. The drift entry is used only for reads
        // with localOnly set.
        CalendarRepository::Datasources datasources{
            {DatasourceType::google, ref.watch(googleCalendarDatasourceProvider)},
            {DatasourceType::microsoft, ref.watch(microsoftCalendarDatasourceProvider)},
            {DatasourceType::drift, ref.watch(driftCalendarDatasourceProvider)}};
        return std::make_shared<CalendarRepository>(std::move(datasources), ref.watch(accountAccessProvider),
                                                    ref.watch(calendarChangeNoticeProvider));
    }};

} // namespace quorin
