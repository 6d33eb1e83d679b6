#pragma once

namespace quorin::state {
class ProviderContainer;
}

namespace quorin {

// Hands the event editor what it reads of the auth state's user and the device
// preferences, and how it stores its recent calendars and its last creation type.
void handSessionToEventEditor(state::ProviderContainer &container);

// The calendar as a working context of the user: records one user action of kind calendar
// for the first connected calendar account (its provider and address) and returns at once;
// nothing is recorded without a calendar account.
void recordCalendarUserAction(state::ProviderContainer &container);

} // namespace quorin
