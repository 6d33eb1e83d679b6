// The event list of a tab: which months a load asks for and the range it sends, the load
// flags, a load that overlaps a write, what setEvents publishes, and the signed-out
// demonstration events.

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "tests/features/calendar/application/event_list_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Builds a local time, nine in the morning unless told otherwise. The expected ranges use
// startOfDay(), which is local too, so both sides of a comparison share one time zone.
QDateTime at(int y, int m, int d, int h = 9, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The load states are reached through free functions and outlive a single harness, so they are
// reset before each test; otherwise a flag left by one test would break the checks for an unset
// value in the next.
class EventListTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellGlobals(); }
};

// A load covers the month of its date and two months on either side, and asks only for those not
// yet recorded. March 2024 records January to May; April needs February to June, so only June is
// fetched. The expected ranges fit a six-week grid starting on Sunday with one extra day at each
// end: for June the grid runs from 26 May to 7 July, which gives 25 May to 8 July.
TEST_F(EventListTest, ALoadAsksOnlyForTheMonthsNotYetAskedForOverOneRange)
{
    struct Case {
        const char *name;
        QList<QDateTime> dates; // loaded one after another
        int fetches;
        QDate rangeStart; // of the last fetch
        QDate rangeEnd;
    };
    const std::vector<Case> cases = {
        // January to May are asked for already; 1 June 2024 is a Saturday.
        {"paging from March to April asks for June only", {at(2024, 3, 15), at(2024, 4, 10)}, 2, QDate(2024, 5, 25),
         QDate(2024, 7, 8)},
        // November 2023 to March 2024; 1 November 2023 is a Wednesday, 1 March 2024 a Friday.
        {"January reaches back into the previous year", {at(2024, 1, 10)}, 1, QDate(2023, 10, 28), QDate(2024, 4, 8)},
        {"the same date twice asks once", {at(2024, 1, 10), at(2024, 1, 20)}, 1, QDate(2023, 10, 28), QDate(2024, 4, 8)},
        // A month that starts on a Sunday: the range starts the day before it.
        {"a month starting on Sunday", {at(2024, 9, 1), at(2024, 10, 1)}, 2, QDate(2024, 11, 30), QDate(2025, 1, 13)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, because recorded months would otherwise suppress fetches in
        // the next one.
        EventListHarness harness;
        const auto controller = harness.controller(TabType::calendar);
        for (const QDateTime &date : c.dates)
            runOk(controller->loadCalendarEvents({googleCalendarOf("work")}, true, date));
        // Fetches are counted as ranges sent to the service, so several new months asked for
        // together count once: the five months of a first load make one range.
        ASSERT_EQ(harness.google->ranges.size(), c.fetches);
        EXPECT_EQ(harness.google->ranges.last().first, c.rangeStart.startOfDay());
        EXPECT_EQ(harness.google->ranges.last().second, c.rangeEnd.startOfDay());
        // The first fetch records five months and each further one in this table adds a single
        // month, so two fetches leave 5 + 2 - 1 = 6.
        EXPECT_EQ(controller->loadedMonths().size(), c.fetches == 1 ? 5 : 5 + c.fetches - 1);
    }
}

// The calendar tab has a load state of its own, while the home and inbox panes share another. Each
// case holds the fetch to look at the state in mid-load, then releases it and looks again, and
// checks that the other state stays unset throughout.
TEST_F(EventListTest, TheCalendarTabAndTheOtherTabsReportTheirLoadsApart)
{
    struct Case {
        const char *name;
        TabType tab;
        bool fails;
        // What the result flag holds once the load has ended: true when the service answered,
        // false when it refused.
        std::optional<bool> resultAfter;
    };
    const std::vector<Case> cases = {
        {"calendar tab, answered", TabType::calendar, false, true},
        {"calendar tab, refused", TabType::calendar, true, false},
        {"home pane, answered", TabType::home, false, true},
        {"inbox pane, refused", TabType::inbox, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetShellGlobals();
        EventListHarness harness;
        // Without the hold the load could finish before the first checks, and the loading state
        // would not be observable.
        harness.google->holdFetches = true;
        harness.google->failFetch = c.fails;
        LoadState &own = c.tab == TabType::calendar ? calendarEventsLoadState() : paneEventsLoadState();
        LoadState &other = c.tab == TabType::calendar ? paneEventsLoadState() : calendarEventsLoadState();
        // The task runs up to the held fetch as soon as it is called, so the loading flag can be
        // checked on the next line without turning the event loop.
        auto loading = harness.controller(c.tab)->loadCalendarEvents({googleCalendarOf("work")}, true, at(2024, 3, 1));
        EXPECT_EQ(own.loading.value(), std::optional<bool>(true));
        // An unset result means that no outcome is known yet, which differs from false, a load
        // that failed.
        EXPECT_EQ(own.result.value(), std::nullopt);
        harness.google->release();
        // runOk is used for refused fetches as well: the refusal shows in the result flag, not as
        // a failure of the load itself.
        runOk(std::move(loading));
        EXPECT_EQ(own.loading.value(), std::optional<bool>(false));
        EXPECT_EQ(own.result.value(), c.resultAfter);
        EXPECT_EQ(other.loading.value(), std::nullopt);
        // A refused load keeps its months: only a reload asks for them again.
        EXPECT_EQ(harness.controller(c.tab)->loadedMonths().size(), 5);
    }
}

// The order matters: the load starts and stops at the held fetch, the write runs to its end, and
// only then does the service answer. That answer predates the write, so publishing it would make
// the new event vanish from the tab. It is kept in allLoadedEvents() until a later load publishes
// it.
TEST_F(EventListTest, ALoadThatOverlapsAWriteOfTheTabIsMergedButNotPublished)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    harness.google->listed = {googleEventAt("loaded", work, at(2024, 3, 5))};
    harness.google->holdFetches = true;
    const auto controller = harness.controller(TabType::calendar);
    auto loading = controller->loadCalendarEvents({work}, false, at(2024, 3, 1));
    const EventEntity created = googleEventAt("created", work, at(2024, 3, 6));
    // A save of a new event, with no earlier version of it, on the same tab as the waiting load;
    // the write must belong to that tab to count as overlapping.
    runOk(saveOrDeleteEventWithUndo(harness.providers(), true, created, std::nullopt, eventEndAt(created),
                                       eventStartAt(created), TabType::calendar));
    harness.google->release();
    runOk(std::move(loading));
    // The two lists differ on purpose here: events() is what the tab shows, allLoadedEvents() what
    // the loads have merged so far.
    EXPECT_EQ(idsOf(controller->events()), QStringList{"created"});
    EXPECT_EQ(idsOf(controller->allLoadedEvents()), QStringList{"loaded"});

    // The next load (nothing overlapping) publishes the merged events.
    runOk(controller->reloadCalendarEvents({work}));
    // The service's list was set before the write and still holds only "loaded", so a reload with
    // nothing in its way replaces the shown event with that one.
    EXPECT_EQ(idsOf(controller->events()), QStringList{"loaded"});
}

// Failure is handled per calendar: a reload replaces the events of calendars that were listed and
// keeps the earlier events of one that was not. Here w1 gives way to w2, while t1 stays and t2
// does not appear, since the team listing that contains it fails.
TEST_F(EventListTest, ACalendarWhoseListingFailsKeepsWhatWasShownOfItThroughAReload)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    const CalendarEntity team = googleCalendarOf("team");
    harness.google->listed = {googleEventAt("w1", work, at(2024, 3, 5)), googleEventAt("t1", team, at(2024, 3, 6))};
    const auto controller = harness.controller(TabType::calendar);
    runOk(controller->loadCalendarEvents({work, team}, false, at(2024, 3, 1)));
    // Sorted, because this test is about which events are shown and not about their order.
    const auto shown = [&] {
        QStringList ids = idsOf(controller->events());
        ids.sort();
        return ids;
    };
    ASSERT_EQ(shown(), (QStringList{"t1", "w1"}));

    // The team calendar's listing now fails; the work calendar changes.
    harness.google->failingCalendars = {QStringLiteral("team")};
    harness.google->listed = {googleEventAt("w2", work, at(2024, 3, 7)), googleEventAt("t2", team, at(2024, 3, 8))};
    // Counted before the reload so that the wait below is for a write made by the reload, not the
    // one left by the first load.
    const qsizetype cachedBefore = harness.cacheWrites.size();
    runOk(controller->reloadCalendarEvents({work, team}));
    EXPECT_EQ(shown(), (QStringList{"t1", "w2"}));
    // The cache write can land after the reload has returned, so the test turns the event loop
    // until the count grows.
    ASSERT_TRUE(spinUntil([&] { return harness.cacheWrites.size() > cachedBefore; }));
    // Cached with its events, not empty.
    EXPECT_TRUE(idsOf(harness.cacheWrites.last()).contains("t1"));
}

