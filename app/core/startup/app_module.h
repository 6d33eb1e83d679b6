#pragma once

// What one part of the application adds to the running program. The composition root
// lists every module once, in order; nothing else in the program registers anything.

#include "app/core/startup/app_container.h"
#include "app/core/state/value_notifier.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace quorin::engine {
class PluginRegistrar;
}

namespace quorin::startup {

// The router's named routes.
inline constexpr char kMainRoute[] = "/";
inline constexpr char kAuthRoute[] = "/auth";

// What a module's start-up hook may use. The hooks run once, after the engine's view
// exists and before the first container is made.
struct AppStart {
    engine::PluginRegistrar &plugins;
    // The engine's view, and the same as a plain object: objects parented to it live as
    // long as the program's window.
    QWidget *view = nullptr;
    QObject *owner = nullptr;
    // The container of the signed-in state now on screen; null while none is (before the
    // first one is warmed up, or between a disposal and its successor).
    std::function<AppContainer *()> currentContainer;
};

// The page of a named route, built inside the container that is on screen.
struct RoutePage {
    QString path;
    std::function<QWidget *(QWidget *parent, AppContainer &container)> build;
};

// What the root's view reads of the local preferences.
struct StoredAppearance {
    std::optional<QString> themeMode; // "system", "light" or "dark"
    std::optional<double> textScaler;
    // The pixel ratio the user wants the interface drawn at; none follows the window's.
    std::optional<double> devicePixelRatio;
    bool operator==(const StoredAppearance &) const = default;
};

// The stored appearance of one container; none while the local preferences load.
using AppearanceNotifier = ValueNotifier<std::optional<StoredAppearance>>;
using AppearanceSource = std::function<std::shared_ptr<AppearanceNotifier>(AppContainer &)>;

struct AppModule {
    QString name;
    // Registration names of the native plug-ins the module uses; a missing one is named
    // in the log at start (the module then runs without it).
    QStringList plugins;
    // Steps added to every container's warm-up.
    WarmUpPlan warmUp;
    // Pages this module builds for the router.
    std::vector<RoutePage> routes;
    // Run once at start, in module order.
    std::vector<std::function<void(AppStart &)>> onStart;
    // The module that keeps the local preferences gives the root view their appearance
    // part; the first module that sets it is used.
    AppearanceSource appearance;
};

// Every module's warm-up steps, in module order.
WarmUpPlan combinedWarmUp(const std::vector<AppModule> &modules);
// The first module's appearance source; unset when no module keeps preferences.
AppearanceSource appearanceSource(const std::vector<AppModule> &modules);

} // namespace quorin::startup
