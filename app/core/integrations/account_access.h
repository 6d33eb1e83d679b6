#pragma once

#include "app/core/state/provider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace quorin {

// Who keeps a connected account.
enum class IntegrationService { google, microsoft };

// Which list of the local preference record an account belongs to: the same address may
// be connected for mail and for calendars with separate tokens.
enum class IntegrationUse { mail, calendar };

// One connected account as a data source sees it.
struct IntegrationAccount {
    QString email;
    IntegrationService service = IntegrationService::google;

    bool operator==(const IntegrationAccount &) const = default;
};

// A person among the contacts the connected accounts brought in.
struct IntegrationContact {
    QString email;
    QString name;
    bool operator==(const IntegrationContact &) const = default;
};

// What data sources need of the connected accounts: which there are, a bearer token for
// each, and where to report a refused request; and the contacts they brought in. The accounts, their stored tokens and the
// shared renewal belong to the accounts feature, which implements this.
class AccountAccess {
public:
    virtual ~AccountAccess() = default;

    // The connected accounts of `use`, in the order the user connected them.
    virtual QList<IntegrationAccount> accounts(IntegrationUse use) const = 0;
    // The account's current access token (renewed first when it has expired). With
    // `renew`, the service has just refused the token it was given: renew it (once for
    // every caller of the same account) and return the new one. `scopes` are those the
    // data source was authorised for. Throws when there is none.
    virtual QCoro::Task<QString> accessToken(IntegrationUse use, IntegrationAccount account, QStringList scopes,
                                             bool renew) = 0;
    // A request for the account failed with this text; the accounts feature decides
    // whether the account must be reconnected. Never throws.
    virtual QCoro::Task<> reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText) = 0;
    // The stored contacts whose address or name holds `text`, in the order found; none
    // unless the accounts feature keeps contacts. Never throws.
    virtual QCoro::Task<QList<IntegrationContact>> searchContacts(QString text);
};

// No accounts at all: what a container offers until the accounts feature hands over its
// access, and what a program without that feature has.
std::shared_ptr<AccountAccess> noAccountAccess();

// Hands a failed request's error to the accounts feature; never throws, since the
// request's own failure is what the caller must hear about.
QCoro::Task<> reportAccountFailure(std::shared_ptr<AccountAccess> access, IntegrationUse use,
                                   IntegrationAccount account, std::exception_ptr error);

// The first account of `service` whose address is `email`.
std::optional<IntegrationAccount> findIntegrationAccount(const QList<IntegrationAccount> &accounts,
                                                         IntegrationService service, const std::optional<QString> &email);

// The bearer token of one operation: read once, renewed at most once when the service
// refuses it, so a listing of many pages renews a revoked token once and goes on.
class OperationToken {
public:
    OperationToken(std::shared_ptr<AccountAccess> access, IntegrationUse use, IntegrationAccount account,
                   QStringList scopes)
        : m_access(std::move(access)), m_use(use), m_account(std::move(account)), m_scopes(std::move(scopes)) {}

    QCoro::Task<QString> current();
    // False when the token was renewed already during this operation (the service
    // refuses the new one too); otherwise renews it.
    QCoro::Task<bool> renewAfterRefusal();
    const QString &held() const { return m_token; }
    const IntegrationAccount &account() const { return m_account; }

private:
    std::shared_ptr<AccountAccess> m_access;
    IntegrationUse m_use;
    IntegrationAccount m_account;
    QStringList m_scopes;
    QString m_token;
    bool m_loaded = false;
    bool m_renewed = false;
};

// The container's account access. It starts as noAccountAccess(); the accounts feature
// sets its own in every container's warm-up, and providers that watch this are rebuilt
// with it.
class AccountAccessController : public state::Notifier<std::shared_ptr<AccountAccess>> {
public:
    std::shared_ptr<AccountAccess> build() override;
    // A null access counts as none.
    void setAccess(std::shared_ptr<AccountAccess> access);
};

// "accountAccessProvider"
extern const state::NotifierProvider<AccountAccessController> accountAccessProvider;

} // namespace quorin
