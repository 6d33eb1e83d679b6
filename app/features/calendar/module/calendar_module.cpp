#include "app/features/calendar/module/calendar_module.h"

#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/application/calendar_subscriptions.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"

namespace quorin {

namespace {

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
    addCalendarListSteps(module);
    return module;
}

} // namespace quorin
