#include "app/features/calendar/view/calendar_host_wiring.h"

#include "app/core/time/time_zones.h"

namespace quorin::calendar_view {

QString displayTimeZoneOf(state::ProviderContainer &container, StoredTimeZone zone)
{
    const std::optional<CalendarLocalSettings> local = readLocalSettings(container);
    if (local && (*local).*zone && !((*local).*zone)->isEmpty())
        return *((*local).*zone);
    return systemTimeZoneName();
}

} // namespace quorin::calendar_view
