#pragma once

// The program started with nobody signed in, in a temporary home, its calendar screen
// made: what the calendar tab's program tests start from.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quorin::test {

// Control and `key` pressed as a person presses them, on the widget that has the focus.
inline void pressWithControl(QWidget &window, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

// A click as a person makes it there: on the innermost widget under the point.
inline void clickAt(QWidget *widget, QPoint at)
{
    while (QWidget *child = widget->childAt(at)) {
        at = child->mapFrom(widget, at);
        widget = child;
    }
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

inline void clickCentre(QWidget *widget)
{
    clickAt(widget, widget->rect().center());
}

// The question of which occurrences of a series a change reaches, once it is up; none when
// it does not come within `timeout`.
inline calendar_editor::RecurringEditDialog *shownScopeQuestion(QWidget &window,
                                                                std::chrono::milliseconds timeout = std::chrono::seconds(3))
{
    calendar_editor::RecurringEditDialog *found = nullptr;
    spinUntil([&] {
        for (auto *candidate : window.findChildren<calendar_editor::RecurringEditDialog *>())
            if (candidate->isVisible())
                found = candidate;
        return found != nullptr;
    }, timeout);
    return found;
}

class SignedOutProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // The web view runtime counts as present, so its gate stays closed over the tabs.
        shell::UpdateGate::setRuntimeProbe([] { return true; });
        QObject::connect(&window, &ui::RootHost::routesChanged, &owner, [this] {
            for (ui::Route *route : window.routes())
                if (route->findChild<QWidget *>(QStringLiteral("signInDialog")))
                    startSignInShown = true;
        });
        gate = startProgram(window, plugins, owner, modules);
        window.resize(1400, 900);
        ASSERT_TRUE(spinUntil([&] {
            return runningContainer(gate) && !window.findChildren<calendar_view::CalendarScreen *>().isEmpty() &&
                   (!ready || ready());
        }, std::chrono::seconds(20))) << qPrintable(gate->splash()->failureText());
    }
    void TearDown() override
    {
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete gate;
        desktop::setExecutablePath({});
        shell::UpdateGate::setRuntimeProbe({});
        AssetBundle::instance().setRoot(previousRoot);
    }

    state::ProviderContainer &providers() { return runningContainer(gate)->providers(); }

    // The routes over the tabs closed, as a click beside them would close them. The start
    // puts its sign-in dialog over the tabs once the shell's first frame is done, which on
    // a loaded machine can come after a test has begun; coming then, it would take the
    // pointer's moves meant for the tab, so it is waited for before anything closes.
    void closeStartDialogs()
    {
        spinUntil([&] { return startSignInShown; }, std::chrono::seconds(10));
        while (window.routes().size() > 1)
            window.pop();
        QCoreApplication::processEvents();
    }

    // What else the start waits for, once the container runs.
    std::function<bool()> ready;
    bool startSignInShown = false;
    TempHome home;
    QString previousRoot;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
};

} // namespace quorin::test
