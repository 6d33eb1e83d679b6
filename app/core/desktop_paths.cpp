#include "app/core/desktop_paths.h"

#include "app/core/asset_bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

namespace quorin {

namespace {

struct IdentityState {
    QMutex mutex;
    PackageIdentityQuery query;
    bool asked = false;
    std::optional<QString> packageRoot;
};

IdentityState &identity()
{
    static IdentityState state;
    return state;
}

} // namespace

void setPackageIdentityQuery(PackageIdentityQuery query)
{
    QMutexLocker lock(&identity().mutex);
    identity().query = std::move(query);
    identity().asked = false;
    identity().packageRoot.reset();
}

QString notificationIconUri()
{
    std::optional<QString> packageRoot;
    {
        QMutexLocker lock(&identity().mutex);
        if (!identity().asked) {
            identity().asked = true;
            if (identity().query)
                identity().packageRoot = identity().query();
        }
        packageRoot = identity().packageRoot;
    }
    const QString absolute = QFileInfo(AssetBundle::instance().filePath(QLatin1String(kNotificationIconAsset))).absoluteFilePath();
    if (packageRoot)
        return QStringLiteral("ms-appx:///") + QDir(*packageRoot).relativeFilePath(absolute);
    return QUrl::fromLocalFile(absolute).toString();
}

PackageInfo packageInfo()
{
    const QString full = QStringLiteral(QUORIN_VERSION);
    const qsizetype plus = full.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return {full, QString()};
    return {full.left(plus), full.mid(plus + 1)};
}

} // namespace quorin
