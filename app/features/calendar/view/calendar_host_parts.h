#pragma once

// Small pieces the calendar screen and the pane share.

#include <QDateTime>
#include <QDate>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::calendar_engine {
class CalendarViewController;
}
namespace quorin::state {
class ProviderContainer;
}

namespace quorin::calendar_view {

// What the toolbar operations of a host read and call: its controller, its stored view
// index, its focused date, its week view start day and its move operation.
struct HostNavigation {
    calendar_engine::CalendarViewController *controller = nullptr;
    std::function<std::optional<qint64>()> storedIndex;
    QDateTime focusedDate;
    int weekStartWeekday = 0;
    std::function<void(const QDateTime &date, std::optional<QDateTime> weekStart)> moveTo;
};

// Today at the quarter hour before now, from the week's start in the week view.
void goToTodayIn(const HostNavigation &host);
// A changed first day of the week view: the week shown starts on it at once (today's
// week while today is shown). Other views are left alone.
void followWeekStartIn(const HostNavigation &host);
// Previous (`next` false) or Next of the stored view.
void stepPeriodIn(const HostNavigation &host, bool next);
// The arrow keys; false when the controller has no first visible time or display date.
bool stepDayKeepingTimeIn(const HostNavigation &host, bool next);

// Runs `zoom` (a new hour height) and scrolls the controller's view back to the fraction
// it was centred on before, where the view reports one.
void zoomKeepingScrollCentre(calendar_engine::CalendarViewController &controller, const std::function<void()> &zoom);

// Keeps a "stop listening" until the last copy goes, then calls it.
std::shared_ptr<void> keepListening(std::function<void()> stop);

// The first day of the date's month at midnight.
QDateTime startOfMonth(const QDateTime &date);

// The next view type's first display date after a change of view: the display date (now
// without one) at its next quarter hour, aligned to the week start for the week view; a
// start day of 0 ("Today", also what an unset one shows) aligns nothing.
QDateTime displayDateForNewType(const std::optional<QDateTime> &displayDate, bool week, int weekStartWeekday);

struct CalendarLocalUpdate;
// Stores the day view as the host's view index (`index`); false, storing nothing, while
// the device's record is not loaded.
bool storeDayView(state::ProviderContainer &container, std::optional<qint64> CalendarLocalUpdate::*index);

} // namespace quorin::calendar_view
