#include "app/core/webview/webview_environment.h"

#include "app/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QLibraryInfo>
#include <QPointer>
#include <QWebEngineProfile>

#include <unistd.h>

namespace quorin::webview {

namespace {

constexpr char kProfileName[] = "quorin";

QPointer<QWebEngineProfile> &profileSlot()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

QString &dataFolderSlot()
{
    static QString folder;
    return folder;
}

// The same places, in the same order, as Qt WebEngine itself looks.
QString resourcesFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(QStringLiteral("resources"));
}

} // namespace

QString webEngineProcessPath()
{
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(besideProgram).isExecutable())
        return besideProgram;
    return QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(name);
}

QString webEngineUnavailableReason()
{
    const QFileInfo process(webEngineProcessPath());
    if (!process.isFile() || !process.isExecutable())
        return QStringLiteral("no Qt WebEngine helper program at %1").arg(process.filePath());
    const QFileInfo resources(QDir(resourcesFolder()).filePath(QStringLiteral("qtwebengine_resources.pak")));
    if (!resources.isReadable())
        return QStringLiteral("no Qt WebEngine resources at %1").arg(resources.filePath());
    // Without it Qt WebEngine's context fails to start (the offscreen platform has none).
    const QOpenGLContext *share = QOpenGLContext::globalShareContext();
    if (!share || !share->isValid())
        return QStringLiteral("the platform \"%1\" gives no shared OpenGL context").arg(QGuiApplication::platformName());
    // The browser's sandbox refuses to run as root and ends the whole process.
    if (::geteuid() == 0 && qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") != QLatin1String("1")
        && !qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return QStringLiteral("running as root with the browser sandbox on (set QTWEBENGINE_DISABLE_SANDBOX=1)");
    return {};
}

bool webEngineRuntimeAvailable()
{
    return webEngineUnavailableReason().isEmpty();
}

QWebEngineProfile *createWebViewEnvironment(const QString &applicationSupportFolder)
{
    if (QWebEngineProfile *existing = profileSlot())
        return existing;
    if (!webEngineRuntimeAvailable())
        throw StateError(QStringLiteral("Qt WebEngine cannot start: %1").arg(webEngineUnavailableReason()));
    if (applicationSupportFolder.isEmpty())
        throw StateError(QStringLiteral("no folder for the web view data"));
    const QString root = QDir(applicationSupportFolder).filePath(QStringLiteral("webview"));
    if (!QDir().mkpath(root))
        throw StateError(QStringLiteral("cannot create %1").arg(root));

    auto *profile = new QWebEngineProfile(QLatin1String(kProfileName), QCoreApplication::instance());
    profile->setPersistentStoragePath(QDir(root).filePath(QStringLiteral("storage")));
    profile->setCachePath(QDir(root).filePath(QStringLiteral("cache")));
    profileSlot() = profile;
    return profile;
}

void setWebViewDataFolder(const QString &applicationSupportFolder)
{
    dataFolderSlot() = applicationSupportFolder;
}

QWebEngineProfile *webViewEnvironment()
{
    if (QWebEngineProfile *existing = profileSlot())
        return existing;
    if (dataFolderSlot().isEmpty())
        return nullptr;
    try {
        return createWebViewEnvironment(dataFolderSlot());
    } catch (const StateError &error) {
        qWarning("no web view environment: %s", qPrintable(error.message()));
        return nullptr;
    }
}

QWebEngineProfile *existingWebViewEnvironment()
{
    return profileSlot();
}

} // namespace quorin::webview
