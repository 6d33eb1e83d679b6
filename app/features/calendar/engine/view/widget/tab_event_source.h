#pragma once

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

namespace quorin::calendar_engine {

// The events of one tab as a calendar view reads them: it follows the tab's event list
// controller of the container and tells its listeners to start afresh with every list the
// controller publishes. It lives no longer than the container.
class TabEventSource : public EventDataSource {
public:
    TabEventSource(state::ProviderContainer &container, TabType tab);

private:
    state::ProviderSubscription m_subscription;
};

} // namespace quorin::calendar_engine
