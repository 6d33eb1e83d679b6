// What the refreshes reload, for which tab and in which order, and that a change notice
// of a calendar service reloads the home and calendar tabs' events without creating any.

#include "app/core/errors.h"
#include "app/features/calendar/application/calendar_refresh.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/support/async_test.h"

#include <QElapsedTimer>

#include <cstddef>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Its words become part of the recorded steps, so "thread home" in the expected lists depends on
// what toString gives for the tab.
QString name(TabType tab)
{
    return toString(tab);
}

// Stands in for the work behind a refresh: the hooks append a word to `steps` instead of loading
// anything, so order and omissions can be compared as a plain list. The hooks capture `this`, so a
// recorder must outlive the refreshes that use it; the tests therefore declare it before the
// harness, which is destroyed first.
struct Recorder {
    QStringList steps;
    bool listExists = true;
    bool listFails = false;

    CalendarRefreshHooks hooks()
    {
        CalendarRefreshHooks h;
        h.calendarListExists = [this](state::ProviderContainer &) { return listExists; };
        // One calendar is enough for the event lists to have something to fetch from.
        h.calendars = [](state::ProviderContainer &) { return QList<CalendarEntity>{googleCalendarOf(QStringLiteral("work"))}; };
        // The step is recorded before the throw, so a load that fails still shows as attempted.
        h.loadCalendars = [this](state::ProviderContainer &) -> QCoro::Task<> {
            steps << QStringLiteral("calendars");
            if (listFails)
                throw StateError(QStringLiteral("no preferences"));
            co_return;
        };
        // The suffix tells the two ways of reloading apart: the current task tab gives "tasks
        // loading", a reload for another tab plain "tasks".
        h.reloadCalendarTasks = [this](state::ProviderContainer &, bool loading) {
            steps << QStringLiteral("tasks") + (loading ? QStringLiteral(" loading") : QString());
        };
        h.loadMailLabels = [this](state::ProviderContainer &) { steps << QStringLiteral("labels"); };
        h.loadInitialMailList = [this](state::ProviderContainer &) { steps << QStringLiteral("mail list"); };
        h.loadMailThread = [this](state::ProviderContainer &, TabType tab) { steps << QStringLiteral("thread ") + name(tab); };
        h.loadMessagesAndReplies = [this](state::ProviderContainer &, TabType tab) { steps << QStringLiteral("chat ") + name(tab); };
        return h;
    }
};

class CalendarRefresh : public ::testing::Test {
protected:
    // The hooks outlast a test body, but the recorder they point to is a local of that body.
    // Emptying them keeps the next test from calling into a dead recorder.
    void TearDown() override { setCalendarRefreshHooks({}); }
};

