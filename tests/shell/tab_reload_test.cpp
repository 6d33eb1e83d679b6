// What the refresh button reloads per tab and which loads make it busy or failed.

#include "app/core/asset_bundle.h"
#include "app/core/flags/app_flags.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/task/application/task_session.h"
#include "app/shell/tab_reload.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

namespace quorin::shell {
namespace {

using test::runAsync;

struct NamedLoad {
    const char *name;
    LoadStateMember member;
};

const QList<NamedLoad> kLoads = {
    {"calendarList", &LoadStates::calendarList},   {"calendarTabEvents", &LoadStates::calendarTabEvents},
    {"inbox", &LoadStates::inbox},                 {"calendarTasks", &LoadStates::calendarTasks},
    {"otherTabEvents", &LoadStates::otherTabEvents}, {"mailLabels", &LoadStates::mailLabels},
    {"mailList", &LoadStates::mailList},           {"mailThread", &LoadStates::mailThread},
    {"chatChannels", &LoadStates::chatChannels},   {"chatMessages", &LoadStates::chatMessages},
    {"chatReplies", &LoadStates::chatReplies},     {"taskList", &LoadStates::taskList},
};

// For each tab, the loads that make the button busy and the loads whose failure it shows;
// every other load must count for neither.
struct TabLoads {
    TabType tab;
    QStringList busy;
    QStringList checked;
};

const QStringList kHomeLoads = {"inbox", "calendarTasks", "calendarList", "otherTabEvents"};

const QList<TabLoads> kTabLoads = {
    {TabType::home, kHomeLoads, kHomeLoads},
    {TabType::global, kHomeLoads, kHomeLoads},
    {TabType::messages, {"chatChannels", "chatMessages", "chatReplies"}, {"chatChannels", "chatMessages", "chatReplies"}},
    // A failed thread is not part of the mail tab's reload.
    {TabType::mail, {"mailLabels", "mailList", "mailThread"}, {"mailLabels", "mailList"}},
    {TabType::calendar, {"calendarList", "calendarTabEvents"}, {"calendarList", "calendarTabEvents"}},
    // The inbox tab answers for the inbox alone, not for the home tab's other loads.
    {TabType::inbox, {"inbox"}, {"inbox"}},
    {TabType::task, {"taskList"}, {"taskList"}},
};

TEST(RefreshTables, EachTabIsBusyOnlyWhileItsOwnLoadsRun)
{
    for (const TabLoads &c : kTabLoads) {
        for (const NamedLoad &load : kLoads) {
            LoadStates loads;
            EXPECT_FALSE(isRefreshBusy(c.tab, loads));
            (loads.*load.member).begin();
            EXPECT_EQ(isRefreshBusy(c.tab, loads), c.busy.contains(QLatin1String(load.name)))
                << toString(c.tab).toStdString() << " with " << load.name << " loading";
            (loads.*load.member).end(true);
            EXPECT_FALSE(isRefreshBusy(c.tab, loads)) << toString(c.tab).toStdString() << " after " << load.name;
        }
    }
}

TEST(RefreshTables, EachTabFailsOnlyOnItsOwnFailedLoads)
{
    for (const TabLoads &c : kTabLoads) {
        for (const NamedLoad &load : kLoads) {
            LoadStates loads;
            (loads.*load.member).begin();
            EXPECT_FALSE(refreshFailed(c.tab, loads)) << "a running load is no failure";
            (loads.*load.member).end(true);
            EXPECT_FALSE(refreshFailed(c.tab, loads));
            (loads.*load.member).end(false);
            EXPECT_EQ(refreshFailed(c.tab, loads), c.checked.contains(QLatin1String(load.name)))
                << toString(c.tab).toStdString() << " with " << load.name << " failed";
        }
    }
}

// Fake steps that log each call; `loadInbox` and the rest can be given behaviour.
struct StepLog {
    QStringList calls;
    TabReloadSteps steps()
    {
        TabReloadSteps s;
        auto logged = [this](QString name) {
            return [this, name]() -> QCoro::Task<> {
                calls << name;
                co_return;
            };
        };
        s.loadCalendars = logged(QStringLiteral("loadCalendars"));
        s.reloadCalendarEvents = [this](TabType tab) -> QCoro::Task<> {
            calls << QStringLiteral("events:") + toString(tab);
            co_return;
        };
        s.reloadCalendarTasks = [this](bool silent) -> QCoro::Task<> {
            calls << (silent ? QStringLiteral("tasks:silent") : QStringLiteral("tasks:shown"));
            co_return;
        };
        s.loadInbox = logged(QStringLiteral("inbox"));
        s.loadChannels = logged(QStringLiteral("channels"));
        s.loadMessages = logged(QStringLiteral("messages"));
        s.loadReplies = logged(QStringLiteral("replies"));
        s.refreshCurrentLabel = logged(QStringLiteral("currentLabel"));
        s.loadLabels = logged(QStringLiteral("labels"));
        s.refreshTaskList = logged(QStringLiteral("taskList"));
        return s;
    }
};

TEST(TabReload, ReloadsOnlyWhatTheCurrentTabShows)
{
    struct Case {
        TabType tab;
        QStringList calls;
    };
    const QList<Case> cases = {
        {TabType::home, {"loadCalendars", "events:home", "tasks:silent", "inbox"}},
        {TabType::calendar, {"loadCalendars", "events:calendar"}},
        {TabType::messages, {"channels", "messages", "replies"}},
        {TabType::mail, {"currentLabel", "labels"}},
        {TabType::task, {"taskList"}},
        // The inbox tab reloads the inbox instead of nothing.
        {TabType::inbox, {"inbox"}},
        {TabType::global, {}},
    };
    for (const Case &c : cases) {
        resetShellGlobals();
        shellNotifiers().currentTab.setValue(c.tab);
        StepLog log;
        EXPECT_FALSE(runAsync(refreshCurrentTab(log.steps())));
        EXPECT_EQ(log.calls, c.calls) << toString(c.tab).toStdString();
    }
}

TEST(TabReload, SkipsControllersThatDoNotExist)
{
    for (TabType tab : {TabType::home, TabType::calendar, TabType::messages, TabType::mail, TabType::task,
                        TabType::inbox}) {
        resetShellGlobals();
        shellNotifiers().currentTab.setValue(tab);
        EXPECT_FALSE(runAsync(refreshCurrentTab(TabReloadSteps{}))) << toString(tab).toStdString();
    }
}

TEST(TabReload, HomeWaitsForTheCalendarsBeforeItsOtherLoads)
{
    resetShellGlobals();
    StepLog log;
    TabReloadSteps steps = log.steps();
    steps.loadCalendars = [&log]() -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20);
        co_await timer;
        log.calls << QStringLiteral("loadCalendars done");
    };
    runAsync(refreshCurrentTab(steps));
    EXPECT_EQ(log.calls, (QStringList{"loadCalendars done", "events:home", "tasks:silent", "inbox"}));
}

