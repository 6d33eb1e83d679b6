#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "tests/peers/service_api/service_api.h"

#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for Google's batch endpoint. It parses each multipart POST for real,
// refuses what the service refuses (a wrong token, a wrong Host, a broken body, more
// than 100 parts), and answers every inner request from its fixtures in reverse order,
// each part named "response-" + the request's Content-ID.
class GoogleBatchPeer : public QObject {
    Q_OBJECT
public:
    // One inner request as the peer read it.
    struct ReceivedPart {
        QString contentType;
        QString contentId;
        std::optional<QString> transferEncoding;
        QString method;
        QString path;
        // Set when the service would refuse the inner request (an unknown path or
        // parameter); the part is answered with it.
        std::optional<ServiceRefusal> refusal;
    };
    struct ReceivedPost {
        QString api;
        QList<ReceivedPart> parts;
        qint64 atMs = 0; // since the peer started
    };

    explicit GoogleBatchPeer(QObject *parent = nullptr);
    ~GoogleBatchPeer() override;

    QUrl baseUrl() const;

    void setAccessToken(const QString &token) { m_token = token; }
    // The inner resource at a path (with query) and its JSON; other paths answer 404.
    void setResource(const QString &path, const QJsonObject &json) { m_resources.insert(path, json); }
    void removeResource(const QString &path) { m_resources.remove(path); }
    // The Nth POST (1-based) is refused with 401, as with a revoked token.
    void refusePost(int number) { m_refusedPosts.insert(number); }

    const QList<ReceivedPost> &posts() const { return m_posts; }
    // Why the last refused request was refused (empty when none was).
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse handle(const QString &api, const QHttpServerRequest &request);
    QHttpServerResponse refuse(int status, const QString &problem);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QHash<QString, QJsonObject> m_resources;
    QSet<int> m_refusedPosts;
    QList<ReceivedPost> m_posts;
    QString m_lastProblem;
    QElapsedTimer m_clock;
    int m_postCount = 0;
};

} // namespace quorin::test
