/*
 * Hands the inbox the container's calendar repository, read through its provider, for refreshing
 * linked events.
 */
#include "app/features/calendar/application/linked_inbox_events.h"

#include "app/features/calendar/data/calendar_providers.h"

namespace quorin {

std::shared_ptr<CalendarRepository> inboxLinkedEventsRepository(state::ProviderContainer &container)
{
    return container.read(calendarRepositoryProvider);
}

} // namespace quorin
