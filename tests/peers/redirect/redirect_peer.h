#pragma once

// Two local HTTP peers on 127.0.0.1, each on its own port (so each is its own origin):
// the first answers every request with a redirect to the same path on the second, the
// second answers 200 with "{}" and keeps every request it received. A client that obeys
// the rules never shows the second peer a credential, a forced Host header or a body.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace quorin::testpeer {

class RedirectPeer : public QObject {
    Q_OBJECT
public:
    struct Received {
        QByteArray method;
        QByteArray target;
        // Lower-case names.
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    RedirectPeer();
    ~RedirectPeer() override;

    // The status of the redirect (301, 302, 303, 307 or 308).
    void setRedirectStatus(int status) { m_status = status; }
    // Where requests go first.
    QUrl redirectingUrl() const;
    // The other origin.
    QUrl targetUrl() const;

    int redirectsSent() const { return m_redirects; }
    const QList<Received> &targetReceived() const { return m_received; }
    void clear();

private:
    void serve(QTcpServer *server, bool redirecting);
    void read(QTcpSocket *socket, bool redirecting);

    QTcpServer *m_redirecting;
    QTcpServer *m_target;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Received> m_received;
    int m_status = 307;
    int m_redirects = 0;
};

} // namespace quorin::testpeer
