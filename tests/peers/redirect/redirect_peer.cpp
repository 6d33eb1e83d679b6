#include "tests/peers/redirect/redirect_peer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorin::testpeer {

RedirectPeer::RedirectPeer() : m_redirecting(new QTcpServer(this)), m_target(new QTcpServer(this))
{
    m_redirecting->listen(QHostAddress::LocalHost, 0);
    m_target->listen(QHostAddress::LocalHost, 0);
    serve(m_redirecting, true);
    serve(m_target, false);
}

RedirectPeer::~RedirectPeer() = default;

QUrl RedirectPeer::redirectingUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_redirecting->serverPort()));
}

QUrl RedirectPeer::targetUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_target->serverPort()));
}

void RedirectPeer::clear()
{
    m_received.clear();
    m_redirects = 0;
}

void RedirectPeer::serve(QTcpServer *server, bool redirecting)
{
    connect(server, &QTcpServer::newConnection, this, [this, server, redirecting] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, redirecting] { read(socket, redirecting); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

void RedirectPeer::read(QTcpSocket *socket, bool redirecting)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Received request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);

        QByteArray answer;
        if (redirecting) {
            ++m_redirects;
            const QByteArray location = targetUrl().toEncoded() + request.target;
            answer = "HTTP/1.1 " + QByteArray::number(m_status) + " Redirect\r\nLocation: " + location +
                     "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        } else {
            m_received.append(request);
            answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        }
        socket->write(answer);
    }
}

} // namespace quorin::testpeer
