#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for the place text search: POST "/v1/places:searchText" with a JSON
// body {"textQuery", "maxResultCount", "languageCode"}, the API key in "X-Goog-Api-Key"
// and the field mask in "X-Goog-FieldMask". A request without the expected key is refused
// with 403, one without the field mask or with a bad body with 400. A text it knows is
// answered with its places (display name and address); any other with an empty object,
// as the service answers when nothing matches.
class PlacesPeer : public QObject {
    Q_OBJECT
public:
    struct Received {
        QString path;
        QByteArray apiKey;
        QByteArray fieldMask;
        QByteArray contentType;
        QJsonObject body;
    };

    explicit PlacesPeer(QObject *parent = nullptr);
    ~PlacesPeer() override;

    QUrl baseUrl() const;
    void setApiKey(const QByteArray &key) { m_key = key; }
    // The places of a text: their display names, each with an address of its own.
    void setPlaces(const QString &text, const QStringList &names) { m_places.insert(text, names); }

    // Accepted requests, in order.
    const QList<Received> &received() const { return m_received; }
    int refusedCount() const { return m_refused; }
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse handle(const QString &path, const QHttpServerRequest &request);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QByteArray m_key;
    QHash<QString, QStringList> m_places;
    QList<Received> m_received;
    int m_refused = 0;
    QString m_lastProblem;
};

} // namespace quorin::test
