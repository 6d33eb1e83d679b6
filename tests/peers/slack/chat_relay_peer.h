#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;
class QHttpServerRequest;

namespace quorin::test {

// A local stand-in for the chat relay: POST "/connect" with a JSON body {"userId",
// "workspaceId", "authorizationHeaders"}. It holds one connection per workspace:
// 200 "connected" the first time, 409 "already connected" after that, 400 for a body
// of another shape, and 401 when the headers are not a registered token with its
// session cookie. `setStatus` forces an answer for a workspace.
class ChatRelayPeer : public QObject {
    Q_OBJECT
public:
    ChatRelayPeer();
    ~ChatRelayPeer() override;

    QUrl url() const;

    void addCredentials(const QString &token, const QString &sessionCookie) { m_cookies.insert(token, sessionCookie); }
    void setStatus(const QString &workspaceId, int status) { m_forced.insert(workspaceId, status); }

    struct Request {
        QString path;
        QByteArray contentType;
        QJsonObject body;
    };
    const QList<Request> &requests() const { return m_requests; }

private:
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, QString> m_cookies;
    QHash<QString, int> m_forced;
    QHash<QString, bool> m_connected;
    QList<Request> m_requests;
};

} // namespace quorin::test
