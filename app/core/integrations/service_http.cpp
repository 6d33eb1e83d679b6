#include "app/core/integrations/service_http.h"

#include "app/core/http_client_factory.h"
#include "app/core/integrations/account_access.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <optional>

namespace quorin {

QJsonObject ServiceHttpAnswer::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

QUrl serviceUrl(const QUrl &root, const QStringList &segments, const QList<std::pair<QString, QString>> &query)
{
    QString path = root.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = root;
    url.setPath(path, QUrl::StrictMode);
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto &[key, value] : query)
            // Graph's system query options keep their "$".
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key, "$") + '=' + QUrl::toPercentEncoding(value));
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    } else {
        url.setQuery(QString());
    }
    return url;
}

namespace {

QCoro::Task<ServiceHttpAnswer> send(QByteArray method, QUrl url, std::optional<QString> token, ServiceRequestBody body)
{
    ServiceHttpAnswer answer;
    if (token && (token->isEmpty() || token->contains(QLatin1Char('\r')) || token->contains(QLatin1Char('\n')))) {
        answer.transportError = QStringLiteral("no usable access token");
        co_return answer;
    }
    QNetworkRequest request(url);
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (!body.contentType.isEmpty())
        request.setRawHeader("Content-Type", body.contentType);
    for (const auto &[name, value] : body.headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply(client->sendCustomRequest(request, method, body.bytes));
    co_await reply.get();
    if (isRefusedRedirect(*reply)) {
        answer.transportError = QStringLiteral("redirected to another origin");
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    if (answer.status == 0)
        answer.transportError = reply->errorString();
    co_return answer;
}

} // namespace

QCoro::Task<ServiceHttpAnswer> sendServiceRequest(QByteArray method, QUrl url, QString token, QByteArray jsonBody,
                                                    bool sendJsonType)
{
    return send(std::move(method), std::move(url), std::move(token),
                ServiceRequestBody{std::move(jsonBody), sendJsonType ? QByteArrayLiteral("application/json") : QByteArray(), {}});
}

QCoro::Task<ServiceHttpAnswer> sendServiceBody(QByteArray method, QUrl url, QString token, ServiceRequestBody body)
{
    return send(std::move(method), std::move(url), std::move(token), std::move(body));
}

QCoro::Task<ServiceHttpAnswer> sendUnauthorizedBody(QByteArray method, QUrl url, ServiceRequestBody body)
{
    return send(std::move(method), std::move(url), std::nullopt, std::move(body));
}

QCoro::Task<ServiceHttpAnswer> sendAuthorizedBody(OperationToken &token, QByteArray method, QUrl url, ServiceRequestBody body)
{
    auto reading = token.current();
    QString bearer = co_await reading;
    auto sending = send(method, url, bearer, body);
    ServiceHttpAnswer answer = co_await sending;
    if (answer.status != 401)
        co_return answer;
    auto renewing = token.renewAfterRefusal();
    const bool renewed = co_await renewing;
    if (!renewed)
        co_return answer;
    auto resending = send(method, url, token.held(), body);
    ServiceHttpAnswer second = co_await resending;
    co_return second;
}

QCoro::Task<ServiceHttpAnswer> sendAuthorized(OperationToken &token, QByteArray method, QUrl url, QByteArray jsonBody,
                                               bool sendJsonType)
{
    return sendAuthorizedBody(token, std::move(method), std::move(url),
                              ServiceRequestBody{std::move(jsonBody),
                                                 sendJsonType ? QByteArrayLiteral("application/json") : QByteArray(), {}});
}

void requireSuccess(const ServiceHttpAnswer &answer, const QString &what, int expectedStatus)
{
    if (answer.status == 0)
        throw ServiceRequestError(what + QStringLiteral(" failed: ") + answer.transportError, 0);
    const bool ok = expectedStatus ? answer.status == expectedStatus : answer.isSuccess();
    if (ok)
        return;
    QString detail;
    const QJsonValue error = answer.json().value(QStringLiteral("error"));
    if (error.isObject())
        detail = error.toObject().value(QStringLiteral("message")).toString();
    else if (error.isString())
        detail = error.toString();
    QString message = what + QStringLiteral(" failed: HTTP %1").arg(answer.status);
    if (answer.status == 401)
        message += QStringLiteral(" (unauthorized token)");
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    throw ServiceRequestError(message, answer.status);
}

} // namespace quorin
