#pragma once

#include "app/core/state/provider.h"

#include <QUrl>

#include <memory>

namespace quorin {

class CalendarRepository;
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
// "calendarRepositoryProvider": both data sources behind one repository.
extern const state::Provider<std::shared_ptr<CalendarRepository>> calendarRepositoryProvider;

} // namespace quorin
