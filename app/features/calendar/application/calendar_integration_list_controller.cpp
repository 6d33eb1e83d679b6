/*
 * Changes the list of connected calendar accounts through functions that the accounts feature
 * sets, and shows the result as controller state. Both a connection and a removal start from the
 * watched record, edit a copy and pass it to one step, which stores the copy first and publishes
 * it after that. An account must therefore be stored before the settings show it, and a failed
 * store leaves the shown list as it was. Entries are matched by address and provider, so tokens
 * play no part in deciding what is replaced.
 */
#include "app/features/calendar/application/calendar_integration_list_controller.h"

#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/features/calendar/data/calendar_providers.h"

namespace quorin {

const state::NotifierProvider<CalendarAccountsController> calendarAccountsProvider{
    QStringLiteral("calendarAccountsProvider")};
const state::NotifierProvider<CalendarIntegrationListController> calendarIntegrationListControllerProvider{
    QStringLiteral("calendarIntegrationListControllerProvider")};

bool isSameIntegrationAccount(const CalendarIntegrationAccount &a, const CalendarIntegrationAccount &b)
{
    return a.email == b.email && a.type == b.type;
}

QCoro::Task<> CalendarAccountsController::store(QList<CalendarIntegrationAccount> accounts)
{
    // Thrown inside a coroutine, so the caller meets the error where it awaits the task.
    if (!m_store)
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    // The copy keeps the running function and its captures alive if setStore replaces the member
    // during the wait.
    const Store store = m_store;
    auto storing = store(std::move(accounts));
    co_await storing;
}

QCoro::Task<std::optional<CalendarIntegrationAccount>> CalendarAccountsController::connect(IntegrationService type)
{
    if (!m_connect)
        throw StateError(QStringLiteral("no sign-in is available for calendar accounts"));
    const Connect connect = m_connect;
    auto connecting = connect(type);
    co_return co_await connecting;
}

state::AsyncValue<QList<CalendarIntegrationAccount>> CalendarIntegrationListController::build()
{
    // The value is not used: watching it rebuilds this list whenever the repository is replaced.
    ref().watch(calendarRepositoryProvider);
    const std::optional<QList<CalendarIntegrationAccount>> accounts = ref().watch(calendarAccountsProvider);
    // A record that is not loaded shows as an empty list, not as loading or an error.
    return state::AsyncValue<QList<CalendarIntegrationAccount>>::data(
        accounts.value_or(QList<CalendarIntegrationAccount>()));
}

QList<CalendarIntegrationAccount> CalendarIntegrationListController::stored() const
{
    return ref().read(calendarAccountsProvider).value_or(QList<CalendarIntegrationAccount>());
}

QCoro::Task<UnitResult> CalendarIntegrationListController::storeAndShow(QList<CalendarIntegrationAccount> accounts)
{
    // Holds the controller through the wait, so the mounted check below is made on a live object.
    const auto self = std::static_pointer_cast<CalendarIntegrationListController>(shared_from_this());
    const std::shared_ptr<CalendarAccountsController> store = ref().container().notifier(calendarAccountsProvider);
    try {
        // Passes a copy, since the same list is published once the store has succeeded.
        auto storing = store->store(accounts);
        co_await storing;
    } catch (...) {
        co_return leftFromError<Unit>();
    }
    // After disposal the list is stored but not published, and the answer is still success.
    if (self->mounted())
        self->setState(state::AsyncValue<QList<CalendarIntegrationAccount>>::data(accounts));
    co_return Unit();
}

QCoro::Task<Result<bool>> CalendarIntegrationListController::connectCalendarAccount(IntegrationService type)
{
    const auto self = std::static_pointer_cast<CalendarIntegrationListController>(shared_from_this());
    const std::shared_ptr<CalendarAccountsController> accounts = ref().container().notifier(calendarAccountsProvider);
    std::optional<CalendarIntegrationAccount> connected;
    try {
        auto connecting = accounts->connect(type);
        connected = co_await connecting;
    } catch (...) {
        // A refused or cancelled sign-in changes nothing; it is logged as any failure.
        const Result<bool> failed = leftFromError<bool>();
        Q_UNUSED(failed);
        co_return Result<bool>(false);
    }
    if (!connected || !self->mounted())
        co_return Result<bool>(false);
    // Read after the sign-in, so account changes stored while it was open are kept.
    QList<CalendarIntegrationAccount> list = stored();
    // With A, B and C stored, reconnecting A leaves B, C and then the new A.
    list.removeIf([&](const CalendarIntegrationAccount &entry) { return isSameIntegrationAccount(entry, *connected); });
    list << *connected;
    auto storing = storeAndShow(std::move(list));
    const UnitResult stored = co_await storing;
    if (stored.isFailure())
        co_return Result<bool>(stored.failure());
    co_return Result<bool>(true);
}

QCoro::Task<UnitResult> CalendarIntegrationListController::removeCalendarAccount(CalendarIntegrationAccount account)
{
    const auto self = std::static_pointer_cast<CalendarIntegrationListController>(shared_from_this());
    QList<CalendarIntegrationAccount> list = stored();
    // Removes duplicates of the account too; an unknown account leaves the list unchanged, and it
    // is stored again.
    list.removeIf([&](const CalendarIntegrationAccount &entry) { return isSameIntegrationAccount(entry, account); });
    auto storing = storeAndShow(std::move(list));
    co_return co_await storing;
}

} // namespace quorin
