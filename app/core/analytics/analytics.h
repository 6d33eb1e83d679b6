#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace quorin {

// Event properties in the order they are sent.
using AnalyticsProperties = QList<std::pair<QString, QJsonValue>>;

// The ingestion endpoint in front of "/track" and "/engage"; tests point it at a local peer.
QUrl analyticsBaseUrl();
void setAnalyticsBaseUrl(const QUrl &url);

// What a report reads at the moment it is made. The main window shell installs the
// device id reader once it exists; the backend start installs the session reader.
struct AnalyticsSources {
    // The device id when it is known. Unset: no shell yet, and reports are dropped.
    std::function<std::optional<QString>()> deviceId;
    // The backend session user's id, none without a session; may throw.
    std::function<std::optional<QString>()> sessionUserId;
};
void setAnalyticsSources(AnalyticsSources sources);

// Records a named event. The name is sent in snake case; the caller's properties come
// after "token", "platform", "distinct_id" and "device_id" and replace any of them.
// Completes once the request has started (or the report was dropped); never throws.
// Nothing is sent while the configuration's analytics token is empty.
QCoro::Task<> trackEvent(QString name, AnalyticsProperties properties = {},
                         std::optional<QString> distinctId = std::nullopt);

// Sets the profile of a signed-in user (its id and e-mail), with the money saved when
// given. Same rules as trackEvent.
QCoro::Task<> identifyUser(QString userId, std::optional<QString> email, std::optional<qint64> moneySaved = std::nullopt);

} // namespace quorin
