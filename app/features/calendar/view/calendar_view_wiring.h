#pragma once

// Hands the calendar screen's and the pane's views what they draw and do besides the
// settings: event and task tiles, month cells and "+N" labels, and the handlers of taps,
// drag-to-create, drops and resizes, the day preview card and the pane's quick create.

namespace quorin::calendar_view {

class CalendarPane;
class CalendarScreen;

void wireCalendarScreen(CalendarScreen &screen);
void wireCalendarPane(CalendarPane &pane);

} // namespace quorin::calendar_view
