#include "app/features/mail/data/mail_deployment.h"

#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_LOGGING_CATEGORY(lcMailDeployment, "quorin.mail.deployment", QtInfoMsg)

namespace quorin {

QCoro::Task<QString> mailDeploymentSetting(QString key)
{
    QString value;
    try {
        const QString text = co_await AssetBundle::instance().loadString(QLatin1String(kConfigAssetKey));
        value = QJsonDocument::fromJson(text.toUtf8()).object().value(key).toString().trimmed();
    } catch (...) {
        // An unreadable configuration is reported by the start itself.
    }
    co_return value;
}

void logUnsetMailDeployment(const QString &key, const QString &what)
{
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (said.contains(key))
        return;
    said.insert(key);
    qCInfo(lcMailDeployment).noquote() << what << "stays off:" << key << "is not set in the configuration";
}

} // namespace quorin
