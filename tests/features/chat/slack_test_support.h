#pragma once

// What the Slack client tests share: connected accounts that record what Slack answered
// them.

#include "app/core/errors.h"
#include "app/core/integrations/slack_account_access.h"

#include <QJsonObject>
#include <QList>

namespace chat_test {

// Flags an account on the two token errors the tests use, as the accounts feature would.
class FakeSlackAccounts final : public quorin::SlackAccountAccess {
public:
    QList<quorin::SlackAccount> accounts;
    QList<QJsonObject> inspected;

    QList<quorin::SlackAccount> slackAccounts() const override { return accounts; }
    QCoro::Task<bool> handleSlackAuthError(quorin::SlackAccount, QJsonObject answer) override
    {
        inspected.append(answer);
        const QString error = answer.value(QStringLiteral("error")).toString();
        co_return answer.value(QStringLiteral("ok")) != QJsonValue(true)
            && (error == QLatin1String("token_revoked") || error == QLatin1String("invalid_auth"));
    }

    // What the sign-in gives: an account, or none when the user ends it; unset, it fails.
    std::optional<std::optional<quorin::SlackAccount>> signIn;
    int signIns = 0;
    QCoro::Task<std::optional<quorin::SlackAccount>> connectAccount() override
    {
        ++signIns;
        if (!signIn)
            throw quorin::StateError(QStringLiteral("The Slack sign-in failed"));
        co_return *signIn;
    }
};

inline quorin::SlackAccount slackAccount(const QString &teamId, const QString &token,
                                         std::optional<QString> cookie = std::nullopt)
{
    quorin::SlackAccount account;
    account.email = QStringLiteral("priya@harbor-labs.example");
    quorin::MessageTeamEntity team;
    team.slackTeam.id = teamId;
    account.team = team;
    account.accessToken.insert(QStringLiteral("access_token"), token);
    if (cookie)
        account.accessToken.insert(QStringLiteral("cookie"), *cookie);
    return account;
}

} // namespace chat_test
