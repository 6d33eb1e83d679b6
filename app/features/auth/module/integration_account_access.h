#pragma once

#include "app/core/config/environment.h"
#include "app/core/integrations/account_access.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorin::integrations {

class IntegrationPrefs;

// The connected Google and Microsoft accounts of the local preference record, their
// tokens renewed by the integrations' shared renewal (which writes renewed tokens and
// reconnection marks back into the record).
class IntegrationAccountAccess final : public AccountAccess {
public:
    // Without `clientId` the renewal reads the application's own client id.
    explicit IntegrationAccountAccess(std::shared_ptr<IntegrationPrefs> prefs,
                                      std::optional<ClientId> clientId = std::nullopt);

    QList<IntegrationAccount> accounts(IntegrationUse use) const override;
    QCoro::Task<QString> accessToken(IntegrationUse use, IntegrationAccount account, QStringList scopes,
                                     bool renew) override;
    QCoro::Task<> reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText) override;
    QCoro::Task<QList<IntegrationContact>> searchContacts(QString text) override;

    // Where the contacts are looked up (the local preference controller's store).
    std::function<QCoro::Task<QList<IntegrationContact>>(QString text)> contactSearch;

private:
    std::shared_ptr<IntegrationPrefs> m_prefs;
    std::optional<ClientId> m_clientId;
};

// Gives `container` an IntegrationAccountAccess over its own local preference controller
// (a warm-up step of every container).
void handOverAccountAccess(state::ProviderContainer &container);

} // namespace quorin::integrations
