#pragma once

// The decisions behind the realtime handlers of the main window, as plain functions:
// where a notification leads, which inbox item a config row belongs to, what a chat
// read-state row changes, how tokens pushed to the device record reach the mail
// accounts, and when an account count counts as changed.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/tab_type.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::realtime {
struct MessageUnreadEntity;
}

namespace quorin::shell {

// The tab a notification route opens: "isHome" present, "task" or "gcal": home;
// "gmail": mail; "slack": messages; anything else: none (the tab stays).
std::optional<TabType> tabForNotificationRoute(const NotificationRoute &route);

// The positions of the inbox items that take an inbox_config row: those whose config id
// is the row's. An item without a config id is another item's business and is left as
// it is.
QList<int> inboxItemsForConfigRow(const QList<std::optional<QString>> &itemConfigIds, const QString &rowId);

// A conversation after a message_unread row: the read time moved to the row's and the
// unread flag. None when no conversation has the row's channel id or the row is not
// later than the conversation's own read time.
struct ConversationReadChange {
    MessageChannelEntity conversation; // lastRead is the row's time
    bool unread = false;               // the latest message came after the row's time
};
std::optional<ConversationReadChange> readChangeForUnreadRow(const QList<QList<MessageChannelEntity>> &conversationsByAccount,
                                                             const realtime::MessageUnreadEntity &row);

// Whether an account list's size changed; an absent list counts as absent, not as empty.
bool accountCountChanged(const std::optional<QList<OAuthEntity>> &previous, const std::optional<QList<OAuthEntity>> &next);

// The mail accounts after the Outlook tokens that the device's notification record
// carries ("outlookMailServerCode": e-mail → {"accessToken": {"type", "data", "expiry"},
// "refreshToken"} as a map or as its JSON text). None when the two records carry the
// same codes or no account took new tokens. An entry whose account is missing, whose
// access token or refresh token is the stored one, or whose value cannot be read is
// skipped. The result holds secrets: it goes to the sealed preference record only.
std::optional<QList<OAuthEntity>> mailAccountsWithDeviceTokens(const QList<OAuthEntity> &accounts,
                                                               const std::optional<QJsonObject> &previousCodes,
                                                               const std::optional<QJsonObject> &nextCodes);

} // namespace quorin::shell
