// The calendar tab and the home tab's calendar pane in the program started with nobody
// signed in: the demonstration events fill the calendar screen, the pane shows the
// demonstration tasks beside them, and the toolbars move and switch the views.
//
// With QUORIN_CALENDAR_SCREENS set to a folder, the test also saves what the window shows
// in the day, week and month views and on the home tab there.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;
using namespace std::chrono_literals;

namespace {

void pressControl(QWidget &window, Qt::Key key)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control);
}

void saveScreen(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUORIN_CALENDAR_SCREENS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Without the dialogs the signed-out program opens over its tabs.
    if (auto *root = qobject_cast<ui::RootHost *>(&window)) {
        while (root->routes().size() > 1)
            root->pop();
        QTest::qWait(400);
    }
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class CalendarScreenStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(QStringLiteral(QUORIN_SOURCE_ASSETS_DIR));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // The web view runtime counts as present, so its gate stays closed over the tabs.
        shell::UpdateGate::setRuntimeProbe([] { return true; });
        gate = test::startProgram(window, plugins, owner, modules);
        window.resize(1400, 900);
        ASSERT_TRUE(test::spinUntil([&] {
            return test::runningContainer(gate) && !window.findChildren<CalendarScreen *>().isEmpty();
        }, 20s)) << qPrintable(gate->splash()->failureText());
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

    CalendarScreen *screen() { return window.findChildren<CalendarScreen *>().value(0); }

    // Switches the calendar tab's view with the view menu's key, as a person would.
    bool showType(CalendarType type)
    {
        CalendarScreen *shown = screen();
        if (!shown->selectCalendarType(type))
            return false;
        return test::spinUntil([&] {
            return shown->calendarType() == type && shown->mainView() &&
                   shown->mainView()->state().currentView() == calendarViewOf(type) &&
                   !shown->mainView()->state().visibleItems().isEmpty();
        }, 10s);
    }

    test::TempHome home;
    QString previousRoot;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
};

TEST_F(CalendarScreenStart, TheCalendarTabShowsTheDemonstrationEventsInDayWeekAndMonth)
{
    pressControl(window, Qt::Key_5);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::calendar);
    CalendarScreen *shown = screen();
    ASSERT_TRUE(test::spinUntil([&] { return shown->isVisible() && shown->isLoaded(); }, 15s));
    ASSERT_TRUE(test::spinUntil([&] { return !shown->dataSource().events().isEmpty(); }, 10s));
    EXPECT_TRUE(!shown->placeholder() || !shown->placeholder()->isVisible()) << "the demonstration accounts are connected";
    EXPECT_TRUE(shown->isWide());
    ASSERT_TRUE(shown->sidePanel());
    EXPECT_TRUE(shown->sideView() && shown->sideView()->isVisible());
    ASSERT_TRUE(shown->toolbar());
    EXPECT_FALSE(shown->toolbar()->monthTitle()) << "the side panel carries the month";

    // Today, then the week shown holds demonstration events.
    shown->goToToday();
    ASSERT_TRUE(showType(CalendarType::week));
    saveScreen(window, QStringLiteral("calendar-week"));
    // The day view of a day of the shown week that has events.
    const QDate busy = shown->mainView()->state().visibleItems().first().actualStartTime.date();
    shown->moveCalendarTo(QDateTime(busy, QTime(8, 0)));
    ASSERT_TRUE(showType(CalendarType::day));
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("calendar-day"));
    ASSERT_TRUE(showType(CalendarType::month));
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("calendar-month"));

    // Next and Previous in the month view go to the first day of the next month and back.
    const QDate month = shown->focusedDate().date();
    shown->toolbar()->nextButton()->onTap();
    EXPECT_EQ(shown->focusedDate().date(), QDate(month.year(), month.month(), 1).addMonths(1));
    shown->toolbar()->previousButton()->onTap();
    EXPECT_EQ(shown->focusedDate().date(), QDate(month.year(), month.month(), 1));
}

