#include "app/features/calendar/module/preference_hooks_of_calendar.h"

#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_integration_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/preferences/application/preference_hooks.h"

#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcCalendarSettings, "quorin.calendar.settings")

QList<CalendarEntity> flattened(const CalendarsByAccount &calendars)
{
    QList<CalendarEntity> all;
    for (const QList<CalendarEntity> &list : calendars)
        all += list;
    return all;
}

// The calendars again, then the home and calendar tabs' events with them.
QCoro::Task<> refreshCalendars(state::ProviderContainer *providers)
{
    if (providers->isDisposed())
        co_return;
    const std::shared_ptr<CalendarListController> list = providers->notifier(calendarListControllerProvider);
    auto loading = list->loadCalendars();
    const auto loaded = co_await loading;
    if (loaded.isFailure())
        qCInfo(lcCalendarSettings) << "the calendars did not reload after an account change";
    if (providers->isDisposed())
        co_return;
    const QList<CalendarEntity> calendars = flattened(list->calendars());
    for (TabType tab : {TabType::calendar, TabType::home}) {
        if (providers->isDisposed())
            co_return;
        auto reloading = providers->notifier(calendarEventListControllerProvider(tab))->reloadCalendarEvents(calendars, false);
        co_await reloading;
    }
}

QCoro::Task<bool> connectCalendar(state::ProviderContainer *providers, QString provider)
{
    if (providers->isDisposed())
        co_return false;
    const IntegrationService service = provider == u"microsoft" ? IntegrationService::microsoft : IntegrationService::google;
    auto connecting = providers->notifier(calendarIntegrationListControllerProvider)->connectCalendarAccount(service);
    const Result<bool> connected = co_await connecting;
    if (connected.isFailure() || !connected.value())
        co_return false;
    auto refreshing = refreshCalendars(providers);
    co_await refreshing;
    co_return true;
}

QCoro::Task<std::optional<QString>> disconnectCalendar(state::ProviderContainer *providers, preferences::SettingsAccount account)
{
    if (providers->isDisposed())
        co_return std::nullopt;
    const std::shared_ptr<CalendarIntegrationListController> controller = providers->notifier(calendarIntegrationListControllerProvider);
    std::optional<CalendarIntegrationAccount> stored;
    if (const QList<CalendarIntegrationAccount> *accounts = controller->state().valueOrNull()) {
        for (const CalendarIntegrationAccount &candidate : *accounts) {
            const bool sameType = (candidate.type == IntegrationService::microsoft) == (account.type == u"microsoft");
            if (candidate.email == account.email && sameType)
                stored = candidate;
        }
    }
    if (!stored)
        co_return std::nullopt;
    auto removing = controller->removeCalendarAccount(*stored);
    const UnitResult removed = co_await removing;
    if (removed.isFailure())
        co_return QStringLiteral("The account could not be removed. Please try again.");
    auto refreshing = refreshCalendars(providers);
    co_await refreshing;
    co_return std::nullopt;
}

} // namespace

state::ProviderSubscription fillPreferenceHooksOfCalendar(state::ProviderContainer &container)
{
    const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
    state::ProviderContainer *providers = &container;
    hooks->calendars = [providers] {
        QList<preferences::SettingsCalendar> calendars;
        if (providers->isDisposed())
            return calendars;
        const auto state = providers->read(calendarListControllerProvider);
        const CalendarsByAccount *byAccount = state.valueOrNull();
        if (!byAccount)
            return calendars;
        for (auto it = byAccount->constBegin(); it != byAccount->constEnd(); ++it) {
            for (const CalendarEntity &calendar : it.value()) {
                const QString email = calendar.email.value_or(it.key());
                calendars.append({calendar.id, email, calendar.id + email, calendar.name, calendar.backgroundColor,
                                  calendar.modifiable.value_or(true)});
            }
        }
        return calendars;
    };
    preferences::PreferenceHooks::AccountActions actions;
    actions.connect = [providers](QString provider) { return connectCalendar(providers, std::move(provider)); };
    actions.disconnect = [providers](preferences::SettingsAccount account) { return disconnectCalendar(providers, std::move(account)); };
    hooks->accountActions.insert(QStringLiteral("calendar"), actions);
    return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
}

} // namespace quorin
