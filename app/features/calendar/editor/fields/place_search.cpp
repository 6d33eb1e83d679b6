/*
 * Turns typed text into place names by posting it to the Google Places text search.
 * searchPlaceNames reads the key, builds the URL from the stored root, sends a JSON body and picks
 * the display names out of the answer. The root and the network manager outlive a single search,
 * so setPlacesRoot affects the searches that build their URL afterwards.
 */
#include "app/features/calendar/editor/fields/place_search.h"

#include "app/core/config/environment.h"
#include "app/core/http_client_factory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin::calendar_editor {

namespace {

QUrl &rootStorage()
{
    static QUrl root(QStringLiteral("https://places.googleapis.com"));
    return root;
}

QNetworkAccessManager *placesHttp()
{
    // The QPointer turns null once the manager is deleted, so the next call creates a new one
    // instead of returning a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = AppHttpClientFactory::instance().create(QCoreApplication::instance());
    return manager;
}

} // namespace

QUrl placesRoot()
{
    return rootStorage();
}

void setPlacesRoot(const QUrl &root)
{
    rootStorage() = root;
}

QString currentLanguageCode()
{
    // Keeps the part before the underscore: "pt_BR" gives "pt".
    return QLocale().name().section(QLatin1Char('_'), 0, 0);
}

QCoro::Task<std::optional<QStringList>> searchPlaceNames(QString text, QString languageCode)
{
    QString key;
    try {
        auto loading = loadEnvironment();
        key = (co_await loading).googleAPiWeb;
    } catch (...) {
        co_return std::nullopt;
    }
    if (key.isEmpty())
        co_return std::nullopt;
    QUrl url = placesRoot();
    // Appends to the root's own path, so a root with the path "/mock" gives
    // "/mock/v1/places:searchText".
    url.setPath(url.path() + QStringLiteral("/v1/places:searchText"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Goog-Api-Key", key.toUtf8());
    request.setRawHeader("X-Goog-FieldMask", "places.displayName,places.formattedAddress");
    const QJsonObject body{{QStringLiteral("textQuery"), text},
                           {QStringLiteral("maxResultCount"), 3},
                           {QStringLiteral("languageCode"), languageCode}};
    // Owned here, so each co_return below deletes the reply.
    std::unique_ptr<QNetworkReply> reply(placesHttp()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();
    if (isRefusedRedirect(*reply))
        co_return std::nullopt;
    // An empty or non-JSON body parses to a null document, which has no "places" array and so ends
    // in nullopt below.
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    const QJsonValue places = answer.object().value(QStringLiteral("places"));
    if (!places.isArray())
        co_return std::nullopt;
    QStringList names;
    for (const QJsonValue &place : places.toArray()) {
        const QJsonValue name = place.toObject().value(QStringLiteral("displayName")).toObject().value(QStringLiteral("text"));
        if (!name.isString())
            co_return std::nullopt;
        names << name.toString();
    }
    co_return names;
}

} // namespace quorin::calendar_editor
