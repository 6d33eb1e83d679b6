#include "app/features/mail/data/graph/graph_http.h"

#include "app/core/http_client_factory.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin {

namespace {

QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            QByteArray name = trimmed.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

} // namespace

QJsonObject GraphAnswer::jsonObject(const QString &what) const
{
    QByteArray utf8 = body;
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty() && charset.compare("utf-8", Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            throw GraphMailError(what + QStringLiteral(": unknown character set ") + QString::fromLatin1(charset), status);
        const QString text = decoder.decode(body);
        utf8 = text.toUtf8();
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw GraphMailError(what + QStringLiteral(": the answer is not a JSON object"), status);
    return document.object();
}

QUrl defaultGraphRoot()
{
    return QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"));
}

QUrl graphUrl(const QUrl &root, const QStringList &segments, const QList<std::pair<QString, QString>> &query)
{
    QString path = root.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url = root;
    url.setPath(path, QUrl::StrictMode);
    QStringList pairs;
    for (const auto &[key, value] : query)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key, "$") + '=' + QUrl::toPercentEncoding(value));
    url.setQuery(pairs.isEmpty() ? QString() : pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QString odataString(const QString &value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return doubled;
}

QCoro::Task<GraphAnswer> sendGraphRequest(QByteArray method, QUrl url, QString token, QByteArray body, bool jsonType)
{
    GraphAnswer answer;
    if (token.isEmpty() || token.contains(QLatin1Char('\r')) || token.contains(QLatin1Char('\n'))) {
        answer.transportError = QStringLiteral("no usable access token");
        co_return answer;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    if (jsonType)
        request.setRawHeader("Content-Type", "application/json");
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply(client->sendCustomRequest(request, method, body));
    co_await reply.get();
    if (isRefusedRedirect(*reply)) {
        answer.transportError = QStringLiteral("redirected to another origin");
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    answer.body = reply->readAll();
    if (answer.status == 0)
        answer.transportError = reply->errorString();
    co_return answer;
}

} // namespace quorin
