/*
 * Puts a real task detail screen into a shown root window, on controllers whose backend records
 * the writes, so that tests can drive it with mouse and keys. SetUp builds the container first and
 * the window after it; a test then seeds tasks with showEverywhere, calls open, acts on the
 * widgets and reads savedTasks, launched or closes. The clock and the settings are members read
 * through lambdas, so a test can change them after the container exists. The window, key router,
 * tab source and current tab are global state, so the order in SetUp and TearDown matters.
 */
#pragma once

#include "app/features/task/ui/linked_items.h"
#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_detail_values.h"
#include "app/ui/app_icons.h"
#include "app/ui/key_router.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "tests/features/task/task_controller_fixture.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace quorin::test {

// The task controllers over recording sources (TaskControllerFixture) with a shown root
// window for the screens, the key routing, a pinned clock and the user's task settings.
class TaskDetailFixture : public TaskControllerFixture {
protected:
    void SetUp() override
    {
        TaskControllerFixture::SetUp();
        ui::setAssetsDir(quorin::test::buildPath("QUORIN_ASSETS_DIR"));
        ui::KeyRouter::instance().install();
        // Key state lives in the singleton and outlasts a test, so keys still held from an earlier
        // one are dropped here.
        ui::KeyRouter::instance().resetPressedKeys();
        ui::UiGlobals::setCurrentTabSource([] { return std::optional<int>(static_cast<int>(TabType::task)); });
        shellNotifiers().currentTab.setValue(TabType::task);
        settings = task::TaskUserSettings();
        settings.userId = QStringLiteral("user-ann");
        launched.clear();
        makeDetailContainer();
        root = std::make_unique<ui::RootHost>();
        root->resize(900, 700);
        ui::UiGlobals::setRootHost(root.get());
        root->show();
        host = new QWidget;
        root->pushPage(host, QStringLiteral("/"));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The screen goes while its host, root window and container still exist. The QPointer is
        // null if a test has deleted it already, and deleting null does nothing.
        delete screen.data();
        root.reset();
        QCoreApplication::processEvents();
        // Objects given to deleteLater need this explicit call, because processEvents outside a
        // running event loop leaves them alive. They have to go before the base fixture is torn
        // down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::UiGlobals::setCurrentTabSource(nullptr);
        shellNotifiers().currentTab.setValue(TabType::home);
        TaskControllerFixture::TearDown();
    }

    // The fixture's container with the screen's clock, settings and link launcher.
    void makeDetailContainer()
    {
        // This local list hides the member of the same name inside this method.
        std::vector<state::Override> screen;
        screen.push_back(task::taskScreenClockProvider.overrideWithValue([this] { return now; }));
        screen.push_back(task::taskUserSettingsProvider.overrideWithValue([this] { return settings; }));
        screen.push_back(task::linkedItemLauncherProvider.overrideWithValue([this](const QUrl &url) {
            launched.append(url);
            return true;
        }));
        makeContainer(std::move(screen));
    }

    // Opens the screen on `task` as the list pane would; the close handler counts calls.
    task::TaskDetailScreen *open(const TaskEntity &task, bool reopenFlag = false)
    {
        // One screen exists at a time. The count is reset after the old one is gone, so closes
        // belongs to the new screen alone.
        delete screen.data();
        closes = 0;
        screen = new task::TaskDetailScreen(*container, task, [this] { ++closes; }, reopenFlag, host);
        screen->resize(420, 640);
        screen->show();
        QCoreApplication::processEvents();
        return screen;
    }

    // Both lists and the backend hold `tasks`.
    void showEverywhere(const TaskList &tasks)
    {
        remote->seed(tasks);
        calendarTasks->applyFetchedTasks(true, tasks, calendarTasks->now());
        taskList->applyFetchedTasks(true, tasks, taskList->now());
    }

    // The saves that reached the backend.
    QList<TaskEntity> savedTasks() const
    {
        QList<TaskEntity> saved;
        for (const RecordedWrite &write : remote->writes) {
            if (write.kind == RecordedWrite::Kind::save)
                saved.append(write.task);
        }
        return saved;
    }

    static void clickOn(QWidget *widget)
    {
        // A failed ASSERT returns from this helper but not from the calling test, which goes on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        QCoreApplication::processEvents();
    }
    static void typeInto(QPlainTextEdit *field, const QString &text)
    {
        field->setFocus(Qt::MouseFocusReason);
        // The text is appended to what the field holds, wherever the cursor was.
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, text);
    }

    QDateTime now{QDate(2026, 3, 16), QTime(10, 7, 30), Qt::LocalTime};
    task::TaskUserSettings settings;
    QList<QUrl> launched;
    std::unique_ptr<ui::RootHost> root;
    QWidget *host = nullptr;
    QPointer<task::TaskDetailScreen> screen;
    int closes = 0;
};

} // namespace quorin::test
