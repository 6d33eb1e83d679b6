#include "app/core/desktop_paths.h"

#include "app/core/asset_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

bool dropOthersBits(const QByteArray &path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    return ::chmod(path.constData(), info.st_mode & 0700) == 0;
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString folder = absolute;
    while (!QFileInfo(folder).exists()) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &each : std::as_const(missing)) {
        // mkdir's mode is masked by the umask, which cannot widen 0700.
        if (::mkdir(QFile::encodeName(each).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (!QFileInfo(absolute).isDir())
        return false;
    return dropOthersBits(QFile::encodeName(absolute));
}

bool makePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat(descriptor, &info) == 0 && ((info.st_mode & 077) == 0 || ::fchmod(descriptor, info.st_mode & 0700) == 0);
    ::close(descriptor);
    return ok;
}

} // namespace quorin
