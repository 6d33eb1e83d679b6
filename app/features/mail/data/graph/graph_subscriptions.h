#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quorin {

// How long a new or renewed subscription lives: just under Graph's limit of 7 days for
// mail, so a renewal every few days keeps it alive.
inline constexpr std::chrono::seconds kGraphSubscriptionLifetime{604'200};

// The expiry of a subscription made or renewed at `now`, in UTC with its "Z", as Graph
// reads it ("2025-09-16T13:45:00.000Z").
QString graphSubscriptionExpiry(const QDateTime &now);

// The body of the subscription of one account on its messages; the account's address
// travels as the notification's query options and client state, which is how the
// subscription is known as the account's.
QJsonObject graphSubscriptionBody(const QString &email, const QUrl &notificationUrl, const QDateTime &now);

// The account's subscriptions among a listing's "value": its own (the first on
// "me/messages" whose query options name the account) and the surplus ones on that
// resource, to delete.
struct GraphAccountSubscriptions {
    std::optional<QString> own;
    QStringList surplus;
};
GraphAccountSubscriptions graphAccountSubscriptions(const QJsonArray &listed, const QString &email);

// Keeps exactly one subscription on "me/messages" for the account: lists its
// subscriptions, deletes every other one on that resource (their outcome is ignored),
// renews the account's own to a new expiry, or creates it when there is none. Returns
// the subscription id, none when a creation was refused. Throws ServiceRequestError when the
// listing fails or is no JSON with a "value".
QCoro::Task<std::optional<QString>> graphEnsureSubscription(QUrl graphRoot, QString token, QString email,
                                                            QUrl notificationUrl, QDateTime now);

} // namespace quorin
