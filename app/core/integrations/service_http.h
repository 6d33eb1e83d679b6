#pragma once

#include "app/core/errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <utility>

namespace quorin {

class OperationToken;

// A service refused a request or gave no answer. `status` is 0 without an answer.
class ServiceRequestError : public Error {
public:
    ServiceRequestError(QString message, int status) : Error(std::move(message)), m_status(status) {}
    QString typeName() const override { return QStringLiteral("ServiceRequestError"); }
    int status() const { return m_status; }

private:
    int m_status;
};

struct ServiceHttpAnswer {
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;
    QString transportError;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The body as a JSON object; empty when it is not one.
    QJsonObject json() const;
};

// `root` with the path segments appended, each percent-encoded whole, so an id holding
// "/", "?", "#" or ".." stays one segment.
QUrl serviceUrl(const QUrl &root, const QStringList &segments, const QList<std::pair<QString, QString>> &query = {});

// One request with "Authorization: Bearer <token>" (and a JSON body when given), through
// the application's HTTP client factory, whose clients keep credentials to their origin.
QCoro::Task<ServiceHttpAnswer> sendServiceRequest(QByteArray method, QUrl url, QString token,
                                                    QByteArray jsonBody = {}, bool sendJsonType = true);

// The same with the operation's token; a 401 renews the token once and sends again.
QCoro::Task<ServiceHttpAnswer> sendAuthorized(OperationToken &token, QByteArray method, QUrl url,
                                               QByteArray jsonBody = {}, bool sendJsonType = true);

// A body of any media type, with headers of its own beside Authorization.
struct ServiceRequestBody {
    QByteArray bytes;
    QByteArray contentType; // no Content-Type when empty
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// One authorized request with that body; a 401 renews the token once and sends again.
QCoro::Task<ServiceHttpAnswer> sendAuthorizedBody(OperationToken &token, QByteArray method, QUrl url, ServiceRequestBody body);
QCoro::Task<ServiceHttpAnswer> sendServiceBody(QByteArray method, QUrl url, QString token, ServiceRequestBody body);

// A request without Authorization, for addresses that are their own credential (an upload
// session a service handed out): the token must never reach them.
QCoro::Task<ServiceHttpAnswer> sendUnauthorizedBody(QByteArray method, QUrl url, ServiceRequestBody body);

// Throws ServiceRequestError unless the answer is a 2xx (or exactly `expectedStatus`).
void requireSuccess(const ServiceHttpAnswer &answer, const QString &what, int expectedStatus = 0);

} // namespace quorin
