#pragma once

// The calendar screens and the task popups open event and task editing that lives in
// other features: the program fills their hooks here, once per container.

class QDateTime;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// Fills the calendar's editing hooks with the event popup, the event editor and the task
// popups, and the task popups' event side with the event popup and editor.
void handEditingToCalendarAndTasks(state::ProviderContainer &container);

// The calendar hands an all-day range up to the day after its last day (a double click
// gives the one day itself); the task popups count an all-day item to its last day, the
// event popup and editor to the day after it. Timed ends pass unchanged.
QDateTime taskSideEndOfRange(const QDateTime &start, const QDateTime &end, bool isAllDay);
QDateTime eventSideEndOfDraft(const QDateTime &start, const QDateTime &end, bool isAllDay);

} // namespace quorin::shell
