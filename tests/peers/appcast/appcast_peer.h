#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;

namespace quorin::test {

// An update-feed host on 127.0.0.1. It answers GET requests for the files it was given
// and 404 for any other path, 405 for any other method, and keeps a log of what it got.
class AppcastPeer {
public:
    AppcastPeer();
    ~AppcastPeer();

    // "http://127.0.0.1:<port>/"
    QUrl baseUrl() const;

    void serve(const QString &path, const QByteArray &body, int status = 200,
               const QByteArray &mimeType = "application/xml");

    struct Request {
        QString method;
        QString path;
        QByteArray userAgent;
    };
    QList<Request> requests() const { return m_requests; }
    int requestCount(const QString &path) const;

    // One enclosure of an appcast item.
    struct Item {
        QString version;      // sparkle:version, e.g. "1.0.40+930"
        QString os;           // sparkle:os
        QString url;          // enclosure url
        qint64 length = 0;
        QString dsaSignature; // sparkle:dsaSignature
        bool versionFirst = false; // sparkle:version before sparkle:os in the tag
    };
    // A feed in the appcast form the publisher writes.
    static QByteArray appcast(const QList<Item> &items);

private:
    struct Reply {
        QByteArray body;
        int status = 200;
        QByteArray mimeType;
    };
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, Reply> m_replies;
    QList<Request> m_requests;
};

} // namespace quorin::test
