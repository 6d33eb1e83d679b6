#include "tests/peers/slack/chat_relay_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>

namespace quorin::test {

namespace {

QHttpServerResponse textAnswer(const QByteArray &text, int status)
{
    return QHttpServerResponse(QByteArray("text/plain; charset=utf-8"), text,
                               static_cast<QHttpServerResponse::StatusCode>(status));
}

} // namespace

ChatRelayPeer::ChatRelayPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->route(QStringLiteral("/connect"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest &request) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body());
        const QJsonObject body = document.object();
        m_requests.append({request.url().path(), request.value("Content-Type"), body});
        const QJsonObject headers = body.value(QStringLiteral("authorizationHeaders")).toObject();
        if (!document.isObject() || body.size() != 3 || !body.value(QStringLiteral("userId")).isString()
            || !(body.value(QStringLiteral("workspaceId")).isString() || body.value(QStringLiteral("workspaceId")).isNull())
            || request.value("Content-Type") != "application/json")
            return textAnswer("bad request", 400);
        const QString bearer = headers.value(QStringLiteral("Authorization")).toString();
        const QString token = bearer.startsWith(QLatin1String("Bearer ")) ? bearer.mid(7) : QString();
        if (!m_cookies.contains(token)
            || headers.value(QStringLiteral("cookie")).toString() != QStringLiteral("d=") + m_cookies.value(token))
            return textAnswer("unknown session", 401);
        const QString workspace = body.value(QStringLiteral("workspaceId")).toString();
        if (m_forced.contains(workspace))
            return textAnswer("forced answer", m_forced.value(workspace));
        if (m_connected.value(workspace))
            return textAnswer("already connected " + workspace.toUtf8(), 409);
        m_connected.insert(workspace, true);
        // Echoes the token as some relays do, so that masking is seen to work.
        return textAnswer("connected " + workspace.toUtf8() + " for " + token.toUtf8(), 200);
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

ChatRelayPeer::~ChatRelayPeer() = default;

QUrl ChatRelayPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

} // namespace quorin::test