// Each case sets a first list, starts listening, sets the next list and then compares the shown
// ids and the number of publications. An unforced call is silent only when nothing counts as
// changed, and filtering, removal of duplicate keys and ordering are applied to what is shown.
TEST_F(EventListTest, SetEventsPublishesWhatChangedForTheConnectedAccountsInMonthOrder)
{
    const CalendarEntity work = googleCalendarOf("work");
    const CalendarEntity outlook = outlookCalendarOf("office");
    const CalendarEntity foreign = googleCalendarOf("other", QStringLiteral("bob@example.com"));
    // The two attendee records differ by one accepted guest: an event is hidden when its sole
    // attendee declined, but stays when somebody else still takes part.
    const QJsonObject declinedAlone{{"attendees", QJsonArray{QJsonObject{{"email", "x@example.com"}, {"responseStatus", "declined"}}}}};
    const QJsonObject oneDeclined{{"attendees", QJsonArray{QJsonObject{{"email", "x@example.com"}, {"responseStatus", "declined"}},
                                                           QJsonObject{{"email", "y@example.com"}, {"responseStatus", "accepted"}}}}};
    // The first list is always set with force, so `force` applies to the next list alone.
    struct Case {
        const char *name;
        EventList first;
        EventList next;
        bool force;
        QStringList shown;
        int publications; // of `next`
    };
    // In the ordering case the month comes before the key: by key alone a-april would lead, but
    // with March as the current month the result is a-march, b-march, a-april, z-april. In the
    // sequence case the two copies have the same id and time, so the added sequence number alone
    // makes the list count as changed.
    const std::vector<Case> cases = {
        {"the same Google events without force change nothing",
         {googleEventAt("a", work, at(2024, 3, 4))}, {googleEventAt("a", work, at(2024, 3, 4))}, false, {"a"}, 0},
        {"the same Google events with force are published",
         {googleEventAt("a", work, at(2024, 3, 4))}, {googleEventAt("a", work, at(2024, 3, 4))}, true, {"a"}, 1},
        {"an Outlook event is always published",
         {outlookEventAt("o", outlook, at(2024, 3, 4))}, {outlookEventAt("o", outlook, at(2024, 3, 4))}, false, {"o"}, 1},
        {"a higher sequence from the service is published",
         {googleEventAt("a", work, at(2024, 3, 4))}, {googleEventAt("a", work, at(2024, 3, 4), 30, {{"sequence", 2}})}, false, {"a"}, 1},
        {"an event whose only attendee declined is hidden, one of two declined is shown",
         {}, {googleEventAt("alone", work, at(2024, 3, 4), 30, declinedAlone), googleEventAt("pair", work, at(2024, 3, 4), 30, oneDeclined)},
         false, {"pair"}, 1},
        {"events of a calendar whose account is not connected are left out",
         {}, {googleEventAt("mine", work, at(2024, 3, 4)), googleEventAt("theirs", foreign, at(2024, 3, 4))}, false, {"mine"}, 1},
        {"events ending in the current month come first, each group by key",
         {}, {googleEventAt("z-april", work, at(2024, 4, 2)), googleEventAt("b-march", work, at(2024, 3, 20)),
              googleEventAt("a-march", work, at(2024, 3, 2)), googleEventAt("a-april", work, at(2024, 4, 1))},
         false, {"a-march", "b-march", "a-april", "z-april"}, 1},
        {"the first copy of a key wins",
         {}, {googleEventAt("d", work, at(2024, 3, 2), 30, {{"summary", "first"}}), googleEventAt("d", work, at(2024, 3, 2), 30, {{"summary", "second"}})},
         false, {"d"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventListHarness harness;
        const auto controller = harness.controller(TabType::calendar);
        runOk(controller->loadCalendarEvents({}, false, at(2024, 3, 10))); // the current month is March
        // The stamp is the present moment because setEvents ignores a list with a stamp older than
        // the one last applied.
        controller->setEvents(true, c.first, QDateTime::currentDateTime());
        int publications = 0;
        // Listening starts after the first list is in place, and the listener is not called for
        // the value already there, which is why a case can expect 0. The subscription is held in a
        // variable so that it lasts through the next call.
        auto subscription = harness.providers().listen(calendarEventListControllerProvider(TabType::calendar),
                                                       [&](const auto *, const auto &) { ++publications; });
        controller->setEvents(c.force, c.next, QDateTime::currentDateTime());
        EXPECT_EQ(idsOf(controller->events()), c.shown);
        EXPECT_EQ(publications, c.publications);
    }
}

// The accounts are looked at again on each publication, so events of an account that has gone are
// dropped even when the caller passes them in. The same list goes back in without force, and the
// Outlook event, whose account was removed, is filtered out.
TEST_F(EventListTest, ARemovedAccountTakesItsEventsAwayAtTheNextPublication)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    const CalendarEntity office = outlookCalendarOf("office");
    const auto controller = harness.controller(TabType::calendar);
    controller->setEvents(true, {googleEventAt("g", work, at(2024, 3, 4)), outlookEventAt("o", office, at(2024, 3, 4))},
                          QDateTime::currentDateTime());
    EXPECT_EQ(idsOf(controller->events()).size(), 2);
    // The last account in the harness is the one behind the Outlook calendar, as the remaining "g"
    // shows.
    harness.accounts.removeLast();
    controller->setEvents(false, controller->events(), QDateTime::currentDateTime());
    EXPECT_EQ(idsOf(controller->events()), QStringList{"g"});
}

// A load that publishes leads to exactly one cache write and at least one reminder sync. After
// that, a list stamped earlier than the last applied one is dropped, so a slow answer cannot
// overwrite newer events.
TEST_F(EventListTest, AStaleStampIsIgnoredAndAPublishedListIsCachedOnce)
{
    EventListHarness harness;
    const CalendarEntity work = googleCalendarOf("work");
    harness.google->listed = {googleEventAt("a", work, at(2024, 3, 4))};
    const auto controller = harness.controller(TabType::calendar);
    runOk(controller->loadCalendarEvents({work}, false, at(2024, 3, 1)));
    // Gives the event loop a moment, both for the write to arrive and for a second, unwanted one
    // to show up before the count is checked.
    spin(std::chrono::milliseconds(20));
    ASSERT_EQ(harness.cacheWrites.size(), 1);
    EXPECT_EQ(idsOf(harness.cacheWrites.first()), QStringList{"a"});
    EXPECT_GE(harness.reminderSyncs, 1);

    const QDateTime old = controller->lastAppliedAt().addSecs(-60);
    // An empty list with force would clear the tab if it were accepted; the stamp, a minute too
    // old, takes precedence over force.
    controller->setEvents(true, {}, old);
    EXPECT_EQ(idsOf(controller->events()), QStringList{"a"});
}

// Signed out, the load takes its events from the asset bundle after a fixed delay. It calls no
// service, writes no cache, syncs no reminders, records no months and leaves the load flags unset.
TEST_F(EventListTest, SignedOutTheDemonstrationEventsLoadShiftedToTodayAndNothingLeaves)
{
    // Has to come before the load, since the demonstration events are read from below this root.
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    EventListHarness harness(false);
    const auto controller = harness.controller(TabType::home);
    QElapsedTimer timer;
    timer.start();
    // The date asked for lies years back on purpose: the events still have to land around today.
    runOk(controller->loadCalendarEvents({googleCalendarOf("work")}, true, at(2019, 6, 1)));
    // The 50 ms allow for timers that fire slightly early.
    EXPECT_GE(timer.elapsed(), CalendarEventListController::kDemoLoadDelayMs - 50);
    const EventList events = controller->events();
    ASSERT_FALSE(events.isEmpty());
    bool google = false;
    bool microsoft = false;
    bool thisWeek = false;
    const QDate today = QDate::currentDate();
    for (const EventEntity &event : events) {
        google = google || event.calendarType == CalendarEntityType::google;
        microsoft = microsoft || event.calendarType == CalendarEntityType::microsoft;
        // Negative for past days. One event between three days ago and a week ahead is enough, so
        // the check holds on whichever weekday the test runs.
        const qint64 days = today.daysTo(eventStartAt(event).date());
        thisWeek = thisWeek || (days >= -3 && days <= 7);
    }
    EXPECT_TRUE(google);
    EXPECT_TRUE(microsoft);
    EXPECT_TRUE(thisWeek) << "the demonstration week is moved to the present";
    // A late write or sync would need the event loop to run, so it gets a chance to appear before
    // the checks that nothing happened.
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(harness.google->log.isEmpty());
    EXPECT_TRUE(harness.microsoft->log.isEmpty());
    EXPECT_TRUE(harness.cacheWrites.isEmpty());
    EXPECT_EQ(harness.reminderSyncs, 0);
    EXPECT_TRUE(controller->loadedMonths().isEmpty());
    EXPECT_EQ(paneEventsLoadState().loading.value(), std::nullopt);

    // A change signed out shows at once, keeps the demonstration events and writes nothing.
    const EventEntity first = events.first();
    runOk(saveOrDeleteEventWithUndo(harness.providers(), false, std::nullopt, first, eventEndAt(first),
                                       eventStartAt(first), TabType::home, {.withSnack = true}));
    EXPECT_EQ(controller->events().size(), events.size());
    EXPECT_TRUE(harness.google->log.isEmpty());
    EXPECT_TRUE(harness.microsoft->log.isEmpty());
    EXPECT_TRUE(harness.notices.isEmpty());
}

// The container's warm-up begins the demonstration load's wait: a load asked for later
// publishes when that wait ends, not a whole wait after it was asked for, and never sooner.
TEST_F(EventListTest, SignedOutTheDemonstrationWaitCountsFromTheBeginOfTheLoad)
{
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    EventListHarness harness(false);
    QElapsedTimer sinceBegin;
    sinceBegin.start();
    beginSignedOutEventLoad(harness.providers());
    const auto controller = harness.controller(TabType::home);
    // Sixty percent of the delay D passes before the load is asked for, so about 0.4 D should
    // remain. The upper bound below is D - 0.3 D = 0.7 D: well above the 0.4 D expected, yet below
    // the full D that a wait started by the request would take.
    const int building = CalendarEventListController::kDemoLoadDelayMs * 6 / 10;
    spin(std::chrono::milliseconds(building));
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    runOk(controller->loadCalendarEvents({googleCalendarOf("work")}, true, at(2019, 6, 1)));
    EXPECT_FALSE(controller->events().isEmpty());
    // The lower bound is measured from the warm-up, so a load that skipped the rest of the wait
    // would fail here.
    EXPECT_GE(sinceBegin.elapsed(), CalendarEventListController::kDemoLoadDelayMs - 50);
    EXPECT_LT(sinceAsked.elapsed(), CalendarEventListController::kDemoLoadDelayMs - building / 2)
        << "the wait began with the warm-up";
}

// With a signed-in user but no preference record, all three ways of loading and the saving of an
// event must fail up front. The later checks show that the failure leaves no trace: no events,
// service calls, notices, recorded months or load flag.
TEST_F(EventListTest, APreferenceRecordThatIsNotLoadedStopsALoadBeforeAnythingChanges)
{
    EventListHarness harness;
    harness.preferencesLoaded = false;
    const auto controller = harness.controller(TabType::calendar);
    // runAsync and not runOk, because the failure itself is what is being examined.
    const UnitResult loaded = runAsync(controller->loadCalendarEvents({}, true, at(2024, 3, 1)));
    ASSERT_TRUE(loaded.isFailure());
    EXPECT_EQ(loaded.failure().kind(), Failure::Kind::empty);
    const UnitResult reloaded = runAsync(controller->reloadCalendarEvents({}));
    EXPECT_TRUE(reloaded.isFailure());
    const UnitResult cached = runAsync(controller->loadCachedCalendarEvents());
    EXPECT_TRUE(cached.isFailure());
    // A change cannot start either: nothing is shown and nothing reaches a service.
    const EventEntity created = googleEventAt("created", googleCalendarOf("work"), at(2024, 3, 6));
    const UnitResult saved = runAsync(saveOrDeleteEventWithUndo(harness.providers(), true, created, std::nullopt,
                                                                eventEndAt(created), eventStartAt(created), TabType::calendar,
                                                                {.withSnack = true}));
    EXPECT_TRUE(saved.isFailure());
    EXPECT_TRUE(controller->events().isEmpty());
    EXPECT_TRUE(harness.google->log.isEmpty());
    EXPECT_TRUE(harness.notices.isEmpty());
    // Months recorded by a failed attempt would be skipped by the next load, which would then
    // leave them empty.
    EXPECT_TRUE(controller->loadedMonths().isEmpty());
    EXPECT_EQ(calendarEventsLoadState().loading.value(), std::nullopt);
}

} // namespace
