#include "app/features/calendar/view/calendar_host_parts.h"

#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/view/calendar_navigation.h"
#include "app/features/calendar/view/calendar_type.h"
#include "app/features/calendar/view/calendar_view_prefs.h"

#include <algorithm>

namespace quorin::calendar_view {

std::shared_ptr<void> keepListening(std::function<void()> stop)
{
    return std::shared_ptr<void>(nullptr, [stop = std::move(stop)](void *) {
        if (stop)
            stop();
    });
}

bool storeDayView(state::ProviderContainer &container, std::optional<qint64> CalendarLocalUpdate::*index)
{
    if (!readLocalSettings(container))
        return false;
    CalendarLocalUpdate update;
    update.*index = calendarTypeIndex(CalendarType::day);
    storeLocalSettings(container, update);
    return true;
}

QDateTime startOfMonth(const QDateTime &date) { return monthStartShifted(date, 0); }

QDateTime displayDateForNewType(const std::optional<QDateTime> &displayDate, bool week, int weekStartWeekday)
{
    QDateTime date = nextQuarterHour(displayDate.value_or(QDateTime::currentDateTime()));
    if (week && weekStartWeekday != 0)
        date = weekStartAlignment(date, weekStartWeekday);
    return date;
}

void goToTodayIn(const HostNavigation &host)
{
    const QDateTime now = floorToQuarterHour(QDateTime::currentDateTime());
    if (host.controller->view() == calendar_engine::CalendarView::week && host.weekStartWeekday != 0)
        host.moveTo(now, weekStartAlignment(now, host.weekStartWeekday));
    else
        host.moveTo(now, std::nullopt);
}

void followWeekStartIn(const HostNavigation &host)
{
    if (host.controller->view() != calendar_engine::CalendarView::week)
        return;
    // The week shown starts again on the new first day: today's week while today is shown
    // (from today itself for "Today"), else the week of the first day shown.
    const QDateTime now = floorToQuarterHour(QDateTime::currentDateTime());
    const QList<QDateTime> shown = host.controller->getVisibleDates ? host.controller->getVisibleDates() : QList<QDateTime>();
    const bool showsToday = std::any_of(shown.begin(), shown.end(), [&now](const QDateTime &day) { return day.date() == now.date(); });
    const std::optional<QDateTime> first = host.controller->displayDate();
    if (showsToday || !first) {
        goToTodayIn(host);
        return;
    }
    host.moveTo(*first, host.weekStartWeekday != 0 ? std::optional(weekStartAlignment(*first, host.weekStartWeekday)) : std::nullopt);
}

void stepPeriodIn(const HostNavigation &host, bool next)
{
    const CalendarType type = calendarTypeAt(host.storedIndex ? host.storedIndex() : std::nullopt);
    if (const std::optional<QDateTime> target = periodTarget(type, next, host.controller->displayDate(), host.focusedDate))
        host.moveTo(*target, std::nullopt);
}

bool stepDayKeepingTimeIn(const HostNavigation &host, bool next)
{
    if (!host.controller->getFirstVisibleDateTime)
        return false;
    const std::optional<QDateTime> target =
        dayKeepingTimeTarget(next, host.controller->displayDate(), host.controller->getFirstVisibleDateTime());
    if (!target)
        return false;
    host.moveTo(*target, std::nullopt);
    return true;
}

void zoomKeepingScrollCentre(calendar_engine::CalendarViewController &controller, const std::function<void()> &zoom)
{
    std::optional<double> centre;
    if (controller.getCenterScrollFraction)
        centre = controller.getCenterScrollFraction();
    zoom();
    if (centre && controller.scrollToFraction)
        controller.scrollToFraction(*centre);
}

} // namespace quorin::calendar_view
