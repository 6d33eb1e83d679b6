#pragma once

// The program started signed out from the source tree, as the signed-out shell tests drive
// it: the real root, its modules' start-up hooks, the demonstration workspace.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/root/app_root.h"
#include "app/root/app_router.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/main_shell.h"
#include "app/shell/update_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QTest>

#include <vector>

namespace quorin::test {

using namespace std::chrono_literals;

// The program as it starts, in a private home, with its modules' start-up hooks run.
class SignedOutProgram {
public:
    SignedOutProgram()
    {
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // This test process has no web runtime; the machine a person starts the program on
        // has one, so its gate (which stops the window's shortcuts) stays away unless a
        // test names a problem.
        shell::UpdateGate::setRuntimeProbe([] { return true; });
    }

    void start()
    {
        // A process starts signed out; an earlier start in this process left the flag set.
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
    }

    ~SignedOutProgram()
    {
        while (window.routes().size() > 1)
            window.pop();
        // The dialogs go before the container they read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        desktop::setExecutablePath({});
        shell::UpdateGate::setRuntimeProbe({});
        AssetBundle::instance().setRoot(m_previousRoot);
    }

    // The shell on the route `location`, once it has built its body.
    shell::MainShell *shellOn(const QString &location)
    {
        shell::MainShell *found = nullptr;
        test::spinUntil([&] {
            auto *app = gate->phase() == root::SplashGate::Phase::running ? qobject_cast<root::App *>(gate->currentApp())
                                                                           : nullptr;
            if (!app || !app->router() || app->router()->location() != location)
                return false;
            found = qobject_cast<shell::MainShell *>(app->router()->page());
            return found && found->body();
        }, 20s);
        return found && found->body() ? found : nullptr;
    }

    // The signed-out shell once the sign-in dialog it opens at start has been closed again.
    shell::MainShell *signedOutShellWithoutDialog()
    {
        shell::MainShell *shell = shellOn(QStringLiteral("/auth"));
        if (!shell || !test::spinUntil([&] { return dialogContent<SignInDialog>() != nullptr; }, 5s))
            return nullptr;
        window.pop();
        return test::spinUntil([&] { return dialogContent<SignInDialog>() == nullptr; }, 2s) ? shell : nullptr;
    }

    state::ProviderContainer &providers() { return gate->currentContainer()->providers(); }

    // The content of an open dialog; one whose route has closed (and may still be fading
    // out) does not count.
    template<typename W>
    W *dialogContent()
    {
        for (W *content : window.findChildren<W *>()) {
            QWidget *up = content;
            while (up && !qobject_cast<ui::Route *>(up))
                up = up->parentWidget();
            auto *route = qobject_cast<ui::Route *>(up);
            if (!route || !route->isClosed())
                return content;
        }
        return nullptr;
    }

    test::TempHome home;
    ui::RootHost window;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    engine::PluginRegistrar plugins;
    QObject owner;

private:
    QString m_previousRoot = AssetBundle::instance().root();
};

// A person's key press with Ctrl (or without), delivered to the focused widget of the window.
inline void pressKeys(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    if (modifiers & Qt::ControlModifier)
        QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, modifiers);
    if (modifiers & Qt::ControlModifier)
        QTest::keyRelease(target, Qt::Key_Control);
}

inline TabType currentTab()
{
    return shellNotifiers().currentTab.value();
}

} // namespace quorin::test
