/*
 * Brings tabs up to date by calling the stored hooks and asking existing event list controllers to
 * reload. refreshCurrentTab serves the tab on show, refreshOtherTabs goes through tasks,
 * calendars, mail and messages with a pause before each and leaves out the kind the current tab
 * shows, and a change broadcast reloads events alone. Event reloads are started and left running,
 * but the calendar list load is awaited because the events are requested for the calendars it
 * yields. The container is held by reference, so its lifetime token is checked after a suspension
 * before it is used again.
 */
#include "app/features/calendar/application/calendar_refresh.h"

#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace quorin {

namespace {

CalendarRefreshHooks &programHooks()
{
    // Built on first use, so setting the hooks does not depend on the initialisation order of
    // other statics.
    static CalendarRefreshHooks hooks;
    return hooks;
}

QList<CalendarEntity> currentCalendars(state::ProviderContainer &container)
{
    // An unset existence hook counts as "exists" here; an unset calendars hook gives an empty
    // list.
    const CalendarRefreshHooks &hooks = calendarRefreshHooks();
    if (!hooks.calendars || (hooks.calendarListExists && !hooks.calendarListExists(container)))
        return {};
    return hooks.calendars(container);
}

void reloadEventsOf(state::ProviderContainer &container, TabType tab, const QList<CalendarEntity> &calendars,
                    bool showLoading)
{
    // Looks the controller up without creating it, so a tab that was not opened yet is skipped.
    const std::shared_ptr<CalendarEventListController> controller =
        container.notifierIfExists(calendarEventListControllerProvider(tab));
    if (controller)
        startTask(controller->reloadCalendarEvents(calendars, showLoading), "reloading a tab's calendar events");
}

QCoro::Task<> pause()
{
    auto waiting = QCoro::sleepFor(std::chrono::milliseconds(kRefreshStepPauseMs));
    co_await waiting;
}

} // namespace

void setCalendarRefreshHooks(CalendarRefreshHooks hooks)
{
    programHooks() = std::move(hooks);
}

const CalendarRefreshHooks &calendarRefreshHooks()
{
    return programHooks();
}

QCoro::Task<> refreshCurrentTab(state::ProviderContainer &container, TabType current)
{
    // A copy in the coroutine's frame, so replacing the hooks while this is suspended does not
    // change a refresh already under way.
    const CalendarRefreshHooks hooks = calendarRefreshHooks();
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    switch (current) {
    case TabType::messages:
        if (hooks.loadMessagesAndReplies)
            hooks.loadMessagesAndReplies(container, TabType::messages);
        break;
    case TabType::mail:
        if (hooks.loadMailLabels)
            hooks.loadMailLabels(container);
        if (hooks.loadInitialMailList)
            hooks.loadInitialMailList(container);
        if (hooks.loadMailThread)
            hooks.loadMailThread(container, TabType::mail);
        break;
    case TabType::calendar: {
        // The existence hook has to be set for a load here, unlike in refreshOtherTabs, where an
        // unset one lets the load run.
        if (hooks.loadCalendars && hooks.calendarListExists && hooks.calendarListExists(container)) {
            auto loading = hooks.loadCalendars(container);
            co_await loading; // a failure ends the refresh: the events are not reloaded
        }
        // The load may have outlasted the container; the reference must not be used before this
        // check.
        if (!state::ProviderContainer::isLive(lifetime, container))
            co_return;
        reloadEventsOf(container, TabType::calendar, currentCalendars(container), true);
        break;
    }
    case TabType::task:
        if (hooks.reloadCalendarTasks)
            hooks.reloadCalendarTasks(container, true);
        break;
    // Nothing is loaded for these here. The home and inbox tabs get their events, threads and
    // conversations from refreshOtherTabs.
    case TabType::home:
    case TabType::inbox:
    case TabType::global:
        break;
    }
}

QCoro::Task<> refreshOtherTabs(state::ProviderContainer &container, TabType current)
{
    const CalendarRefreshHooks hooks = calendarRefreshHooks();
    // The pauses between the kinds may outlast the container.
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    // With home as the current tab all four kinds run, so the last starts after at least 4 x 100 =
    // 400 ms; with mail current there are three pauses.
    if (current != TabType::task) {
        auto waiting = pause();
        co_await waiting;
        if (!state::ProviderContainer::isLive(lifetime, container))
            co_return;
        if (hooks.reloadCalendarTasks)
            hooks.reloadCalendarTasks(container, false);
    }
    if (current != TabType::calendar) {
        auto waiting = pause();
        co_await waiting;
        if (!state::ProviderContainer::isLive(lifetime, container))
            co_return;
        // Without a load hook the events reload with the calendars at hand. With the hook set but
        // no list controller this stays false, and the home events are left alone.
        bool loaded = !hooks.loadCalendars;
        if (hooks.loadCalendars && (!hooks.calendarListExists || hooks.calendarListExists(container))) {
            try {
                auto loading = hooks.loadCalendars(container);
                co_await loading;
                loaded = true;
            } catch (...) {
                loaded = false; // the home tab's events stay as they are
            }
        }
        // Checked a second time because the load is a further suspension after the pause.
        if (loaded && state::ProviderContainer::isLive(lifetime, container))
            reloadEventsOf(container, TabType::home, currentCalendars(container), false);
    }
    if (current != TabType::mail) {
        auto waiting = pause();
        co_await waiting;
        if (!state::ProviderContainer::isLive(lifetime, container))
            co_return;
        // The labels are left out when the task tab is current; the mail list and the threads
        // still load.
        if (current != TabType::task && hooks.loadMailLabels)
            hooks.loadMailLabels(container);
        if (hooks.loadInitialMailList)
            hooks.loadInitialMailList(container);
        if (hooks.loadMailThread) {
            hooks.loadMailThread(container, TabType::home);
            hooks.loadMailThread(container, TabType::inbox);
        }
    }
    if (current != TabType::messages) {
        auto waiting = pause();
        co_await waiting;
        if (!state::ProviderContainer::isLive(lifetime, container))
            co_return;
        if (hooks.loadMessagesAndReplies) {
            hooks.loadMessagesAndReplies(container, TabType::home);
            hooks.loadMessagesAndReplies(container, TabType::inbox);
        }
    }
}

QCoro::Task<> onCalendarChangedBroadcast(state::ProviderContainer &container, QString)
{
    if (container.isDisposed())
        co_return;
    // Read once, so both tabs reload with the same list. Nothing suspends after the disposal
    // check, so one check is enough.
    const QList<CalendarEntity> calendars = currentCalendars(container);
    reloadEventsOf(container, TabType::home, calendars, false);
    reloadEventsOf(container, TabType::calendar, calendars, false);
}

} // namespace quorin
