#include "app/core/update/update_feed.h"

#include "app/core/desktop_paths.h"
#include "app/core/http_client_factory.h"
#include "app/core/flags/app_flags.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin::update {

namespace {

// The maker's update host. Unset until the program sets it, and then nothing is asked.
QUrl &endpoint()
{
    static QUrl url;
    return url;
}

} // namespace

QUrl updateFeedEndpoint()
{
    return endpoint();
}

void setUpdateFeedEndpoint(const QUrl &url)
{
    endpoint() = url;
}

QUrl feedUrl(FeedChannel channel)
{
    QUrl base = endpoint();
    if (!base.isValid() || base.isRelative())
        return {};
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base.resolved(QUrl(QString::fromLatin1(channel == FeedChannel::beta ? kBetaFeedFile : kStableFeedFile)));
}

std::optional<qint64> platformBuildFromFeed(const QByteArray &feed)
{
    // "Inside one tag": nothing between the two attributes may close it.
    static const QRegularExpression osFirst(
        QStringLiteral(R"(sparkle:os\s*=\s*["']linux["'][^>]*?sparkle:version\s*=\s*["']([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression versionFirst(
        QStringLiteral(R"(sparkle:version\s*=\s*["']([^"']*)["'][^>]*?sparkle:os\s*=\s*["']linux["'])"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailingDigits(QStringLiteral(R"((\d+)$)"));

    const QString text = QString::fromUtf8(feed);
    QRegularExpressionMatch match = osFirst.match(text);
    if (!match.hasMatch())
        match = versionFirst.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch digits = trailingDigits.match(match.captured(1).trimmed());
    if (!digits.hasMatch())
        return std::nullopt;
    return parseBuildNumber(digits.captured(1));
}

std::optional<qint64> parseBuildNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void setFeedOlderThanBuild(bool older)
{
    feedOlderThanBuildNotifier().setValue(older);
}

QCoro::Task<std::optional<bool>> checkUpdateFeed()
{
    return checkUpdateFeed(packageInfo().buildNumber);
}

QCoro::Task<std::optional<bool>> checkUpdateFeed(QString runningBuild)
{
    try {
        const QUrl url = feedUrl(FeedChannel::stable);
        if (url.isEmpty())
            co_return std::nullopt;
        std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
        QNetworkRequest request(url);
        std::unique_ptr<QNetworkReply> reply(client->get(request));
        QNetworkReply *pending = reply.get();
        co_await pending;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            co_return std::nullopt;
        const std::optional<qint64> feedBuild = platformBuildFromFeed(reply->readAll());
        const std::optional<qint64> running = parseBuildNumber(runningBuild);
        if (!feedBuild || !running)
            co_return std::nullopt;
        const bool older = *feedBuild < *running;
        setFeedOlderThanBuild(older);
        co_return older;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace quorin::update