TEST(TabReload, TheFailureCheckReadsTheTabShownWhenTheReloadsEnded)
{
    struct Case {
        const char *name;
        LoadStateMember failedLoad; // failed during the reload, on the tab switched to
        bool failed;
    };
    const QList<Case> cases = {
        {"the mail labels failed and mail is shown now", &LoadStates::mailLabels, true},
        {"only the task list failed, which mail does not show", &LoadStates::taskList, false},
    };
    for (const Case &c : cases) {
        resetShellGlobals();
        shellNotifiers().currentTab.setValue(TabType::task);
        StepLog log;
        TabReloadSteps steps = log.steps();
        steps.refreshTaskList = [&c]() -> QCoro::Task<> {
            (shellNotifiers().loads.*c.failedLoad).end(false);
            shellNotifiers().currentTab.setValue(TabType::mail);
            co_return;
        };
        EXPECT_EQ(runAsync(refreshCurrentTab(steps)), c.failed) << c.name;
    }
}

TEST(TabReload, TheInboxTabFlashesOnlyForItsOwnInboxLoad)
{
    resetShellGlobals();
    // An earlier failure of the home tab's tasks is not the inbox tab's.
    shellNotifiers().loads.calendarTasks.end(false);
    shellNotifiers().currentTab.setValue(TabType::inbox);
    TabReloadSteps steps;
    bool inboxLoaded = false;
    steps.loadInbox = [&inboxLoaded]() -> QCoro::Task<> {
        inboxLoaded = true;
        shellNotifiers().loads.inbox.begin();
        shellNotifiers().loads.inbox.end(true);
        co_return;
    };
    EXPECT_FALSE(runAsync(refreshCurrentTab(steps)));
    EXPECT_TRUE(inboxLoaded);

    steps.loadInbox = []() -> QCoro::Task<> {
        shellNotifiers().loads.inbox.begin();
        shellNotifiers().loads.inbox.end(false);
        co_return;
    };
    EXPECT_TRUE(runAsync(refreshCurrentTab(steps)));
}

