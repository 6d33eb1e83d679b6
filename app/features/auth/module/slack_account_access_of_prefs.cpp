#include "app/features/auth/module/slack_account_access_of_prefs.h"

#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/module/local_pref_integration_prefs.h"

namespace quorin::integrations {

namespace {

QList<OAuthEntity> storedSlackAccounts(const IntegrationPrefs *prefs)
{
    QList<OAuthEntity> found;
    if (!prefs)
        return found;
    for (const OAuthEntity &stored : prefs->current().messengerOAuths.value_or(QList<OAuthEntity>())) {
        if (stored.type == OAuthType::slack)
            found.append(stored);
    }
    return found;
}

} // namespace

QList<SlackAccount> SlackAccountAccessOfPrefs::slackAccounts() const
{
    QList<SlackAccount> accounts;
    for (const OAuthEntity &stored : storedSlackAccounts(m_prefs.get()))
        accounts.append(SlackAccount{stored.email, stored.team, stored.accessToken, stored.needReAuth.value_or(false)});
    return accounts;
}

QCoro::Task<bool> SlackAccountAccessOfPrefs::handleSlackAuthError(SlackAccount account, QJsonObject answer)
{
    for (const OAuthEntity &stored : storedSlackAccounts(m_prefs.get())) {
        if (stored.email == account.email && stored.slackTeamId() == account.slackTeamId()) {
            auto handling = integrations::handleSlackAuthError(stored, answer);
            const bool marked = co_await handling;
            co_return marked;
        }
    }
    co_return false;
}

void handOverSlackAccountAccess(state::ProviderContainer &container)
{
    // Weak: the access may be held by a request that outlives the container.
    const std::weak_ptr<LocalPrefController> controller = container.notifier(localPrefControllerProvider);
    auto prefs = std::make_shared<LocalPrefIntegrationPrefs>([controller]() -> LocalPrefController * {
        const std::shared_ptr<LocalPrefController> held = controller.lock();
        return held && held->mounted() ? held.get() : nullptr;
    });
    container.notifier(slackAccountAccessProvider)->setAccess(std::make_shared<SlackAccountAccessOfPrefs>(std::move(prefs)));
}

} // namespace quorin::integrations
