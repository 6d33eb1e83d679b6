/*
 * Answers HTTP requests on a loopback port from a table of canned replies and logs each request
 * before deciding on the answer. serve() fills the table, the handler set in the constructor reads
 * it, and requestCount() counts over the log. No routes are registered, so that one handler gets
 * all the traffic. appcast() stands apart: it builds feed text, which the caller then passes to
 * serve().
 */
#include "tests/peers/appcast/appcast_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

#include <stdexcept>

namespace quorin::test {

AppcastPeer::AppcastPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        const bool isGet = request.method() == QHttpServerRequest::Method::Get;
        const QString path = request.url().path();
        m_requests.append({isGet ? QStringLiteral("GET") : QStringLiteral("OTHER"), path, request.value("User-Agent")});
        if (!isGet) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return;
        }
        const auto found = m_replies.constFind(path);
        if (found == m_replies.constEnd()) {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        responder.write(found->body, found->mimeType, static_cast<QHttpServerResponder::StatusCode>(found->status));
    });
    // Port 0 asks the system for a free port. listen() returns the port it got, or 0 on failure.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the appcast peer cannot listen");
}

AppcastPeer::~AppcastPeer() = default;

QUrl AppcastPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

void AppcastPeer::serve(const QString &path, const QByteArray &body, int status, const QByteArray &mimeType)
{
    // A second call for the same path replaces the reply, so a test can change a file between two
    // requests. The path is matched exactly, with its leading slash and without the query.
    m_replies.insert(path, Reply{body, status, mimeType});
}

int AppcastPeer::requestCount(const QString &path) const
{
    int count = 0;
    for (const Request &request : m_requests)
        count += request.path == path ? 1 : 0;
    return count;
}

QByteArray AppcastPeer::appcast(const QList<Item> &items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                     "  <channel>\n    <title>Quorin</title>\n";
    for (const Item &item : items) {
        const QByteArray os = "sparkle:os=\"" + item.os.toUtf8() + "\"";
        const QByteArray version = "sparkle:version=\"" + item.version.toUtf8() + "\"";
        xml += "    <item>\n      <title>Version " + item.version.toUtf8() + "</title>\n"
               "      <enclosure url=\"" + item.url.toUtf8() + "\"\n"
               "        " + (item.versionFirst ? version + "\n        " + os : os + "\n        " + version) + "\n"
               "        length=\"" + QByteArray::number(item.length) + "\"\n"
               "        type=\"application/octet-stream\"\n";
        // An item without a signature gets no attribute at all, not an empty one.
        if (!item.dsaSignature.isEmpty())
            xml += "        sparkle:dsaSignature=\"" + item.dsaSignature.toUtf8() + "\"\n";
        xml += "      />\n    </item>\n";
    }
    xml += "  </channel>\n</rss>\n";
    return xml;
}

} // namespace quorin::test
