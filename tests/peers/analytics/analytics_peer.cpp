#include "tests/peers/analytics/analytics_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QRegularExpression>

namespace quorin::test {

AnalyticsPeer::AnalyticsPeer(QObject *parent) : QObject(parent), m_server(std::make_unique<QHttpServer>())
{
    for (const char *path : {"/track", "/engage"}) {
        const QString name = QString::fromLatin1(path);
        m_server->route(name, QHttpServerRequest::Method::Post,
                        [this, name](const QHttpServerRequest &request) { return handle(name, request); });
    }
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

AnalyticsPeer::~AnalyticsPeer() = default;

QUrl AnalyticsPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QHttpServerResponse AnalyticsPeer::handle(const QString &path, const QHttpServerRequest &request)
{
    Received received;
    received.path = path;
    received.query = request.url().query(QUrl::FullyEncoded);
    received.contentType = request.value("Content-Type");
    received.body = request.body();

    const auto refuse = [this](const QString &problem) {
        ++m_refused;
        m_lastProblem = problem;
        return QHttpServerResponse("text/plain", QByteArray("0"), QHttpServerResponse::StatusCode::BadRequest);
    };
    if (received.contentType != "application/x-www-form-urlencoded")
        return refuse(QStringLiteral("wrong Content-Type"));
    // One form field; the value is percent-encoded, so it holds no raw "+", "/" or "=".
    static const QRegularExpression form(QStringLiteral("^data=([A-Za-z0-9%]*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(received.body));
    if (!match.hasMatch())
        return refuse(QStringLiteral("the body is not one form field \"data\""));
    const QByteArray base64 = QByteArray::fromPercentEncoding(match.captured(1).toLatin1());
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || base64.size() % 4 != 0)
        return refuse(QStringLiteral("\"data\" is not padded standard base64"));
    received.json = *decoded;
    QJsonParseError error;
    if (!QJsonDocument::fromJson(received.json, &error).isObject())
        return refuse(QStringLiteral("\"data\" is not a JSON object"));
    m_received << received;
    return QHttpServerResponse("text/plain", QByteArray("1"));
}

} // namespace quorin::test
