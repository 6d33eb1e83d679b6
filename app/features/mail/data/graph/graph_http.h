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

// A Graph mail request that got no usable answer. `status` is 0 without an HTTP answer.
class GraphMailError : public Error {
public:
    GraphMailError(QString message, int status) : Error(std::move(message)), m_status(status) {}
    QString typeName() const override { return QStringLiteral("GraphMailError"); }
    int status() const { return m_status; }

private:
    int m_status;
};

struct GraphAnswer {
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;
    QByteArray contentType;
    QString transportError;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The body decoded by the charset of its Content-Type (UTF-8 when none is named) and
    // read as JSON. Throws GraphMailError when it is not a JSON object.
    QJsonObject jsonObject(const QString &what) const;
};

// "https://graph.microsoft.com/v1.0": the address every Graph mail request starts from.
QUrl defaultGraphRoot();

// `root` with the path segments appended, each percent-encoded whole (an id holding "/",
// "?", "#" or ".." stays one segment), and the query's values percent-encoded; Graph's
// option names keep their "$".
QUrl graphUrl(const QUrl &root, const QStringList &segments, const QList<std::pair<QString, QString>> &query = {});

// The text of `value` inside single quotes of an OData filter: quotes doubled.
QString odataString(const QString &value);

// One request with "Authorization: Bearer <token>", and "Content-Type: application/json"
// when `jsonType` is set, through the application's HTTP client factory, whose clients
// keep credentials to their own origin on redirects. A token with a line break is never
// sent; the answer then carries a transport error.
QCoro::Task<GraphAnswer> sendGraphRequest(QByteArray method, QUrl url, QString token, QByteArray body = {},
                                          bool jsonType = false);

} // namespace quorin
