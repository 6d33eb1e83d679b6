#include "app/features/calendar/module/calendar_module.h"

#include "app/core/errors.h"
#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/application/calendar_refresh.h"
#include "app/features/calendar/application/calendar_subscriptions.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/calendar/module/preference_hooks_of_calendar.h"

#include <memory>

namespace quorin {

namespace {

// ---- Event lists ----------------------------------------------------------------

RecurringEventEditType eventScopeOf(calendar_editor::RecurringEditScope scope)
{
    switch (scope) {
    case calendar_editor::RecurringEditScope::thisOnly: return RecurringEventEditType::thisEventOnly;
    case calendar_editor::RecurringEditScope::thisAndFollowing: return RecurringEventEditType::thisAndFutureEvents;
    case calendar_editor::RecurringEditScope::all: return RecurringEventEditType::allEvents;
    }
    return RecurringEventEditType::thisEventOnly;
}

// The scope of a change to a recurring event is asked in the recurring-edit dialog; the
// dialog closes before the answer is applied, and a dialog closed without OK answers
// "cancelled".
void askEventScope(std::function<void(RecurringEventEditType)> onConfirm, std::function<void()> onCancel)
{
    calendar_editor::askRecurringEditScope(
        false,
        [onConfirm](calendar_editor::RecurringEditScope scope) {
            if (onConfirm)
                onConfirm(eventScopeOf(scope));
        },
        std::move(onCancel));
}

// What the calendar refreshes read of the calendar list: whether the container has one,
// its calendars, and its load (a failed load throws, so the refresh keeps the events).
QCoro::Task<> loadCalendarList(state::ProviderContainer &container)
{
    const std::shared_ptr<CalendarListController> list = container.notifier(calendarListControllerProvider);
    auto loading = list->loadCalendars();
    const Result<std::optional<QStringList>> loaded = co_await loading;
    if (loaded.isFailure())
        throw StateError(QStringLiteral("The calendar list did not load"));
}

void startEventLists(startup::AppStart &)
{
    setEventScopeQuestion(askEventScope);
    // The calendar list's part of the refresh hooks; the shell adds the other features'.
    CalendarRefreshHooks hooks = calendarRefreshHooks();
    hooks.calendarListExists = [](state::ProviderContainer &container) {
        return !container.isDisposed() && container.exists(calendarListControllerProvider);
    };
    hooks.calendars = [](state::ProviderContainer &container) {
        return flattenedCalendars(container.notifier(calendarListControllerProvider)->calendars());
    };
    hooks.loadCalendars = loadCalendarList;
    setCalendarRefreshHooks(std::move(hooks));
}

// The home pane and the calendar tab keep their event lists from the warm-up on, so a
// change notice of a calendar service finds them.
void keepEventLists(startup::AppModule &module)
{
    for (TabType tab : {TabType::home, TabType::calendar}) {
        module.warmUp.keptAlive.push_back([tab](state::ProviderContainer &container) {
            return container.listen(calendarEventListControllerProvider(tab), [](const auto *, const auto &) {});
        });
    }
    module.onStart.push_back(startEventLists);
    // The first step of every warm-up, so a signed-out start waits out the demonstration
    // load's pause while the session is read and the shell is built.
    module.warmUp.awaited.push_back([](state::ProviderContainer &container) -> QCoro::Task<> {
        beginSignedOutEventLoad(container);
        co_return;
    });
}

// The calendar list of every container (loaded by the refreshes of the tabs), whose every
// replaced map brings the services' change notices in line with its calendars.
void addCalendarListSteps(startup::AppModule &module)
{
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(calendarListControllerProvider,
                                [&container](const state::AsyncValue<CalendarsByAccount> *,
                                             const state::AsyncValue<CalendarsByAccount> &next) {
                                    const CalendarsByAccount *calendars = next.valueOrNull();
                                    if (!calendars || container.isDisposed())
                                        return;
                                    const CalendarListSessionReader sessions = container.read(calendarListSessionProvider);
                                    const CalendarListSession session = sessions ? sessions() : CalendarListSession();
                                    if (!session.realUser || !session.preferencesLoaded)
                                        return;
                                    const std::shared_ptr<CalendarSubscriptions> subscriptions =
                                        container.read(calendarSubscriptionsProvider);
                                    startTask(subscriptions->watchCalendars(flattenedCalendars(*calendars), session.userId),
                                              "registering the calendar change notices");
                                });
    });
}

} // namespace

startup::AppModule calendarModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("calendar");
    // Every container keeps its repository (and with it both data sources) from the
    // warm-up on, rebuilt whenever the accounts module hands over its access.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(calendarRepositoryProvider, [](const auto *, const auto &) {});
    });
    keepEventLists(module);
    addCalendarListSteps(module);
    // The settings window lists the calendars and connects and removes their accounts.
    module.warmUp.keptAlive.push_back(fillPreferenceHooksOfCalendar);
    return module;
}

} // namespace quorin
