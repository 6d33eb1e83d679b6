#pragma once

#include "app/core/integrations/slack_account_access.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace quorin {

// Where the chat relay is: the service that keeps realtime connections open for accounts
// of the Slack web sign-in. Tests point it at a local peer.
struct ChatRelaySettings {
    QUrl address{QStringLiteral("https://relay.quorin.app/")};
};

const ChatRelaySettings &chatRelaySettings();
void setChatRelaySettings(const ChatRelaySettings &settings);

// Whether the relay at `url` may be handed an account's credentials: https, or plain
// http to a loopback address only.
bool mayCarryRelayCredentials(const QUrl &url);

// {"userId", "workspaceId" (null without a workspace), "authorizationHeaders"}.
QJsonObject relayConnectBody(const SlackAccount &account, const QString &userId);

// Asks the relay ("<address>/connect") to hold a realtime connection for each account of
// the web sign-in (those whose token map has a "cookie"), one after the other. 200 and
// 409 (already held) go on with the next account; any other answer throws "Failed to
// request Slack RTM connection" and the rest are not tried. The relay's answers are
// logged with the accounts' secrets masked; the requests never are.
QCoro::Task<> requestRtmConnection(QList<SlackAccount> accounts, QString userId);

} // namespace quorin
