#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_tab.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

// The program as started with nobody signed in: Ctrl+2 shows the task tab, whose list
// holds the demonstration tasks as rows.
TEST(TaskTabStart, ASignedOutProgramShowsTheSampleTasksInTheTaskTab)
{
    test::TempHome home;
    // Without a runtime reported present, the runtime's gate would stop the window's shortcuts.
    test::SourceTreeProgram surroundings;

    QSet<QString> sampleTitles;
    {
        QFile file(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets/mock/tasks.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QJsonValue &task : QJsonDocument::fromJson(file.readAll()).array())
            sampleTitles.insert(task.toObject().value(QStringLiteral("title")).toString());
    }

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    ASSERT_TRUE(test::spinUntil([&] {
        return test::runningContainer(gate) && !window.findChildren<task::TaskTab *>().isEmpty();
    }, 20s)) << qPrintable(gate->splash()->failureText());

    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, Qt::Key_2, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::task);

    task::TaskTab *tab = window.findChildren<task::TaskTab *>().first();
    QStringList shownTitles;
    ASSERT_TRUE(test::spinUntil([&] {
        shownTitles.clear();
        for (const task::TaskListRow &row : tab->listPane()->rows()) {
            if (row.task)
                shownTitles.append(taskDisplayTitle(*row.task).value_or(QString()));
        }
        return shownTitles.size() >= 5;
    }, 10s)) << shownTitles.join(QStringLiteral(", ")).toStdString();
    for (const QString &title : shownTitles)
        EXPECT_TRUE(sampleTitles.contains(title)) << title.toStdString();
    EXPECT_TRUE(tab->isVisible()) << "the task tab is the page shown";
    EXPECT_EQ(tab->listPane()->rows().first().key, QStringLiteral("topAddTask"));

    while (window.routes().size() > 1)
        window.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gate;
}
