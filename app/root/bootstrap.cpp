/*
 * Runs the one-time start-up as a chain of replaceable steps, and holds the default steps with the
 * error hook and media check they use. defaultBootstrapSteps() only fills in functions; nothing
 * runs until bootstrap() calls them in turn and awaits those that return a task. The
 * debug-database choice is settled first because the backend session and the database step both
 * take it. An exception from a step ends the chain and reaches the awaiting caller, except in the
 * web view step, where it is logged.
 */
#include "app/root/bootstrap.h"

#include "app/core/backend/backend_start.h"
#include "app/core/start_task.h"
#include "app/core/desktop/launch_at_login.h"
#include "app/core/desktop/url_schemes.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/core/http_client_factory.h"
#include "app/core/left_from_error.h"
#include "app/core/shared_preferences/shared_preferences.h"
#include "app/core/flags/app_flags.h"
#include "app/core/update/update_feed.h"
#include "app/core/webview/webview_environment.h"
#include "app/db/database_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMutex>

#include <algorithm>
#include <cstdio>

// The category starts at info level, so the "step:" debug lines appear only when debug output is
// switched on for it.
Q_LOGGING_CATEGORY(lcBootstrap, "quorin.app.startup", QtInfoMsg)

namespace quorin::root {

namespace {

constexpr char kUseDebugDbKey[] = "useDebugDb";

// Guards the handler below: setUiErrorHandler() replaces it and reportUiError() copies it under
// this lock.
QMutex uiErrorMutex;
UiErrorHandler &uiErrorHandler()
{
    static UiErrorHandler handler;
    return handler;
}

// As this is a coroutine, its StateError surfaces when the task is awaited, which stops
// bootstrap() before the database step.
QCoro::Task<AppFolders> findAppFolders()
{
    AppFolders folders{db::applicationSupportFolder(), db::documentsFolder()};
    if (folders.applicationSupport.isEmpty())
        throw StateError(QStringLiteral("the application-support folder cannot be found"));
    if (folders.documents.isEmpty())
        throw StateError(QStringLiteral("the documents folder cannot be found"));
    co_return folders;
}

QCoro::Task<> prepareWebViewEnvironment(const AppFolders &folders)
{
    // The application lives without web views: the shell tells the user when the
    // runtime is missing. The profile itself is made by the first web view.
    const QString unavailable = webview::webEngineUnavailableReason();
    // A reason is an ordinary outcome, not an exception: the data folder stays unset and the step
    // still succeeds.
    if (!unavailable.isEmpty()) {
        qCInfo(lcBootstrap, "web views are unavailable: %s", qPrintable(unavailable));
        co_return;
    }
    webview::setWebViewDataFolder(folders.applicationSupport);
    co_return;
}

QCoro::Task<> checkConfigurationAsset()
{
    // Whatever loading yields is dropped; what counts is the exception that co_await passes on to
    // bootstrap().
    auto loading = loadEnvironment();
    co_await loading;
}

} // namespace

BootstrapSteps defaultBootstrapSteps(startup::WarmUpPlan plan)
{
    BootstrapSteps steps;
    steps.readUseDebugDb = [] { return SharedPreferences::instance().getBool(QLatin1String(kUseDebugDbKey)); };
    steps.startUpdateFeedCheck = [] { startTask(update::checkUpdateFeed(), "update feed check"); };
    steps.installUiErrorHook = [] { setUiErrorHandler(handleUiError); };
    steps.findFolders = findAppFolders;
    steps.prepareDatabase = [](bool useDebugDb) { return db::initAppDatabase(useDebugDb); };
    steps.setUpLaunchAtLogin = [] {
        QString appName = QCoreApplication::applicationName();
        if (appName.isEmpty())
            appName = QLatin1String(desktop::kApplicationName);
        desktop::setUpLaunchAtLogin(appName, desktop::executablePath());
    };
    steps.startUrlSchemeRegistration = [] { desktop::registerUrlSchemes(); };
    steps.prepareWebView = prepareWebViewEnvironment;
    steps.initMediaRuntime = [] { initMediaRuntime(); };
    steps.checkConfiguration = checkConfigurationAsset;
    steps.installHttpSettings = [] { AppHttpClientFactory::install(); };
    // The plan lives inside the stored function, and bootstrap() holds its steps by value, so the
    // plan is still there while the container is being made.
    steps.createContainer = [plan = std::move(plan)] { return startup::createContainer(plan); };
    return steps;
}

QCoro::Task<startup::AppContainerPtr> bootstrap(BootstrapSteps steps)
{
    qCDebug(lcBootstrap, "step: %s", "use debug database");
    const std::optional<bool> stored = steps.readUseDebugDb();
    // With nothing stored the notifier keeps its present value: none and true give true, while a
    // stored false gives false. Backend session and database then use the same value.
    useDebugDbNotifier().setValue(stored.value_or(useDebugDbNotifier().value()));
    const bool useDebugDb = useDebugDbNotifier().value();
    backend::setUseDebugBackendSession(useDebugDb);

    qCDebug(lcBootstrap, "step: %s", "update feed check");
    steps.startUpdateFeedCheck();
    qCDebug(lcBootstrap, "step: %s", "error hook");
    steps.installUiErrorHook();

    qCDebug(lcBootstrap, "step: %s", "folders");
    auto finding = steps.findFolders();
    // Lives in this coroutine's frame, so the reference handed to the web view step stays valid
    // while that step is suspended.
    const AppFolders folders = co_await finding;

    qCDebug(lcBootstrap, "step: %s", "database");
    auto preparing = steps.prepareDatabase(useDebugDb);
    co_await preparing;

    qCDebug(lcBootstrap, "step: %s", "launch at login");
    steps.setUpLaunchAtLogin();
    qCDebug(lcBootstrap, "step: %s", "link schemes");
    steps.startUrlSchemeRegistration();

    qCDebug(lcBootstrap, "step: %s", "web view environment");
    // Covers both the call and the await, so a replaced step may throw before it returns a task as
    // well as while it runs.
    try {
        auto webView = steps.prepareWebView(folders);
        co_await webView;
    } catch (...) {
        qCWarning(lcBootstrap, "no web view environment: %s", qPrintable(describeException(std::current_exception())));
    }

    qCDebug(lcBootstrap, "step: %s", "media runtime");
    steps.initMediaRuntime();

    qCDebug(lcBootstrap, "step: %s", "configuration");
    auto checking = steps.checkConfiguration();
    co_await checking;

    qCDebug(lcBootstrap, "step: %s", "HTTP settings");
    steps.installHttpSettings();

    qCDebug(lcBootstrap, "step: %s", "first container");
    auto creating = steps.createContainer();
    // A null container is passed on unchecked; SplashGate treats it as a failed start.
    startup::AppContainerPtr container = co_await creating;
    co_return container;
}

void setUiErrorHandler(UiErrorHandler handler)
{
    QMutexLocker lock(&uiErrorMutex);
    uiErrorHandler() = std::move(handler);
}

void reportUiError(std::exception_ptr error, const QString &stack)
{
    // The handler is copied under the lock and called outside it. QMutex is not recursive, so a
    // handler that itself called setUiErrorHandler() or reportUiError() would otherwise deadlock.
    UiErrorHandler handler;
    {
        QMutexLocker lock(&uiErrorMutex);
        handler = uiErrorHandler();
    }
    if (handler) {
        handler(error, stack);
        return;
    }
    std::fprintf(stderr, "Quorin: %s\n%s\n", qPrintable(describeException(error)), qPrintable(stack));
}

void handleUiError(std::exception_ptr error, const QString &stack)
{
    QString description = describeException(error);
    if (description.isEmpty())
        description = QStringLiteral("<no description>");
    fileErrorReport(description + QStringLiteral(": ") + stack);
}

// Results follow the order of the roots, and a root without the folder adds nothing. With
// /opt/plugins as a root, a match is /opt/plugins/multimedia/libffmpegmediaplugin.so.
QStringList installedMediaBackends(const QStringList &libraryPaths)
{
    QStringList found;
    for (const QString &root : libraryPaths) {
        const QDir folder(QDir(root).filePath(QStringLiteral("multimedia")));
        for (const QString &name : folder.entryList({QStringLiteral("*mediaplugin*.so")}, QDir::Files))
            found << folder.filePath(name);
    }
    return found;
}

void initMediaRuntime()
{
    // Set only once a backend was found, so a call after a failure searches again.
    static bool ready = false;
    if (ready)
        return;
    // Qt Multimedia plays only through a backend plug-in; without one every player stays
    // silent, so the start stops here and says where it looked.
    const QStringList roots = QCoreApplication::libraryPaths();
    if (const QStringList installed = installedMediaBackends(roots); !installed.isEmpty()) {
        // The FFmpeg backend plays what the program plays without further system
        // packages; a backend named in the environment stays the choice.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")
            && std::any_of(installed.cbegin(), installed.cend(),
                           [](const QString &path) { return path.contains(QLatin1String("ffmpegmediaplugin")); }))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        ready = true;
        return;
    }
    QStringList searched;
    for (const QString &root : roots)
        searched << QDir(root).filePath(QStringLiteral("multimedia"));
    const QString message = QStringLiteral("the media runtime is not installed (no multimedia backend in %1)")
                                .arg(searched.join(QStringLiteral(", ")));
    std::fprintf(stderr, "Quorin: %s\n", qPrintable(message));
    throw StateError(message);
}

} // namespace quorin::root
