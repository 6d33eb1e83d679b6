#pragma once

// Web pages of made-up hosts served from one loopback port that clients reach as their
// HTTP proxy: each page answers after a delay of its own, so a test can make an earlier
// request finish last. It keeps every request line it received.

#include <QByteArray>
#include <QHash>
#include <QNetworkProxy>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace quorin::test {

class LinkPagePeer : public QObject {
    Q_OBJECT
public:
    struct Page {
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        int delayMs = 0;
    };

    LinkPagePeer();
    ~LinkPagePeer() override;

    bool isListening() const;
    // `address` is host and path, "docs.acme.com/handbook"; anything else answers 404.
    void addPage(const QString &address, Page page);
    QNetworkProxy proxy() const;

    // "GET http://docs.acme.com/handbook", in the order received.
    const QStringList &requests() const { return m_requests; }
    // How many answers went out.
    int answered() const { return m_answered; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer *m_server;
    QHash<QString, Page> m_pages;
    QStringList m_requests;
    int m_answered = 0;
};

} // namespace quorin::test
