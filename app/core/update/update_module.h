#pragma once

#include "app/core/startup/app_module.h"
#include "app/core/update/update_feed.h"

#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace quorin::update {

// The configuration asset's "updateFeedUrl" (the folder of both feeds; empty: no update
// checks) and "updateChannel" ("beta", anything else is the stable feed).
struct UpdateFeedSettings {
    QUrl endpoint;
    FeedChannel channel = FeedChannel::stable;
    bool operator==(const UpdateFeedSettings &) const = default;
};
UpdateFeedSettings updateFeedSettingsFromConfig(const QJsonObject &config);

// Sets the program up from the configuration: with a feed, the endpoint, the start's feed
// check and the updater on the configured channel, checking now and every hour; without
// one, a single log line and nothing else. Never fails.
QCoro::Task<> startUpdateFeed();

// The update feed as one module of the program.
startup::AppModule updateModule();

} // namespace quorin::update
