#pragma once

// The started signed-out program at its mail tab, as a person meets it: the start gates
// closed as a click beside them would, then Control+3.

#include "app/features/mail/ui/tab/mail_list_screen.h"
#include "app/features/mail/ui/tab/mail_tab_screen.h"
#include "app/root/splash_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <vector>

namespace mail_test {

struct SignedOutMailProgram {
    quorin::test::TempHome home;
    quorin::test::SourceTreeProgram surroundings;
    quorin::ui::RootHost window;
    quorin::engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<quorin::startup::AppModule> modules;
    quorin::root::SplashGate *gate = nullptr;

    // The mail tab once its list holds more than `rows` mails; none when it never did.
    quorin::mail_ui::MailTabScreen *openMailTab(qsizetype rows = 0)
    {
        using namespace std::chrono_literals;
        gate = quorin::test::startProgram(window, plugins, owner, modules);
        window.resize(1500, 900);
        if (!quorin::test::spinUntil([&] { return quorin::test::runningContainer(gate) && !window.findChildren<quorin::mail_ui::MailTabScreen *>().isEmpty(); },
                             20s))
            return nullptr;
        quorin::test::spin(300ms);
        for (quorin::ui::Route *route : window.routes().mid(1)) {
            if (!route->isClosed())
                route->close();
        }
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::activeWindow() ? QApplication::activeWindow() : &window, Qt::Key_3, Qt::ControlModifier);
        quorin::mail_ui::MailTabScreen *tab = window.findChildren<quorin::mail_ui::MailTabScreen *>().first();
        if (!quorin::test::spinUntil([&] { return tab->isVisible() && tab->listScreen() && tab->listScreen()->rows().size() > rows; }, 10s))
            return nullptr;
        return tab;
    }
};

} // namespace mail_test
