#include "app/features/mail/data/graph/graph_http.h"

#include "app/core/graph/graph_links.h"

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
    return graphRelativeLink(link, root).has_value();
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
