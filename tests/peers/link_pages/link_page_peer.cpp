/*
 * Answers HTTP requests on one loopback port as if it were the proxy for many hosts. A request's
 * target is reduced to host and path and looked up among the pages added earlier: a hit gets 200
 * with the page's body, a miss 404. The request is logged on arrival but its answer leaves from a
 * timer, so answers can go out in another order than the requests came in.
 */
#include "tests/peers/link_pages/link_page_peer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace quorin::test {

LinkPagePeer::LinkPagePeer() : m_server(new QTcpServer(this))
{
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LinkPagePeer::~LinkPagePeer() = default;

bool LinkPagePeer::isListening() const
{
    return m_server->isListening();
}

void LinkPagePeer::addPage(const QString &address, Page page)
{
    m_pages.insert(address, std::move(page));
}

QNetworkProxy LinkPagePeer::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_server->serverPort());
}

void LinkPagePeer::serve(QTcpSocket *socket)
{
    // One request per connection; its head is small enough to arrive at once or in a few
    // pieces, which wait in the socket until the blank line is there.
    if (socket->property("served").toBool() || !socket->peek(64 * 1024).contains("\r\n\r\n"))
        return;
    // Bytes that arrive after the head raise readyRead again; the mark keeps them from starting a
    // second answer.
    socket->setProperty("served", true);
    const QByteArray head = socket->readAll();
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    QUrl target(QString::fromLatin1(requestLine.value(1)));
    if (target.isRelative()) {
        // Origin form: the host comes from its header.
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("host:"))
                target = QUrl(QStringLiteral("http://") + QString::fromLatin1(line.mid(5).trimmed())
                              + target.toString());
        }
    }
    m_requests.append(QString::fromLatin1(method) + u' ' + target.toString());
    const QString address = target.host() + (target.path().isEmpty() ? QStringLiteral("/") : target.path());
    const auto found = m_pages.constFind(address);
    QByteArray answer;
    int delay = 0;
    if (found == m_pages.cend()) {
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        delay = found->delayMs;
        answer = "HTTP/1.1 200 OK\r\nContent-Type: " + found->contentType + "\r\nContent-Length: "
            + QByteArray::number(found->body.size()) + "\r\nConnection: close\r\n\r\n" + found->body;
    }
    // The client may hang up during the delay, and the socket is then deleted; the guarded pointer
    // turns null, so nothing is written and no answer is counted.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(delay, this, [this, guard, answer] {
        if (!guard)
            return;
        guard->write(answer);
        guard->disconnectFromHost();
        ++m_answered;
    });
}

} // namespace quorin::test
