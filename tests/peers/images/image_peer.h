#pragma once

// A local picture host on one loopback address: "/avatar.png" (a 64 × 64 PNG that may be
// cached for an hour), "/broken.png" (bytes that are no picture), "/logo.svg" (any query)
// and "/moved.png" (a 307 to "/avatar.png?moved=1" on the address set with redirectTo). It keeps
// every request with its credential headers, so a test can tell who saw what.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class QHttpServer;

namespace quorin::test {

class ImagePeer : public QObject {
    Q_OBJECT
public:
    explicit ImagePeer(const QHostAddress &address = QHostAddress::LocalHost);
    ~ImagePeer() override;

    QUrl url(const QString &path) const;
    void redirectTo(const QUrl &base) { m_redirectBase = base; }

    struct Request {
        QString path;
        QByteArray authorization;
        QByteArray cookie;
    };
    const QList<Request> &requests() const { return m_requests; }
    int requestsFor(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    static QByteArray avatarPng();

private:
    std::unique_ptr<QHttpServer> m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    QUrl m_redirectBase;
    QList<Request> m_requests;
};

} // namespace quorin::test
