#include "app/core/desktop/launch_at_login.h"

#include "app/core/desktop/desktop_entry.h"
#include "app/core/desktop/desktop_worker.h"
#include "app/core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace quorin::desktop {

namespace {

constexpr char kGroup[] = "Desktop Entry";

struct Recorded {
    QMutex mutex;
    QString appName;
    QString executable;
};

Recorded &recorded()
{
    static Recorded state;
    return state;
}

bool switchedOffByUser(const KeyFile &entry)
{
    const QString group = QLatin1String(kGroup);
    return entry.value(group, QStringLiteral("Hidden")) == QLatin1String("true")
        || entry.value(group, QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false");
}

} // namespace

void setUpLaunchAtLogin(const QString &appName, const QString &executablePath)
{
    QMutexLocker lock(&recorded().mutex);
    recorded().appName = appName;
    recorded().executable = executablePath;
}

namespace detail {

QString recordedAppName()
{
    QMutexLocker lock(&recorded().mutex);
    return recorded().appName.isEmpty() ? QString::fromLatin1(kApplicationName) : recorded().appName;
}

QString recordedExecutable()
{
    {
        QMutexLocker lock(&recorded().mutex);
        if (!recorded().executable.isEmpty())
            return recorded().executable;
    }
    return executablePath();
}

bool launchAtLoginEnabledNow(const QString &executable)
{
    const QByteArray text = readFileIfExists(autostartEntryPath());
    if (text.isEmpty())
        return false;
    const KeyFile entry = KeyFile::parse(text);
    return !switchedOffByUser(entry)
        && execProgram(entry.value(QLatin1String(kGroup), QStringLiteral("Exec"))) == executable;
}

bool launchAtLoginEntryPresentNow()
{
    const QByteArray text = readFileIfExists(autostartEntryPath());
    return !text.isEmpty() && !switchedOffByUser(KeyFile::parse(text));
}

void enableLaunchAtLoginNow(const QString &appName, const QString &executable)
{
    if (executable.isEmpty() || !QFileInfo(executable).isAbsolute())
        throw StateError(QStringLiteral("launch at login needs the program's absolute path"));
    const QString path = autostartEntryPath();
    KeyFile entry = KeyFile::parse(readFileIfExists(path));
    const QString group = QLatin1String(kGroup);
    entry.setValue(group, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(group, QStringLiteral("Name"), appName);
    // No arguments: the program starts as it would from its own icon.
    entry.setValue(group, QStringLiteral("Exec"), quoteExecArgument(executable));
    entry.setValue(group, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setValue(group, QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    entry.remove(group, QStringLiteral("Hidden"));
    const QByteArray contents = entry.serialize();
    if (contents != readFileIfExists(path))
        writeFileAtomically(path, contents);
}

void disableLaunchAtLoginNow()
{
    const QString path = autostartEntryPath();
    QFile file(path);
    if (file.exists() && !file.remove())
        throw StateError(QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
}

} // namespace detail

QCoro::Task<bool> isLaunchAtLoginEnabled()
{
    const QString executable = detail::recordedExecutable();
    bool enabled = false;
    auto work = detail::runOnDesktopWorker([executable, &enabled] { enabled = detail::launchAtLoginEnabledNow(executable); });
    co_await work;
    co_return enabled;
}

QCoro::Task<> setLaunchAtLogin(bool enabled)
{
    const QString appName = detail::recordedAppName();
    const QString executable = detail::recordedExecutable();
    auto work = detail::runOnDesktopWorker([enabled, appName, executable] {
        if (enabled)
            detail::enableLaunchAtLoginNow(appName, executable);
        else
            detail::disableLaunchAtLoginNow();
    });
    co_await work;
}

} // namespace quorin::desktop
