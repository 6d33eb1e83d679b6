#pragma once

// The connected calendar accounts as the settings show and change them: connecting one
// (a reconnection moves it to the end with its new tokens) and removing one. The list
// follows the device's preference record, which the accounts feature keeps; that feature
// also runs the sign-in of a new account and stores a changed list.

#include "app/core/integrations/account_access.h"
#include "app/core/result.h"
#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorin {

// One connected calendar account: who it is, and its stored record (tokens included),
// which only the accounts feature reads.
struct CalendarIntegrationAccount {
    QString email;
    IntegrationService type = IntegrationService::google;
    QJsonObject record;
    bool operator==(const CalendarIntegrationAccount &) const = default;
};

// Two entries are the same account when their address and their provider are.
bool isSameIntegrationAccount(const CalendarIntegrationAccount &a, const CalendarIntegrationAccount &b);

// The calendar list of the device's preference record (none while it is not loaded), and
// how the accounts feature stores a new list and signs a new account in. Each is set by
// the program's composition.
class CalendarAccountsController : public state::Notifier<std::optional<QList<CalendarIntegrationAccount>>> {
public:
    using Store = std::function<QCoro::Task<>(QList<CalendarIntegrationAccount>)>;
    // The sign-in for the calendar: the new account, none when the user cancelled.
    using Connect = std::function<QCoro::Task<std::optional<CalendarIntegrationAccount>>(IntegrationService)>;

    std::optional<QList<CalendarIntegrationAccount>> build() override { return std::nullopt; }
    void setAccounts(std::optional<QList<CalendarIntegrationAccount>> accounts) { setState(std::move(accounts)); }
    void setStore(Store store) { m_store = std::move(store); }
    void setConnect(Connect connect) { m_connect = std::move(connect); }

    // Each throws StateError while nothing is set to do it, and what the step throws.
    QCoro::Task<> store(QList<CalendarIntegrationAccount> accounts);
    QCoro::Task<std::optional<CalendarIntegrationAccount>> connect(IntegrationService type);

private:
    Store m_store;
    Connect m_connect;
};
// "calendarAccountsProvider"
extern const state::NotifierProvider<CalendarAccountsController> calendarAccountsProvider;

class CalendarIntegrationListController
    : public state::Notifier<state::AsyncValue<QList<CalendarIntegrationAccount>>> {
public:
    state::AsyncValue<QList<CalendarIntegrationAccount>> build() override;

    // Signs an account of `type` in for the calendar and stores it at the end of the
    // list, in place of any entry of the same account. False when the sign-in failed or
    // was cancelled (nothing changes); a failure when the list could not be stored (it is
    // then not shown).
    QCoro::Task<Result<bool>> connectCalendarAccount(IntegrationService type);
    // Every entry of that account leaves the stored list. No service is called: its
    // tokens and change notices stay until they lapse.
    QCoro::Task<UnitResult> removeCalendarAccount(CalendarIntegrationAccount account);

private:
    QList<CalendarIntegrationAccount> stored() const;
    QCoro::Task<UnitResult> storeAndShow(QList<CalendarIntegrationAccount> accounts);
};
// "calendarIntegrationListControllerProvider"
extern const state::NotifierProvider<CalendarIntegrationListController> calendarIntegrationListControllerProvider;

} // namespace quorin
