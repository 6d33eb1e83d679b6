#include "app/core/backend/backend_http.h"

#include "app/core/backend/backend_error.h"
#include "app/core/http_client_factory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <qcoro/qcorosignal.h>


namespace quorin::backend::detail {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QCoro::Task<HttpResponse> send(QNetworkAccessManager *client, QByteArray method, QNetworkRequest request,
                               QByteArray body, int timeoutMs)
{
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *raw = client->sendCustomRequest(request, method, body);
    // The client (and with it the reply) may be destroyed while this waits.
    QPointer<QNetworkReply> guard(raw);
    auto release = qScopeGuard([guard] {
        if (guard)
            guard->deleteLater();
    });
    if (!raw->isFinished()) {
        // The transfer timeout aborts a stalled reply; this bound only guards against a
        // reply that never reports anything at all.
        ReplyWaiter waiter;
        QObject::connect(raw, &QNetworkReply::finished, &waiter, &ReplyWaiter::done);
        QObject::connect(raw, &QObject::destroyed, &waiter, &ReplyWaiter::done);
        auto finished = qCoro(&waiter, &ReplyWaiter::done, std::chrono::milliseconds(timeoutMs + 5'000));
        co_await finished;
    }
    if (!guard)
        throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
    if (!raw->isFinished()) {
        raw->abort();
        throw BackendError(0, QStringLiteral("timeout"), QStringLiteral("the backend did not answer in time"));
    }
    if (isRefusedRedirect(*raw))
        throw BackendError(0, QStringLiteral("redirect_refused"),
                           QStringLiteral("the backend redirected the request to another origin"));
    HttpResponse response;
    response.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.status == 0) {
        const auto error = raw->error();
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw BackendError(0, QStringLiteral("timeout"), QStringLiteral("the backend did not answer in time"));
        throw BackendError(0, QStringLiteral("network"),
                           QStringLiteral("the backend could not be reached: ") + raw->errorString());
    }
    response.body = raw->readAll();
    response.headers = raw->rawHeaderPairs();
    if (response.status >= 400)
        throw BackendError::fromResponse(response.status, response.body);
    co_return response;
}

QJsonValue parseJsonBody(const HttpResponse &response)
{
    if (response.body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A bare scalar (a procedure returning a number) is valid JSON too.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + response.body + "]", &parseError);
        if (parseError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
        throw BackendError(response.status, QStringLiteral("bad_response"),
                           QStringLiteral("the backend's answer is not JSON"));
    }
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace quorin::backend::detail
