#pragma once

#include "app/core/startup/app_module.h"

namespace quorin {

// Calendars: the repository over the Google and Graph calendar data sources in every
// container, reaching the connected accounts through the container's account access.
startup::AppModule calendarModule();

} // namespace quorin
