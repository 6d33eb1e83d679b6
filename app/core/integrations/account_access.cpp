#include "app/core/integrations/account_access.h"

#include "app/core/errors.h"

namespace quorin {

namespace {

class NoAccountAccess final : public AccountAccess {
public:
    QList<IntegrationAccount> accounts(IntegrationUse) const override { return {}; }
    QCoro::Task<QString> accessToken(IntegrationUse, IntegrationAccount account, QStringList, bool) override
    {
        throw StateError(QStringLiteral("No connected account ") + account.email);
        co_return QString();
    }
    QCoro::Task<> reportRequestFailure(IntegrationUse, IntegrationAccount, QString) override { co_return; }
};

} // namespace

QCoro::Task<QList<IntegrationContact>> AccountAccess::searchContacts(QString)
{
    co_return QList<IntegrationContact>();
}

std::shared_ptr<AccountAccess> noAccountAccess()
{
    static const std::shared_ptr<AccountAccess> none = std::make_shared<NoAccountAccess>();
    return none;
}

std::optional<IntegrationAccount> findIntegrationAccount(const QList<IntegrationAccount> &accounts,
                                                         IntegrationService service, const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    for (const IntegrationAccount &account : accounts) {
        if (account.service == service && account.email == *email)
            return account;
    }
    return std::nullopt;
}

QCoro::Task<QString> OperationToken::current()
{
    if (!m_loaded) {
        auto reading = m_access->accessToken(m_use, m_account, m_scopes, false);
        m_token = co_await reading;
        m_loaded = true;
    }
    QString token = m_token;
    co_return token;
}

QCoro::Task<bool> OperationToken::renewAfterRefusal()
{
    if (m_renewed)
        co_return false;
    m_renewed = true;
    auto renewing = m_access->accessToken(m_use, m_account, m_scopes, true);
    m_token = co_await renewing;
    m_loaded = true;
    co_return true;
}

std::shared_ptr<AccountAccess> AccountAccessController::build()
{
    const std::shared_ptr<AccountAccess> *current = stateOrNull();
    return current ? *current : noAccountAccess();
}

void AccountAccessController::setAccess(std::shared_ptr<AccountAccess> access)
{
    setState(access ? std::move(access) : noAccountAccess());
}

const state::NotifierProvider<AccountAccessController> accountAccessProvider{QStringLiteral("accountAccessProvider")};

} // namespace quorin

namespace quorin {

QCoro::Task<> reportAccountFailure(std::shared_ptr<AccountAccess> access, IntegrationUse use,
                                   IntegrationAccount account, std::exception_ptr error)
{
    try {
        auto reporting = access->reportRequestFailure(use, account, describeException(error));
        co_await reporting;
    } catch (...) {
    }
}

} // namespace quorin
