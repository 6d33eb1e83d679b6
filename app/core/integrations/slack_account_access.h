#pragma once

#include "app/core/integrations/message_team_entity.h"
#include "app/core/state/provider.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {

// One connected Slack account as the chat data sees it.
struct SlackAccount {
    QString email;
    std::optional<MessageTeamEntity> team;
    // "access_token" holds the token; accounts of the web sign-in also hold "cookie".
    QJsonObject accessToken;
    // The address of the account's picture in desktop notifications, when it has one.
    std::optional<QString> notificationUrl;
    bool needReAuth = false;

    // The workspace id; none for an account without a workspace.
    std::optional<QString> slackTeamId() const;
    bool operator==(const SlackAccount &) const = default;
};

// What the chat data needs of the connected Slack accounts. The accounts feature keeps
// them in the local preferences and implements this.
class SlackAccountAccess {
public:
    virtual ~SlackAccountAccess() = default;

    // The connected Slack accounts, in the order the user connected them.
    virtual QList<SlackAccount> slackAccounts() const = 0;
    // Slack answered a request of `account`: a token error flags the account for
    // reconnection (returns true), any other answer with "ok" clears a set flag.
    virtual QCoro::Task<bool> handleSlackAuthError(SlackAccount account, QJsonObject answer) = 0;
    // Runs the accounts feature's Slack sign-in and gives the workspace account it
    // connected; none when the user ended the sign-in without one. Throws when the sign-in
    // fails or cannot run here. Storing the account is the caller's.
    virtual QCoro::Task<std::optional<SlackAccount>> connectAccount() = 0;
};

// No Slack accounts: what a container offers until the accounts feature hands over its own.
std::shared_ptr<SlackAccountAccess> noSlackAccountAccess();

class SlackAccountAccessController : public state::Notifier<std::shared_ptr<SlackAccountAccess>> {
public:
    std::shared_ptr<SlackAccountAccess> build() override;
    // A null access counts as none.
    void setAccess(std::shared_ptr<SlackAccountAccess> access);
};

// "slackAccountAccessProvider"
extern const state::NotifierProvider<SlackAccountAccessController> slackAccountAccessProvider;

} // namespace quorin
