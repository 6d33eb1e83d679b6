#pragma once

#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_repository.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace quorin {

namespace backend {
class BackendClient;
}

class GoogleCalendarDatasource;
class MicrosoftCalendarDatasource;

// Where the calendar data sources of the running program send their requests; tests
// point these at local peers before the providers are built.
struct CalendarEndpoints {
    QUrl googleApi{QStringLiteral("https://www.googleapis.com")};
    QUrl microsoftGraph{QStringLiteral("https://graph.microsoft.com/v1.0")};
};

const CalendarEndpoints &calendarEndpoints();
void setCalendarEndpoints(const CalendarEndpoints &endpoints);

// The data sources over the container's account access, rebuilt when it is replaced.
// "googleCalendarDatasourceProvider"
extern const state::Provider<std::shared_ptr<GoogleCalendarDatasource>> googleCalendarDatasourceProvider;
// "microsoftCalendarDatasourceProvider"
extern const state::Provider<std::shared_ptr<MicrosoftCalendarDatasource>> microsoftCalendarDatasourceProvider;
// "calendarBackendClientProvider": the container's started backend client; null while
// none is started.
extern const state::Provider<QPointer<backend::BackendClient>> calendarBackendClientProvider;
// "calendarChangeNoticeProvider": tells the backend's home-screen widgets of a stored
// change of an event (nothing without a signed-in client).
extern const state::Provider<CalendarRepository::ChangeNotice> calendarChangeNoticeProvider;
// "calendarRepositoryProvider": the data sources behind one repository, with that notice.
extern const state::Provider<std::shared_ptr<CalendarRepository>> calendarRepositoryProvider;

} // namespace quorin