TEST(TabReload, TheTourReloadsTheHomeTabWithTheTasksLoadingShown)
{
    resetShellGlobals();
    StepLog log;
    reloadHomeForTour(log.steps());
    QCoreApplication::processEvents();
    EXPECT_EQ(log.calls, (QStringList{"inbox", "tasks:shown", "events:home"}));
}

// The refresh reaches the program's calendar controllers once they exist: the calendar
// list loads, then a tab's events reload with its calendars (signed out: the
// demonstration calendars and events).
TEST(TabReload, TheCalendarStepsLoadTheCalendarListAndThenATabsEvents)
{
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    resetShellGlobals();
    signedInNotifier().setValue(false);
    {
        state::ProviderContainer container;
        const TabReloadSteps before = tabReloadSteps(container);
        EXPECT_FALSE(before.loadCalendars);
        EXPECT_FALSE(before.reloadCalendarEvents);

        const std::shared_ptr<CalendarListController> list = container.notifier(calendarListControllerProvider);
        container.notifier(calendarEventListControllerProvider(TabType::home));
        const TabReloadSteps steps = tabReloadSteps(container);
        ASSERT_TRUE(steps.loadCalendars);
        ASSERT_TRUE(steps.reloadCalendarEvents);
        ASSERT_TRUE(list->calendars().isEmpty());
        runAsync(steps.loadCalendars());
        EXPECT_FALSE(list->calendars().isEmpty());

        runAsync(steps.reloadCalendarEvents(TabType::home));
        const auto shown = container.read(calendarEventListControllerProvider(TabType::home));
        const EventList *events = shown.valueOrNull();
        ASSERT_NE(events, nullptr);
        EXPECT_FALSE(events->isEmpty());
        // A tab whose list does not exist is skipped.
        runAsync(steps.reloadCalendarEvents(TabType::inbox));
        EXPECT_FALSE(container.exists(calendarEventListControllerProvider(TabType::inbox)));
    }
    AssetBundle::instance().setRoot(previousRoot);
}

TEST(TaskLoadStates, TheTaskControllersReportThroughTheShellsLoadStates)
{
    for (int round = 0; round < 2; ++round) {
        // The same after a sign-in change has replaced the shell's notifiers.
        resetShellGlobals();
        LoadStates &loads = shellNotifiers().loads;
        EXPECT_EQ(&taskListLoadingNotifier(), &loads.taskList.loading);
        EXPECT_EQ(&taskListLoadedNotifier(), &loads.taskList.result);
        EXPECT_EQ(&calendarTasksLoadingNotifier(), &loads.calendarTasks.loading);
        EXPECT_EQ(&calendarTasksLoadedNotifier(), &loads.calendarTasks.result);
    }
}

} // namespace
} // namespace quorin::shell
