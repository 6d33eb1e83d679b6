#include "app/features/mail/data/graph/graph_subscriptions.h"

#include "app/core/fan_out.h"
#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace quorin {

namespace {

const QString kResource = QStringLiteral("me/messages");

QCoro::Task<> deleteSubscription(QUrl url, QString token)
{
    auto deleting = sendServiceRequest("DELETE", url, token, {}, false);
    // Surplus subscriptions expire on their own; a failed deletion changes nothing.
    const ServiceHttpAnswer ignored = co_await deleting;
    Q_UNUSED(ignored);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString graphSubscriptionExpiry(const QDateTime &now)
{
    return now.toUTC().addSecs(kGraphSubscriptionLifetime.count()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QLatin1Char('Z');
}

QJsonObject graphSubscriptionBody(const QString &email, const QUrl &notificationUrl, const QDateTime &now)
{
    return QJsonObject{{QStringLiteral("changeType"), QStringLiteral("created,updated,deleted")},
                       {QStringLiteral("notificationUrl"), notificationUrl.toString(QUrl::FullyEncoded)},
                       {QStringLiteral("resource"), kResource},
                       {QStringLiteral("expirationDateTime"), graphSubscriptionExpiry(now)},
                       {QStringLiteral("notificationQueryOptions"), email},
                       {QStringLiteral("clientState"), email}};
}

GraphAccountSubscriptions graphAccountSubscriptions(const QJsonArray &listed, const QString &email)
{
    GraphAccountSubscriptions found;
    for (const QJsonValue &entry : listed) {
        const QJsonObject subscription = entry.toObject();
        if (subscription.value(QStringLiteral("resource")).toString() != kResource)
            continue;
        const QString id = subscription.value(QStringLiteral("id")).toString();
        if (!found.own && subscription.value(QStringLiteral("notificationQueryOptions")).toString() == email)
            found.own = id;
        else
            found.surplus << id;
    }
    return found;
}

QCoro::Task<std::optional<QString>> graphEnsureSubscription(QUrl graphRoot, QString token, QString email,
                                                            QUrl notificationUrl, QDateTime now)
{
    const QUrl listUrl = serviceUrl(graphRoot, {QStringLiteral("subscriptions")});
    auto listing = sendServiceRequest("GET", listUrl, token, {}, true);
    const ServiceHttpAnswer listed = co_await listing;
    if (listed.status == 0)
        throw ServiceRequestError(QStringLiteral("Graph subscription listing failed: ") + listed.transportError, 0);
    const QJsonValue value = graphJsonObject(listed, QStringLiteral("Graph subscription listing")).value(QStringLiteral("value"));
    if (!value.isArray())
        throw ServiceRequestError(QStringLiteral("Graph subscription listing has no \"value\""), listed.status);

    const GraphAccountSubscriptions found = graphAccountSubscriptions(value.toArray(), email);
    std::vector<QCoro::Task<>> deletions;
    for (const QString &id : found.surplus)
        deletions.push_back(deleteSubscription(serviceUrl(graphRoot, {QStringLiteral("subscriptions"), id}), token));

    std::optional<QString> result;
    if (found.own) {
        // A touch without a new expiry would renew nothing: the subscription would lapse
        // after its first week.
        const QJsonObject renewal{{QStringLiteral("expirationDateTime"), graphSubscriptionExpiry(now)}};
        auto renewing =
            sendServiceRequest("PATCH", serviceUrl(graphRoot, {QStringLiteral("subscriptions"), *found.own}), token, compact(renewal), true);
        const ServiceHttpAnswer renewed = co_await renewing;
        Q_UNUSED(renewed);
        result = found.own;
    } else {
        auto creating = sendServiceRequest("POST", listUrl, token, compact(graphSubscriptionBody(email, notificationUrl, now)), true);
        const ServiceHttpAnswer created = co_await creating;
        if (created.isSuccess()) {
            const QJsonValue id = graphJsonObject(created, QStringLiteral("Graph subscription")).value(QStringLiteral("id"));
            if (id.isString() && !id.toString().isEmpty())
                result = id.toString();
        }
    }
    auto waiting = awaitAll(std::move(deletions));
    co_await waiting;
    co_return result;
}

} // namespace quorin
