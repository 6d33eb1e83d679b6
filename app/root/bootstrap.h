#pragma once

// The application's one-time start-up sequence, run behind the splash.

#include "app/core/startup/app_container.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace quorin::root {

struct AppFolders {
    QString applicationSupport;
    QString documents;
};

// The steps of bootstrap(), in the order they run. Each may be replaced (tests do);
// defaultBootstrapSteps() gives the program's own.
struct BootstrapSteps {
    // 1. The stored "useDebugDb" flag, none when absent.
    std::function<std::optional<bool>()> readUseDebugDb;
    // 2. Started, not waited for; handles its own errors.
    std::function<void()> startUpdateFeedCheck;
    // 3.
    std::function<void()> installUiErrorHook;
    // 4. Fails when a folder cannot be named.
    std::function<QCoro::Task<AppFolders>()> findFolders;
    // 5. Moves a file left in the documents folder into place and opens the database.
    std::function<QCoro::Task<>(bool useDebugDb)> prepareDatabase;
    // 6. Records the application's name and program for launch at login.
    std::function<void()> setUpLaunchAtLogin;
    // 7. Started, not waited for; its failures end only the registration.
    std::function<void()> startUrlSchemeRegistration;
    // 8. Any failure here only leaves the process without a web view environment.
    std::function<QCoro::Task<>(const AppFolders &folders)> prepareWebView;
    // 9. Throws when the media runtime's native libraries are missing.
    std::function<void()> initMediaRuntime;
    // 10. Throws when the configuration asset is missing or malformed.
    std::function<QCoro::Task<>()> checkConfiguration;
    // 11.
    std::function<void()> installHttpSettings;
    // 12. The first container, warmed up.
    std::function<QCoro::Task<startup::AppContainerPtr>()> createContainer;
};

// The program's own steps; the first container is warmed up with `plan`.
BootstrapSteps defaultBootstrapSteps(startup::WarmUpPlan plan);

// Runs the steps in order and returns the first container. Rethrows the error of a step
// the application cannot live without; the splash then stays with what failed.
QCoro::Task<startup::AppContainerPtr> bootstrap(BootstrapSteps steps);

// The error hook of the interface: screens hand what they could not build to it.
using UiErrorHandler = std::function<void(std::exception_ptr error, const QString &stack)>;
void setUiErrorHandler(UiErrorHandler handler);
// Hands an error to the installed handler; before bootstrap installed one it is printed.
void reportUiError(std::exception_ptr error, const QString &stack);
// Files one automatic error report "<description>: <stack>" and prints nothing.
void handleUiError(std::exception_ptr error, const QString &stack);

// Checks once per process that the media runtime can play: a multimedia backend is
// installed. Throws StateError naming where it looked when none is.
void initMediaRuntime();
// The multimedia backend plug-ins ("multimedia/*mediaplugin*.so") under the given plug-in
// roots; empty when there is none.
QStringList installedMediaBackends(const QStringList &libraryPaths);

} // namespace quorin::root
