#pragma once

// The settings window's reach into the calendar feature: the calendars of the connected
// accounts, and connecting and removing calendar accounts with the reloads that follow.

#include "app/core/state/provider.h"

namespace quorin {

state::ProviderSubscription fillPreferenceHooksOfCalendar(state::ProviderContainer &container);

} // namespace quorin
