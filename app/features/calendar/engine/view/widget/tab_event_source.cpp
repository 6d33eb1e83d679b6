#include "app/features/calendar/engine/view/widget/tab_event_source.h"

#include "app/features/calendar/application/calendar_event_list_controller.h"

namespace quorin::calendar_engine {

TabEventSource::TabEventSource(state::ProviderContainer &container, TabType tab)
{
    m_subscription = container.listen(
        calendarEventListControllerProvider(tab), [this](const EventListState *, const EventListState &next) {
            // A load in progress keeps the list it had; the same list again changes nothing.
            const EventList *events = next.valueOrNull();
            if (events && !events->isSharedWith(this->events()))
                setEvents(*events);
        },
        true);
}

} // namespace quorin::calendar_engine