// The program's window is wider than these widths, so a second screen of the running
// container is laid out on its own.
TEST_F(CalendarScreenStart, TheLayoutFollowsTheWidthOfTheScreen)
{
    CalendarScreen shown(test::runningContainer(gate)->providers());
    shown.resize(1000, 800);
    shown.show();
    const auto layOut = [&](int width) {
        shown.resize(width, 800);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return test::spinUntil([&] { return shown.width() == width; }, 5s);
    };
    ASSERT_TRUE(layOut(729));
    EXPECT_TRUE(shown.isWide());
    ASSERT_TRUE(shown.sidePanel());
    EXPECT_TRUE(shown.sideView());
    EXPECT_FALSE(shown.toolbar()->monthTitle());
    ASSERT_TRUE(layOut(728));
    EXPECT_FALSE(shown.isWide());
    EXPECT_FALSE(shown.sidePanel());
    EXPECT_TRUE(shown.toolbar()->monthTitle());
    EXPECT_FALSE(shown.floatingButton()->isVisible());
    ASSERT_TRUE(layOut(448));
    EXPECT_FALSE(shown.isNarrow());
    ASSERT_TRUE(layOut(447));
    EXPECT_TRUE(shown.isNarrow());
    EXPECT_TRUE(shown.floatingButton()->isVisible());
}

TEST_F(CalendarScreenStart, TheHomePaneShowsTheDemonstrationTasksWithTheEvents)
{
    pressControl(window, Qt::Key_1);
    ASSERT_EQ(shellNotifiers().currentTab.value(), TabType::home);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (CalendarPane *candidate : window.findChildren<CalendarPane *>()) {
            if (candidate->tab() == TabType::home && candidate->isVisible())
                pane = candidate;
        }
        return pane != nullptr;
    }, 10s));
    int tasks = 0;
    int events = 0;
    ASSERT_TRUE(test::spinUntil([&] {
        tasks = events = 0;
        const auto &items = pane->dataSource().appointments;
        for (qsizetype i = 0; items && i < items->size(); ++i)
            (pane->dataSource().factsAt(i).linkedEvent ? events : tasks) += 1;
        return tasks > 0 && events > 0 && pane->view() && !pane->view()->state().visibleItems().isEmpty();
    }, 15s)) << tasks << " tasks, " << events << " events";
    QTest::qWait(300);
    saveScreen(window, QStringLiteral("home-pane-week"));
    EXPECT_TRUE(pane->toolbar() && pane->toolbar()->monthTitle());
}

// The tour's mail step moves the home pane to the demonstration time and opens the sample
// mail task's popup at its tile; the step announced again opens nothing more.
TEST_F(CalendarScreenStart, TheTourMailStepOpensTheSampleTaskInTheHomePane)
{
    pressControl(window, Qt::Key_1);
    CalendarPane *pane = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        for (CalendarPane *candidate : window.findChildren<CalendarPane *>()) {
            if (candidate->tab() == TabType::home && candidate->isVisible())
                pane = candidate;
        }
        return pane && pane->dataSource().appointments && !pane->dataSource().appointments->isEmpty();
    }, 15s));
    const auto popups = [&] {
        QList<task::TaskDetailPopup *> shown;
        for (task::TaskDetailPopup *popup : window.findChildren<task::TaskDetailPopup *>())
            if (popup->isVisible() && !popup->isDiscarded())
                shown << popup;
        return shown;
    };
    ASSERT_TRUE(popups().isEmpty());
    for (int round = 0; round < 2; ++round)
        shellNotifiers().currentShowcaseKey.setValue(QStringLiteral("taskLinkedMailShowcaseKey"));
    ASSERT_TRUE(test::spinUntil([&] { return !popups().isEmpty(); }, 10s));
    test::spin(500ms);
    const QList<task::TaskDetailPopup *> shown = popups();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->titleField()->toPlainText(), QStringLiteral("Reply to Priya about the contract renewal"));
    EXPECT_EQ(pane->focusedDate().date(), QDate::currentDate());
}

} // namespace
