#pragma once

#include "app/core/integrations/slack_account_access.h"
#include "app/features/auth/data/oauth_entity.h"

#include <memory>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::integrations {

class IntegrationPrefs;

// One Slack connection (the OAuth app or the in-app web sign-in): its first report, the
// account or none; a failure after the start is raised.
QCoro::Task<std::optional<OAuthEntity>> connectSlackAccountOnce();

// The Slack accounts of the local preference record (its messengerOAuths list), as the
// chat data reads them; Slack's token errors mark the stored account for reconnection.
class SlackAccountAccessOfPrefs final : public SlackAccountAccess {
public:
    explicit SlackAccountAccessOfPrefs(std::shared_ptr<IntegrationPrefs> prefs) : m_prefs(std::move(prefs)) {}

    QList<SlackAccount> slackAccounts() const override;
    QCoro::Task<bool> handleSlackAuthError(SlackAccount account, QJsonObject answer) override;
    // The Slack connection (the OAuth app or the in-app web sign-in); its first report is
    // the answer.
    QCoro::Task<std::optional<SlackAccount>> connectAccount() override;

private:
    std::shared_ptr<IntegrationPrefs> m_prefs;
};

// Gives `container` a SlackAccountAccessOfPrefs over its own local preference controller
// (a warm-up step of every container).
void handOverSlackAccountAccess(state::ProviderContainer &container);

} // namespace quorin::integrations
