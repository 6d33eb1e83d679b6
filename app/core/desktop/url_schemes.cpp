#include "app/core/desktop/url_schemes.h"

#include "app/core/desktop/desktop_entry.h"
#include "app/core/desktop/desktop_worker.h"
#include "app/core/desktop/launch_at_login.h"
#include "app/core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QObject>

namespace quorin::desktop {

namespace {

Q_LOGGING_CATEGORY(lcSchemes, "quorin.desktop.schemes")

constexpr char kEntryGroup[] = "Desktop Entry";
constexpr char kDefaultsGroup[] = "Default Applications";
constexpr char kHandlerPrefix[] = "x-scheme-handler/";

QStringList splitList(const QString &value)
{
    QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    items.removeAll(QString());
    return items;
}

QString joinList(const QStringList &items)
{
    return items.isEmpty() ? QString() : items.join(QLatin1Char(';')) + QLatin1Char(';');
}

void writeIfChanged(const QString &path, const QByteArray &contents, const QByteArray &previous)
{
    if (contents != previous)
        writeFileAtomically(path, contents);
}

struct LaunchFacility {
    QString appName;
    QString executable;
};

} // namespace

QStringList urlSchemes()
{
    return {QString::fromLatin1(kUrlScheme), QString::fromLatin1(kSlackUrlScheme)};
}

namespace detail {

void registerUrlSchemeNow(const QString &scheme, const QString &executable)
{
    if (scheme.isEmpty() || scheme.contains(QLatin1Char(';')) || scheme.contains(QLatin1Char('='))
        || scheme.contains(QLatin1Char('\n')))
        throw FormatError(QStringLiteral("not a link scheme: %1").arg(scheme));
    if (executable.isEmpty() || !QFileInfo(executable).isAbsolute())
        throw StateError(QStringLiteral("the link handler needs the program's absolute path"));
    const QString mimeType = QLatin1String(kHandlerPrefix) + scheme;

    const QString entryPath = desktopEntryPath();
    const QByteArray previousEntry = readFileIfExists(entryPath);
    KeyFile entry = KeyFile::parse(previousEntry);
    const QString group = QLatin1String(kEntryGroup);
    QStringList types = splitList(entry.value(group, QStringLiteral("MimeType")));
    if (!types.contains(mimeType))
        types << mimeType;
    entry.setValue(group, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(group, QStringLiteral("Name"), QString::fromLatin1(kApplicationName));
    // The program path is always quoted and the link passed as one argument, so neither
    // a space in the path nor the link's text can split into other arguments.
    entry.setValue(group, QStringLiteral("Exec"), quoteExecArgument(executable) + QStringLiteral(" %u"));
    entry.setValue(group, QStringLiteral("Terminal"), QStringLiteral("false"));
    // A link handler, not a menu item.
    entry.setValue(group, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    entry.setValue(group, QStringLiteral("MimeType"), joinList(types));
    writeIfChanged(entryPath, entry.serialize(), previousEntry);

    // Plain text, not QSettings, which would rewrite the file's keys and lists.
    const QString listPath = mimeAppsListPath();
    const QByteArray previousList = readFileIfExists(listPath);
    KeyFile list = KeyFile::parse(previousList);
    list.setValue(QLatin1String(kDefaultsGroup), mimeType, QLatin1String(kDesktopEntryName) + QLatin1Char(';'));
    writeIfChanged(listPath, list.serialize(), previousList);
}

void unregisterUrlSchemesNow()
{
    const QString listPath = mimeAppsListPath();
    const QByteArray previousList = readFileIfExists(listPath);
    if (!previousList.isEmpty()) {
        KeyFile list = KeyFile::parse(previousList);
        const QString defaults = QLatin1String(kDefaultsGroup);
        for (const QString &scheme : urlSchemes()) {
            const QString mimeType = QLatin1String(kHandlerPrefix) + scheme;
            QStringList handlers = splitList(list.value(defaults, mimeType));
            if (!handlers.removeAll(QLatin1String(kDesktopEntryName)))
                continue;
            if (handlers.isEmpty())
                list.remove(defaults, mimeType);
            else
                list.setValue(defaults, mimeType, joinList(handlers));
        }
        writeIfChanged(listPath, list.serialize(), previousList);
    }

    const QString entryPath = desktopEntryPath();
    const QByteArray previousEntry = readFileIfExists(entryPath);
    if (previousEntry.isEmpty())
        return;
    KeyFile entry = KeyFile::parse(previousEntry);
    const QString group = QLatin1String(kEntryGroup);
    QStringList types = splitList(entry.value(group, QStringLiteral("MimeType")));
    for (const QString &scheme : urlSchemes())
        types.removeAll(QLatin1String(kHandlerPrefix) + scheme);
    if (types.isEmpty()) {
        QFile file(entryPath);
        if (!file.remove())
            throw StateError(QStringLiteral("cannot remove %1: %2").arg(entryPath, file.errorString()));
        return;
    }
    entry.setValue(group, QStringLiteral("MimeType"), joinList(types));
    writeIfChanged(entryPath, entry.serialize(), previousEntry);
}

} // namespace detail

QCoro::Task<> registerUrlScheme(const QString &scheme)
{
    const QString executable = executablePath();
    const LaunchFacility launch{detail::recordedAppName(), detail::recordedExecutable()};
    auto work = detail::runOnDesktopWorker([scheme, executable, launch] {
        detail::registerUrlSchemeNow(scheme, executable);
        // The scheme stays registered whatever happens to the autostart entry.
        try {
            if (detail::launchAtLoginEntryPresentNow())
                detail::enableLaunchAtLoginNow(launch.appName, launch.executable);
        } catch (const std::exception &error) {
            qCWarning(lcSchemes, "launch at login not rewritten: %s", error.what());
        }
    });
    co_await work;
}

void registerUrlSchemes()
{
    for (const QString &scheme : urlSchemes()) {
        // Each registration is queued on the one desktop worker, so they run in order.
        [](QString s) -> QCoro::Task<> {
            try {
                auto registration = registerUrlScheme(s);
                co_await registration;
            } catch (const std::exception &error) {
                qCWarning(lcSchemes, "link scheme %s not registered: %s", qPrintable(s), error.what());
            }
        }(scheme);
    }
}

QCoro::Task<> unregisterUrlSchemes()
{
    auto work = detail::runOnDesktopWorker([] { detail::unregisterUrlSchemesNow(); });
    co_await work;
}

} // namespace quorin::desktop
