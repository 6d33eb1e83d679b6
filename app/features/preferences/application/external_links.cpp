#include "app/features/preferences/application/external_links.h"

#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace quorin::preferences {

ExternalHosts configuredExternalHosts()
{
    ExternalHosts hosts;
    QFile file(AssetBundle::instance().filePath(QString::fromLatin1(kConfigAssetKey)));
    if (!file.open(QIODevice::ReadOnly))
        return hosts;
    const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    const auto take = [&config](const char *key, QString &into) {
        const QString value = config.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            into = value;
    };
    take("websiteHost", hosts.website);
    take("googleCalendarHost", hosts.googleCalendar);
    return hosts;
}

bool isPlainHostName(const QString &host)
{
    static const QRegularExpression plain(
        QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$"));
    return host.size() <= 253 && plain.match(host).hasMatch();
}

std::optional<QUrl> externalPageUrl(const QString &host, const QString &path, const QList<std::pair<QString, QString>> &query)
{
    if (!isPlainHostName(host) || !path.startsWith(u'/') || path.startsWith(QStringLiteral("//")))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (const auto &[key, value] : query)
            items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)), QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(items);
    }
    if (!url.isValid() || url.host() != host || url.path() != path)
        return std::nullopt;
    return url;
}

std::optional<QUrl> termsPageUrl(const ExternalHosts &hosts)
{
    return externalPageUrl(hosts.website, QStringLiteral("/terms"));
}

std::optional<QUrl> privacyPageUrl(const ExternalHosts &hosts)
{
    return externalPageUrl(hosts.website, QStringLiteral("/privacy"));
}

std::optional<QUrl> googleCalendarSettingsUrl(const ExternalHosts &hosts)
{
    return externalPageUrl(hosts.googleCalendar, QStringLiteral("/calendar/r/settings"));
}

} // namespace quorin::preferences
