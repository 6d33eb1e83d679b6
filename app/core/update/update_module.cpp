#include "app/core/update/update_module.h"

#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"
#include "app/core/start_task.h"
#include "app/core/update/update_checker.h"

#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpdates, "quorin.app.updates", QtInfoMsg)

namespace quorin::update {

UpdateFeedSettings updateFeedSettingsFromConfig(const QJsonObject &config)
{
    UpdateFeedSettings settings;
    const QString address = config.value(QStringLiteral("updateFeedUrl")).toString().trimmed();
    const QUrl endpoint(address, QUrl::StrictMode);
    if (!address.isEmpty() && endpoint.isValid() &&
        (endpoint.scheme() == QLatin1String("https") || endpoint.scheme() == QLatin1String("http")))
        settings.endpoint = endpoint;
    if (config.value(QStringLiteral("updateChannel")).toString().trimmed().compare(QLatin1String("beta"), Qt::CaseInsensitive) == 0)
        settings.channel = FeedChannel::beta;
    return settings;
}

QCoro::Task<> startUpdateFeed()
{
    UpdateFeedSettings settings;
    try {
        const QString text = co_await AssetBundle::instance().loadString(QLatin1String(kConfigAssetKey));
        settings = updateFeedSettingsFromConfig(QJsonDocument::fromJson(text.toUtf8()).object());
    } catch (...) {
        // An unreadable configuration is reported by the start itself; no feed then.
    }
    if (settings.endpoint.isEmpty()) {
        static bool said = false;
        if (!said)
            qCInfo(lcUpdates, "no update feed is configured (updateFeedUrl is empty): updates are not checked");
        said = true;
        co_return;
    }
    setUpdateFeedEndpoint(settings.endpoint);
    UpdateChecker &updater = appUpdateChecker();
    updater.setFeedUrl(feedUrl(settings.channel));
    updater.checkForUpdatesInBackground();
    updater.setScheduledCheckInterval(kScheduledCheckSeconds);
    auto checking = checkUpdateFeed();
    const std::optional<bool> older = co_await checking;
    (void)older; // the flag holds it
}

startup::AppModule updateModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("updates");
    module.onStart.push_back([](startup::AppStart &) { startTask(startUpdateFeed(), "update feed set-up"); });
    return module;
}

} // namespace quorin::update
