// The peer's change subscriptions.
#include "tests/peers/graph_calendar/graph_calendar_peer.h"

#include <QDateTime>

namespace quorin::test {

std::optional<GraphCalendarPeer::Answer> GraphCalendarPeer::subscriptionAnswer(const Request &request)
{
    const QStringList &s = request.segments;
    if (s.isEmpty() || s.first() != QLatin1String("subscriptions") || s.size() > 2)
        return std::nullopt;
    const QString &method = request.method;
    if (s.size() == 1 && method == QLatin1String("GET"))
        return Answer{200, QJsonObject{{"value", m_subscriptions}}};
    if (s.size() == 1 && method == QLatin1String("POST")) {
        const QJsonObject &body = request.body;
        for (const char *key : {"changeType", "notificationUrl", "resource", "expirationDateTime"}) {
            if (body.value(QLatin1String(key)).toString().isEmpty())
                return error(400, "InvalidRequest");
        }
        // Graph first calls the webhook with a validation token and makes nothing unless it
        // answers: an address that reaches nobody (a reserved ".invalid" host) or is no
        // https address fails.
        const QUrl webhook(body.value("notificationUrl").toString());
        if (webhook.scheme() != QLatin1String("https") || webhook.host().endsWith(QLatin1String(".invalid"))) {
            m_refusals << QStringLiteral("Subscription validation request failed for ") + webhook.toString();
            return error(400, "ValidationError");
        }
        QJsonObject made = body;
        made.insert("id", QStringLiteral("subscription-%1").arg(++m_subscriptionsMade));
        m_subscriptions.append(made);
        return Answer{201, made};
    }
    if (s.size() != 2)
        return error(405, "MethodNotAllowed");
    const QString id = s.at(1);
    for (qsizetype i = 0; i < m_subscriptions.size(); ++i) {
        QJsonObject stored = m_subscriptions.at(i).toObject();
        if (stored.value("id").toString() != id)
            continue;
        if (method == QLatin1String("DELETE")) {
            m_subscriptions.removeAt(i);
            return Answer{204, {}};
        }
        if (method == QLatin1String("PATCH")) {
            const QDateTime expiry =
                QDateTime::fromString(request.body.value("expirationDateTime").toString(), Qt::ISODateWithMs);
            if (!expiry.isValid())
                return error(400, "InvalidRequest");
            stored.insert("expirationDateTime", request.body.value("expirationDateTime"));
            m_subscriptions.replace(i, stored);
            return Answer{200, stored};
        }
        return error(405, "MethodNotAllowed");
    }
    return error(404, "ResourceNotFound");
}

} // namespace quorin::test
