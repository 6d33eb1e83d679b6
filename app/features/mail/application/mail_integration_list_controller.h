#pragma once

#include "app/core/integrations/account_access.h"
#include "app/core/state/async_value.h"
#include "app/core/state/provider.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// One connected mail account as the device keeps it: who it is, and its stored record
// (tokens included), which only the accounts feature reads.
struct MailIntegrationAccount {
    QString email;
    IntegrationService type = IntegrationService::google;
    QJsonObject record;
    bool operator==(const MailIntegrationAccount &) const = default;
};

// Two entries are the same account when their address and their provider are.
bool isSameIntegrationAccount(const MailIntegrationAccount &a, const MailIntegrationAccount &b);

// The mail list of the device's preference record: none while the record is not
// loaded. The accounts feature publishes every change of it here and sets how a new
// list is stored.
class MailAccountsController : public state::Notifier<std::optional<QList<MailIntegrationAccount>>> {
public:
    using Store = std::function<QCoro::Task<>(QList<MailIntegrationAccount>)>;

    std::optional<QList<MailIntegrationAccount>> build() override { return std::nullopt; }
    void setAccounts(std::optional<QList<MailIntegrationAccount>> accounts) { setState(std::move(accounts)); }
    void setStore(Store store) { m_store = std::move(store); }
    // Stores the list in the preference record; completes once stored. Throws StateError
    // when nothing stores it.
    QCoro::Task<> store(QList<MailIntegrationAccount> accounts);

private:
    Store m_store;
};
// "mailAccountsProvider"
extern const state::NotifierProvider<MailAccountsController> mailAccountsProvider;

// Calls `changed` whenever the connected mail accounts (who they are, not their stored
// tokens) differ from what they were, for as long as the build of `ref` lasts: the
// accounts arriving with the preference record, an account added or removed.
void onMailAccountsChanged(state::Ref &ref, std::function<void()> changed);

// The connected mail accounts the settings show and change, in the user's order. It
// follows the preference record; every change is stored first and then shown.
class MailIntegrationListController : public state::Notifier<state::AsyncValue<QList<MailIntegrationAccount>>> {
public:
    state::AsyncValue<QList<MailIntegrationAccount>> build() override;

    // Every entry of that account leaves the list; the stored list.
    QCoro::Task<QList<MailIntegrationAccount>> removeMailAccount(MailIntegrationAccount account);
    // The account a connection produced goes to the end, in place of any entry of the
    // same account (a reconnection brings new tokens); the stored list.
    QCoro::Task<QList<MailIntegrationAccount>> addConnectedMailAccount(MailIntegrationAccount account);
    // The signatures the providers keep (Gmail's first); empty when they cannot be had.
    QCoro::Task<QStringList> fetchMailSignatures();

private:
    QList<MailIntegrationAccount> stored() const;
    QCoro::Task<QList<MailIntegrationAccount>> storeAndShow(QList<MailIntegrationAccount> accounts);
};
// "mailIntegrationListControllerProvider"
extern const state::NotifierProvider<MailIntegrationListController> mailIntegrationListControllerProvider;

} // namespace quorin
