#pragma once

// What one part of the application adds to the running program. The composition root
// lists every module once, in order; nothing else in the program registers anything.

#include "app/core/startup/app_container.h"

#include <QString>
#include <QStringList>

#include <functional>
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
};

// Every module's warm-up steps, in module order.
WarmUpPlan combinedWarmUp(const std::vector<AppModule> &modules);

} // namespace quorin::startup
