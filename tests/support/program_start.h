#pragma once

// The program's start as its entry runs it, without the host: the root built into a root
// host, every module's start hook run with the given plug-ins, the gate pushed and shown.
// Only for test binaries that link the composition root.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/startup/app_container.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/build_paths.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace quorin::test {

// What a program started from the source tree needs around it, for as long as it lives: the
// tree's assets, an executable path that launches nothing, and a web runtime reported
// present (this test process has none; the machine a user starts the program on has one, so
// the runtime's notice stays away as it would there). All three go back on destruction.
class SourceTreeProgram {
public:
    SourceTreeProgram()
        : m_previousRoot(AssetBundle::instance().root())
    {
        AssetBundle::instance().setRoot(buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        shell::UpdateGate::setRuntimeProbe([] { return true; });
    }
    ~SourceTreeProgram()
    {
        shell::UpdateGate::setRuntimeProbe({});
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(m_previousRoot);
    }
    SourceTreeProgram(const SourceTreeProgram &) = delete;
    SourceTreeProgram &operator=(const SourceTreeProgram &) = delete;

private:
    QString m_previousRoot;
};

// Builds the root into `window` (1280×720), runs the modules' start hooks with `plugins`
// (`owner` parents what the hooks make) and shows the gate. `modules` receives the
// program's module list, for tests that run a module's hooks again.
inline root::SplashGate *startProgram(ui::RootHost &window, engine::PluginRegistrar &plugins, QObject &owner,
                                      std::vector<startup::AppModule> &modules)
{
    ui::installRootHost(&window);
    window.resize(1280, 720);
    modules = root::appModules();
    root::SplashGate *gate = root::createAppRoot(modules, &window);
    QPointer<root::SplashGate> guard(gate);
    startup::AppStart start{plugins, &window, &owner, [guard]() -> startup::AppContainer * {
                                return guard ? guard->currentContainer() : nullptr;
                            }};
    for (const startup::AppModule &module : modules) {
        for (const auto &hook : module.onStart)
            hook(start);
    }
    window.pushPage(gate, QStringLiteral("root"));
    window.show();
    return gate;
}

// The container the gate runs now, or null while it starts, has failed or is between
// containers.
inline startup::AppContainer *runningContainer(root::SplashGate *gate)
{
    if (!gate || gate->phase() != root::SplashGate::Phase::running)
        return nullptr;
    startup::AppContainer *container = gate->currentContainer();
    return container && !container->isDisposed() ? container : nullptr;
}

// The container of a program started signed in from a stored session, or null until it
// runs: the first container comes up before the session turns the signed-in flag, and the
// turn replaces it, so only the one running once the flag is set stays.
inline startup::AppContainer *signedInContainer(root::SplashGate *gate)
{
    return signedInNotifier().value() ? runningContainer(gate) : nullptr;
}

} // namespace quorin::test
