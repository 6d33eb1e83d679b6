#include "app/features/mail/application/mail_integration_list_controller.h"

#include "app/core/errors.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mail_repository.h"

namespace quorin {

const state::NotifierProvider<MailAccountsController> mailAccountsProvider{QStringLiteral("mailAccountsProvider")};
const state::NotifierProvider<MailIntegrationListController> mailIntegrationListControllerProvider{
    QStringLiteral("mailIntegrationListControllerProvider")};

namespace {

// Who the accounts are, in no particular order; none while the record is not loaded.
std::optional<QStringList> accountKeysOf(const std::optional<QList<MailIntegrationAccount>> &accounts)
{
    if (!accounts)
        return std::nullopt;
    QStringList keys;
    for (const MailIntegrationAccount &account : *accounts)
        keys << QString::number(static_cast<int>(account.type)) + QLatin1Char(':') + account.email;
    keys.sort();
    return keys;
}

} // namespace

void onMailAccountsChanged(state::Ref &ref, std::function<void()> changed)
{
    ref.listen(mailAccountsProvider,
               [changed = std::move(changed)](const std::optional<QList<MailIntegrationAccount>> *previous,
                                              const std::optional<QList<MailIntegrationAccount>> &next) {
                   if (accountKeysOf(previous ? *previous : std::nullopt) != accountKeysOf(next))
                       changed();
               });
}

bool isSameIntegrationAccount(const MailIntegrationAccount &a, const MailIntegrationAccount &b)
{
    return a.email == b.email && a.type == b.type;
}

QCoro::Task<> MailAccountsController::store(QList<MailIntegrationAccount> accounts)
{
    if (!m_store)
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    const Store store = m_store;
    auto storing = store(std::move(accounts));
    co_await storing;
}

state::AsyncValue<QList<MailIntegrationAccount>> MailIntegrationListController::build()
{
    ref().watch(mailRepositoryProvider);
    const std::optional<QList<MailIntegrationAccount>> accounts = ref().watch(mailAccountsProvider);
    return state::AsyncValue<QList<MailIntegrationAccount>>::data(accounts.value_or(QList<MailIntegrationAccount>()));
}

QList<MailIntegrationAccount> MailIntegrationListController::stored() const
{
    return ref().read(mailAccountsProvider).value_or(QList<MailIntegrationAccount>());
}

QCoro::Task<QList<MailIntegrationAccount>> MailIntegrationListController::storeAndShow(QList<MailIntegrationAccount> accounts)
{
    auto self = std::static_pointer_cast<MailIntegrationListController>(shared_from_this());
    const std::shared_ptr<MailAccountsController> store = ref().container().notifier(mailAccountsProvider);
    auto storing = store->store(accounts);
    co_await storing;
    if (self->mounted())
        self->setState(state::AsyncValue<QList<MailIntegrationAccount>>::data(accounts));
    co_return accounts;
}

QCoro::Task<QList<MailIntegrationAccount>> MailIntegrationListController::removeMailAccount(MailIntegrationAccount account)
{
    QList<MailIntegrationAccount> accounts = stored();
    accounts.removeIf([&account](const MailIntegrationAccount &entry) { return isSameIntegrationAccount(entry, account); });
    return storeAndShow(std::move(accounts));
}

QCoro::Task<QList<MailIntegrationAccount>> MailIntegrationListController::addConnectedMailAccount(MailIntegrationAccount account)
{
    QList<MailIntegrationAccount> accounts = stored();
    accounts.removeIf([&account](const MailIntegrationAccount &entry) { return isSameIntegrationAccount(entry, account); });
    accounts << account;
    return storeAndShow(std::move(accounts));
}

QCoro::Task<QStringList> MailIntegrationListController::fetchMailSignatures()
{
    const std::shared_ptr<MailRepository> repository = ref().read(mailRepositoryProvider);
    auto fetching = repository->fetchSignatures();
    const Result<QStringList> signatures = co_await fetching;
    co_return signatures.isValue() ? signatures.value() : QStringList();
}

} // namespace quorin
