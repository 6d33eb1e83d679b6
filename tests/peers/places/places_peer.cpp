#include "tests/peers/places/places_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorin::test {

PlacesPeer::PlacesPeer(QObject *parent) : QObject(parent), m_server(std::make_unique<QHttpServer>())
{
    m_server->route(QStringLiteral("/v1/<arg>"), [this](const QString &rest, const QHttpServerRequest &request) {
        return handle(QStringLiteral("/v1/") + rest, request);
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

PlacesPeer::~PlacesPeer() = default;

QUrl PlacesPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QHttpServerResponse PlacesPeer::handle(const QString &path, const QHttpServerRequest &request)
{
    const auto refuse = [this](QHttpServerResponse::StatusCode status, const QString &problem) {
        ++m_refused;
        m_lastProblem = problem;
        const QJsonObject error{{"error", QJsonObject{{"code", int(status)}, {"message", problem}}}};
        return QHttpServerResponse(error, status);
    };
    if (request.method() != QHttpServerRequest::Method::Post)
        return refuse(QHttpServerResponse::StatusCode::MethodNotAllowed, QStringLiteral("not a POST"));
    if (path != u"/v1/places:searchText")
        return refuse(QHttpServerResponse::StatusCode::NotFound, QStringLiteral("unknown path ") + path);
    Received received;
    received.path = path;
    received.apiKey = request.value("X-Goog-Api-Key");
    received.fieldMask = request.value("X-Goog-FieldMask");
    received.contentType = request.value("Content-Type");
    if (m_key.isEmpty() || received.apiKey != m_key)
        return refuse(QHttpServerResponse::StatusCode::Forbidden, QStringLiteral("missing or wrong API key"));
    if (received.fieldMask.isEmpty())
        return refuse(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("missing field mask"));
    if (!received.contentType.startsWith("application/json"))
        return refuse(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("wrong Content-Type"));
    QJsonParseError error;
    const QJsonDocument body = QJsonDocument::fromJson(request.body(), &error);
    if (!body.isObject())
        return refuse(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("the body is not a JSON object"));
    received.body = body.object();
    const QJsonValue text = received.body.value("textQuery");
    if (!text.isString() || text.toString().isEmpty())
        return refuse(QHttpServerResponse::StatusCode::BadRequest, QStringLiteral("no textQuery"));
    const int limit = received.body.value("maxResultCount").toInt(20);
    m_received << received;

    const QStringList names = m_places.value(text.toString());
    if (names.isEmpty())
        return QHttpServerResponse(QJsonObject{});
    const bool withAddress = received.fieldMask.contains("places.formattedAddress");
    const bool withName = received.fieldMask.contains("places.displayName");
    QJsonArray places;
    for (qsizetype i = 0; i < names.size() && i < limit; ++i) {
        QJsonObject place;
        if (withName)
            place.insert("displayName", QJsonObject{{"text", names[i]}, {"languageCode", received.body.value("languageCode")}});
        if (withAddress)
            place.insert("formattedAddress", QStringLiteral("%1 Main Street, Springfield").arg(i + 1));
        places.append(place);
    }
    return QHttpServerResponse(QJsonObject{{"places", places}});
}

} // namespace quorin::test
