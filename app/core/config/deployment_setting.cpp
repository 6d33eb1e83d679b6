/*
 * Looks up single settings in the configuration asset and logs which channels stay off for want of
 * one.
 */
#include "app/core/config/deployment_setting.h"

#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_LOGGING_CATEGORY(lcDeployment, "quorin.deployment", QtInfoMsg)

namespace quorin {

QCoro::Task<QString> deploymentSetting(QString key)
{
    QString value;
    try {
        const QString text = co_await AssetBundle::instance().loadString(QLatin1String(kConfigAssetKey));
        // A value that is not a JSON string also comes out empty, because toString() does not
        // convert numbers or booleans.
        value = QJsonDocument::fromJson(text.toUtf8()).object().value(key).toString().trimmed();
    } catch (...) {
        // An unreadable configuration is reported by the start itself.
    }
    co_return value;
}

void logUnsetDeployment(const QString &key, const QString &what)
{
    static QMutex mutex;
    static QSet<QString> said;
    // Covers both the test and the insert, so two threads cannot both log the same key.
    const QMutexLocker lock(&mutex);
    if (said.contains(key))
        return;
    said.insert(key);
    qCInfo(lcDeployment).noquote() << what << "stays off:" << key << "is not set in the configuration";
}

} // namespace quorin
