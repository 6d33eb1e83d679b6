#include "app/core/integrations/slack_account_access.h"

#include "app/core/errors.h"

namespace quorin {

namespace {

class NoSlackAccountAccess final : public SlackAccountAccess {
public:
    QList<SlackAccount> slackAccounts() const override { return {}; }
    QCoro::Task<bool> handleSlackAuthError(SlackAccount, QJsonObject) override { co_return false; }
    QCoro::Task<std::optional<SlackAccount>> connectAccount() override
    {
        throw StateError(QStringLiteral("Connecting a Slack account is not available here"));
        co_return std::nullopt;
    }
};

} // namespace

std::optional<QString> SlackAccount::slackTeamId() const
{
    if (!team)
        return std::nullopt;
    return team->id();
}

std::shared_ptr<SlackAccountAccess> noSlackAccountAccess()
{
    static const std::shared_ptr<SlackAccountAccess> none = std::make_shared<NoSlackAccountAccess>();
    return none;
}

std::shared_ptr<SlackAccountAccess> SlackAccountAccessController::build()
{
    const std::shared_ptr<SlackAccountAccess> *current = stateOrNull();
    return current ? *current : noSlackAccountAccess();
}

void SlackAccountAccessController::setAccess(std::shared_ptr<SlackAccountAccess> access)
{
    setState(access ? std::move(access) : noSlackAccountAccess());
}

const state::NotifierProvider<SlackAccountAccessController> slackAccountAccessProvider{
    QStringLiteral("slackAccountAccessProvider")};

} // namespace quorin