// Each case runs both refreshes for one tab and compares their steps separately. For the mail tab
// the first gives "labels", "mail list", "thread mail", and the second leaves labels, mail list
// and threads out. The home tab records no step at first, since its own content is the event list,
// which shows only in `fetchedTabs`.
TEST_F(CalendarRefresh, TheCurrentTabLoadsFirstAndTheOthersFollowOneKindAtATime)
{
    struct Case {
        TabType tab;
        QStringList current;
        QStringList others;
        QStringList fetchedTabs; // event lists that fetched
    };
    const std::vector<Case> cases = {
        {TabType::task, {"tasks loading"}, {"calendars", "mail list", "thread home", "thread inbox", "chat home", "chat inbox"}, {"home"}},
        {TabType::calendar, {"calendars"}, {"tasks", "labels", "mail list", "thread home", "thread inbox", "chat home", "chat inbox"}, {"calendar"}},
        {TabType::home, {}, {"tasks", "calendars", "labels", "mail list", "thread home", "thread inbox", "chat home", "chat inbox"}, {"home"}},
        {TabType::mail, {"labels", "mail list", "thread mail"}, {"tasks", "calendars", "chat home", "chat inbox"}, {"home"}},
        {TabType::messages, {"chat messages"}, {"tasks", "calendars", "labels", "mail list", "thread home", "thread inbox"}, {"home"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(name(c.tab).toStdString());
        Recorder recorder;
        setCalendarRefreshHooks(recorder.hooks());
        EventListHarness harness;
        // Both lists exist before either refresh runs, so one that stays empty was passed over by
        // the refresh rather than lacking a controller.
        harness.controller(TabType::home);
        harness.controller(TabType::calendar);
        runAsync(refreshCurrentTab(harness.providers(), c.tab));
        // Gives work that the awaited task left behind time to run, so a late, unexpected step
        // would still be caught.
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(recorder.steps, c.current);
        recorder.steps.clear();
        QElapsedTimer timer;
        timer.start();
        runAsync(refreshOtherTabs(harness.providers(), c.tab));
        // The step list proves order but not spacing. At least three pauses must have passed, less
        // 30 ms of tolerance for timers that fire early.
        EXPECT_GE(timer.elapsed(), 3 * kRefreshStepPauseMs - 30);
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(recorder.steps, c.others);
        QStringList fetched;
        // A loaded month is the trace a fetch leaves. It is read after both refreshes, so
        // `fetchedTabs` covers the two together.
        for (TabType tab : {TabType::home, TabType::calendar}) {
            if (!harness.controller(tab)->loadedMonths().isEmpty())
                fetched << name(tab);
        }
        EXPECT_EQ(fetched, c.fetchedTabs);
    }
}

// For the current tab the load error reaches the caller, while refreshOtherTabs must finish
// without throwing. The run for the home tab is the one that meets the failing list, because the
// calendar tab's other steps don't include "calendars".
TEST_F(CalendarRefresh, AFailedCalendarListLeavesTheEventsAlone)
{
    Recorder recorder;
    recorder.listFails = true;
    setCalendarRefreshHooks(recorder.hooks());
    EventListHarness harness;
    harness.controller(TabType::home);
    harness.controller(TabType::calendar);
    EXPECT_THROW(runAsync(refreshCurrentTab(harness.providers(), TabType::calendar)), StateError);
    runAsync(refreshOtherTabs(harness.providers(), TabType::calendar));
    runAsync(refreshOtherTabs(harness.providers(), TabType::home));
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(harness.controller(TabType::home)->loadedMonths().isEmpty());
    EXPECT_TRUE(harness.controller(TabType::calendar)->loadedMonths().isEmpty());
}

// A refresh still waiting between two kinds when its container is destroyed touches the
// container no more (the program's refresh after a resubscription can outlast it).
TEST_F(CalendarRefresh, ARefreshWaitingWhenItsContainerGoesLeavesItAlone)
{
    Recorder recorder;
    setCalendarRefreshHooks(recorder.hooks());
    // The container is built in a buffer the test owns, so its memory can still be overwritten and
    // looked at after the destructor has run.
    alignas(state::ProviderContainer) std::byte storage[sizeof(state::ProviderContainer)];
    auto *container = new (storage) state::ProviderContainer();
    // A QCoro task starts running at once and is not awaited here, so it is already suspended in
    // its first pause when the container goes. That the steps stay empty also shows that the pause
    // comes before the first kind.
    QCoro::Task<> refreshing = refreshOtherTabs(*container, TabType::home);
    container->~ProviderContainer();
    // What a later allocation may leave where the container was: read, it looks live.
    std::memset(storage, 0, sizeof storage);
    // Five pauses are long enough for the waiting refresh to wake and, if it went on, to record
    // steps.
    spin(std::chrono::milliseconds(5 * kRefreshStepPauseMs));
    EXPECT_TRUE(recorder.steps.isEmpty()) << qPrintable(recorder.steps.join(", "));
}

TEST_F(CalendarRefresh, AChangeNoticeReloadsTheHomeAndCalendarEventsThatExistWithTheListsCalendars)
{
    Recorder recorder;
    setCalendarRefreshHooks(recorder.hooks());
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf(QStringLiteral("work"));
    // The event can only appear if the notice really fetches, since nothing has loaded the list
    // before.
    harness.google->listed = {googleEventAt(QStringLiteral("e1"), work, QDateTime::currentDateTime())};
    harness.controller(TabType::calendar);
    runAsync(onCalendarChangedBroadcast(harness.providers(), QStringLiteral("work")));
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(idsOf(harness.shown(TabType::calendar)), QStringList{"e1"});
    // The calendar list is not reloaded, and no controller is created for the home tab.
    EXPECT_TRUE(recorder.steps.isEmpty());
    EXPECT_FALSE(harness.providers().exists(calendarEventListControllerProvider(TabType::home)));
    EXPECT_EQ(harness.google->log, QStringList{"fetch"});

    // Before any calendar list: both lists reload, with no calendars.
    setCalendarRefreshHooks({});
    // Now the home list exists too, so the second notice has two lists to reload.
    harness.controller(TabType::home);
    runAsync(onCalendarChangedBroadcast(harness.providers(), QStringLiteral("work")));
    spin(std::chrono::milliseconds(50));
    EXPECT_TRUE(harness.shown(TabType::calendar).isEmpty());
    // One fetch from the first notice and one for each of the two lists make 3. A reload without
    // calendars thus still runs, and it replaces the event shown before with nothing.
    EXPECT_EQ(harness.google->log.size(), 3);
}

} // namespace
