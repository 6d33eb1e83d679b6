#pragma once

#include "app/core/errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

class QNetworkAccessManager;

namespace quorin::integrations {

// Why an integration step failed. Only `refused` (the service answered and said no)
// is a reason to ask the user to reconnect the account.
enum class IntegrationFailure { refused, network, invalidAnswer, cancelled, timedOut };

class IntegrationError : public Error {
public:
    IntegrationError(IntegrationFailure kind, QString message) : Error(std::move(message)), m_kind(kind) {}
    QString typeName() const override { return QStringLiteral("IntegrationError"); }
    IntegrationFailure kind() const { return m_kind; }

private:
    IntegrationFailure m_kind;
};

struct HttpAnswer {
    // 0 when no HTTP answer arrived (connection refused, time-out, ...).
    int status = 0;
    QByteArray body;
    // The transport's description when `status` is 0; never holds request contents.
    QString transportError;

    // The body as a JSON object; empty when it is not one.
    QJsonObject json() const;
};

// The client shared by the integration requests (made through AppHttpClientFactory).
QNetworkAccessManager *integrationHttp();

// Sends the request and collects the answer whatever its status; never throws for
// HTTP or transport errors (the caller decides from `status`).
QCoro::Task<HttpAnswer> sendHttp(QByteArray method, QNetworkRequest request, QByteArray body = {});

// "a=1&b=2", form-encoded (spaces as "%20", "+" encoded).
QByteArray formBody(const QList<std::pair<QString, QString>> &fields);

// Throws IntegrationError(network) when no HTTP answer arrived.
void requireHttpAnswer(const HttpAnswer &answer, const QString &what);

} // namespace quorin::integrations
