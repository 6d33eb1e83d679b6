#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace quorin::backend::detail {

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;
};

// Wakes the waiting request when its reply finishes or is destroyed with its client.
class ReplyWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// Sends one request and waits for its answer. A status of 400 or more throws the
// service's error (BackendError::fromResponse); no answer within `timeoutMs` of silence,
// or a transport failure, throws BackendError with status 0.
QCoro::Task<HttpResponse> send(QNetworkAccessManager *client, QByteArray method, QNetworkRequest request,
                               QByteArray body, int timeoutMs);

// The answer's body as JSON; an empty body is null. Anything else throws BackendError
// "bad_response".
QJsonValue parseJsonBody(const HttpResponse &response);

} // namespace quorin::backend::detail
