#include "app/features/mail/data/graph/graph_http.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quorin {

QUrl defaultGraphRoot()
{
    return QUrl(QStringLiteral("https://graph.microsoft.com/v1.0"));
}

QString odataString(const QString &value)
{
    QString doubled = value;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return doubled;
}

bool isGraphLinkUnderRoot(const QString &link, const QUrl &root)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != root.scheme() || url.host() != root.host() || url.port() != root.port()
        || !url.userInfo().isEmpty())
        return false;
    QString rootPath = root.path(QUrl::FullyEncoded);
    while (rootPath.endsWith(QLatin1Char('/')))
        rootPath.chop(1);
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(rootPath + QLatin1Char('/')))
        return false;
    for (const QString &segment : path.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
    }
    return true;
}

QJsonObject graphJsonObject(const ServiceHttpAnswer &answer, const QString &what)
{
    if (answer.status == 0)
        throw ServiceRequestError(what + QStringLiteral(" failed: ") + answer.transportError, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw ServiceRequestError(what + QStringLiteral(": the answer is not a JSON object"), answer.status);
    return document.object();
}

} // namespace quorin
