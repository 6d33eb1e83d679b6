/*
 * Sends requests through one shared network manager and reduces each reply to a status, a body and
 * a transport error. HTTP error statuses pass through for the caller to judge. Status 0 marks a
 * missing answer, which requireHttpAnswer turns into an exception, so it belongs before any use of
 * the body.
 */
#include "app/features/auth/integrations/integration_http.h"

#include "app/core/http_client_factory.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin::integrations {

QJsonObject HttpAnswer::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

QNetworkAccessManager *integrationHttp()
{
    static QPointer<QNetworkAccessManager> manager;
    // The QPointer clears itself when the manager is destroyed, so the next call makes a new one
    // instead of returning a dangling pointer.
    if (!manager)
        manager = AppHttpClientFactory::instance().create(QCoreApplication::instance());
    return manager;
}

QCoro::Task<HttpAnswer> sendHttp(QByteArray method, QNetworkRequest request, QByteArray body)
{
    QNetworkAccessManager *manager = integrationHttp();
    std::unique_ptr<QNetworkReply> reply(manager->sendCustomRequest(request, method, body));
    co_await reply.get();
    HttpAnswer answer;
    if (isRefusedRedirect(*reply)) {
        // The redirect's own answer is not the service's answer to this request.
        answer.transportError = QStringLiteral("redirected to another origin");
        co_return answer;
    }
    // Without an HTTP answer the attribute is missing and toInt() gives 0; a 404 keeps its status
    // and body and sets no transport error.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    if (answer.status == 0)
        answer.transportError = reply->errorString();
    co_return answer;
}

QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[key, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Encoding both sides keeps "&" and "=" inside a value from splitting fields: "a b" with
        // "1&2" becomes "a%20b=1%262".
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

void requireHttpAnswer(const HttpAnswer &answer, const QString &what)
{
    if (answer.status == 0)
        throw IntegrationError(IntegrationFailure::network, what + QStringLiteral(": ") + answer.transportError);
}

} // namespace quorin::integrations
