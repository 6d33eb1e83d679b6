/*
 * Checks how calendars get their colours and how the calendar list is loaded. A load for a
 * signed-in user shows the cached calendars first, then replaces them with the merged answers of
 * the Google and Microsoft sources and writes those to the cache; signed out, it takes the
 * demonstration calendars from the assets. The tests drive this with sources that can be held or
 * made to fail, and watch the global loading and loaded flags along the way. The cache tests share
 * one database, so they flush its pending entries before reading.
 */
#include "app/core/asset_bundle.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/demo_accounts.h"
#include "app/core/start_task.h"
#include "app/db/app_database.h"
#include "tests/support/async_test.h"
#include "tests/features/calendar/application/list_test_support.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <QSet>

#include <qcoro/qcorotimer.h>

using namespace quorin;
using namespace quorin::test;
using namespace std::chrono_literals;

namespace {

// Colours left empty stand for a service that sent none, which makes the controller assign them.
CalendarEntity calendar(const QString &id, const QString &email, const QString &background = {},
                        const QString &foreground = {})
{
    CalendarEntity made;
    made.id = id;
    made.name = id;
    made.email = email;
    made.backgroundColor = background;
    made.foregroundColor = foreground;
    made.type = CalendarEntityType::google;
    return made;
}

// A remote data source that answers its calendars once released, or fails.
class HeldCalendarSource : public CalendarDatasource {
public:
    CalendarsByAccount answer;
    bool fail = false;
    // Released from the start, so only a test that wants to look at a load in progress has to hold
    // it.
    bool released = true;
    // Raised before the hold and the failure, so 0 proves that the source was not asked at all.
    int asked = 0;

    // Waits by suspending and not by blocking, so the event loop keeps running and the cache phase
    // can finish while the service is held.
    QCoro::Task<CalendarsByAccount> getCalendars() override
    {
        ++asked;
        while (!released)
            co_await QCoro::sleepFor(5ms);
        if (fail)
            throw StateError(QStringLiteral("the service refused"));
        co_return answer;
    }
    // The remaining operations give empty answers; they are here because the interface requires
    // them and these tests look at calendars alone.
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity>, QDateTime, QDateTime) override
    {
        co_return CalendarEventFetchResult();
    }
    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity, QStringList) override { co_return {}; }
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity) override { co_return std::nullopt; }
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity, std::optional<EventEntity>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity) override { co_return std::nullopt; }
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity, QString, QDateTime) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity, EventAttendeeEntity, CalendarEntity) override
    {
        co_return std::nullopt;
    }
};

// Draws the lowest free palette colour, so tests know which colour a calendar gets.
int firstFree(int)
{
    return 0;
}

// Builds the controller in a container whose repository, session and cache are replaced. The
// sources are members, so a test can set their answers before a load and release them during one.
class CalendarListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loading and loaded notifiers are global; a value left by an earlier test would break
        // the checks that a load did not touch them.
        resetShellGlobals();
        google->answer = {};
        microsoft->answer = {};
    }

    // Creates a new container on each call and drops the previous one, so a test should call it
    // once and after its session is decided. Without a cache the data source is overridden with
    // null, so the load has nothing cached to show.
    std::shared_ptr<CalendarListController> controller(bool realUser, bool preferencesLoaded = true,
                                                       std::shared_ptr<DriftCalendarDatasource> cache = nullptr)
    {
        CalendarListSession session;
        session.realUser = realUser;
        session.userId = realUser ? QStringLiteral("user-1") : QString();
        session.preferencesLoaded = preferencesLoaded;
        session.deviceId = QStringLiteral("device-1");
        CalendarRepository::Datasources sources{{DatasourceType::google, google}, {DatasourceType::microsoft, microsoft}};
        std::vector<state::Override> overrides;
        overrides.push_back(calendarRepositoryProvider.overrideWithValue(
            std::make_shared<CalendarRepository>(sources, noAccountAccess())));
        // The session is captured by value: it stays as set up here for the life of the container.
        overrides.push_back(calendarListSessionProvider.overrideWithValue([session] { return session; }));
        overrides.push_back(driftCalendarDatasourceProvider.overrideWithValue(cache));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        auto made = container->notifier(calendarListControllerProvider);
        // Replaces the palette draw before any calendar is coloured, which makes the expected
        // colours exact.
        made->setPaletteDraw(firstFree);
        return made;
    }

    std::shared_ptr<HeldCalendarSource> google = std::make_shared<HeldCalendarSource>();
    std::shared_ptr<HeldCalendarSource> microsoft = std::make_shared<HeldCalendarSource>();
    std::unique_ptr<state::ProviderContainer> container;
};

} // namespace

// Covers assignCalendarColors on its own. Only a calendar that has both colours skips the draw; in
// the other cases a palette colour is used up even when the calendar ends with a different one.
TEST(CalendarColors, ACalendarKeepsWhatItHasAndDrawsTheRestFromTheUnusedPaletteColours)
{
    struct Case {
        const char *name;
        CalendarEntity calendar;
        std::optional<CalendarEntity> previous;
        // The list is passed in and extended by the call. With #f44336 already in it, drawing the
        // lowest free colour gives #ff5722 and leaves both in the list.
        QStringList used;
        QString background;
        QString foreground;
        QStringList usedAfter;
    };
    const QString a = QStringLiteral("a@example.com");
    const QList<Case> cases{
        {"both colours: unchanged and nothing used up", calendar("c", a, "#123456", "#000000"), std::nullopt, {},
         "#123456", "#000000", {}},
        {"no colours: the first unused palette colour and white", calendar("c", a), std::nullopt, {"#f44336"},
         "#ff5722", "#ffffff", {"#f44336", "#ff5722"}},
        {"no colours but a previous calendar: its colours, and a draw is still used up", calendar("c", a),
         calendar("c", a, "#abcdef", "#111111"), {}, "#abcdef", "#111111", {"#f44336"}},
        {"a background but no text colour: keeps the background, white text, one colour used up",
         calendar("c", a, "#123456"), std::nullopt, {}, "#123456", "#ffffff", {"#f44336"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList used = c.used;
        const CalendarEntity colored = assignCalendarColors(c.calendar, c.previous, used, firstFree);
        EXPECT_EQ(colored.backgroundColor, c.background);
        EXPECT_EQ(colored.foregroundColor, c.foreground);
        EXPECT_EQ(used, c.usedAfter);
        EXPECT_EQ(colored.id, c.calendar.id);
    }
}

// The draw function receives the number of free colours and answers an index below it. The
// recorded bounds fall from 12 to 1 while colours remain unused; once all are taken, calendars 13
// and 14 are drawn from the full 12 again, so repeats are possible.
TEST(CalendarColors, TwelveCalendarsDrawTwelveDifferentColoursAndLaterOnesDrawFromAll)
{
    QStringList used;
    QSet<QString> first;
    QList<int> bounds;
    const PaletteDraw draw = [&bounds](int bound) {
        bounds.append(bound);
        return bound - 1; // the last free one
    };
    for (int i = 0; i < 14; ++i) {
        const CalendarEntity colored = assignCalendarColors(calendar(QString::number(i), "a@example.com"), std::nullopt, used, draw);
        // Later calendars are left out because they may repeat a colour and are not part of the
        // promise of twelve different ones.
        if (i < 12)
            first.insert(colored.backgroundColor);
    }
    EXPECT_EQ(first.size(), 12);
    EXPECT_EQ(bounds, (QList<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 12}));
}

// Colours are remembered per account and calendar id, not by position: the reload returns "home"
// and "work" in the opposite order and each keeps its own colour. "work" under the second account
// is a different calendar and gets a colour of its own.
TEST_F(CalendarListTest, AReloadKeepsTheColourACalendarWasGivenPerAccountAndCalendar)
{
    auto list = controller(true);
    const QString a = QStringLiteral("a@example.com");
    const QString b = QStringLiteral("b@example.com");
    // Neither calendar has colours, so they take the first two of the palette in list order:
    // #f44336 for "work", #ff5722 for "home".
    list->applyCalendars({{a, {calendar("work", a), calendar("home", a)}}}, true);
    const CalendarsByAccount first = list->calendars();
    ASSERT_EQ(first.value(a).size(), 2);
    EXPECT_EQ(first.value(a).at(0).backgroundColor, QStringLiteral("#f44336"));
    EXPECT_EQ(first.value(a).at(1).backgroundColor, QStringLiteral("#ff5722"));

    // The same ids come back without colours, "work" also under a second account.
    list->applyCalendars({{a, {calendar("home", a), calendar("work", a)}}, {b, {calendar("work", b)}}}, true);
    const CalendarsByAccount second = list->calendars();
    EXPECT_EQ(second.value(a).at(0).backgroundColor, QStringLiteral("#ff5722"));
    EXPECT_EQ(second.value(a).at(1).backgroundColor, QStringLiteral("#f44336"));
    // The two reloaded calendars used up a draw each (#ff9800, #ffeb3b) though they kept
    // their colours, so a new calendar of another account draws the next one.
    EXPECT_EQ(second.value(b).at(0).backgroundColor, QStringLiteral("#8bc34a"));
    // An account missing from a new map disappears.
    list->applyCalendars({{b, {calendar("work", b)}}}, true);
    EXPECT_EQ(list->calendars().keys(), QStringList{b});
}

// Follows one load through both phases. The cached account shows while the services are held, then
// their merged answer replaces the whole list. Both services answer for the same address, and the
// Microsoft entry, merged later, replaces the Google one completely, so g1 is gone.
TEST_F(CalendarListTest, ALoadShowsTheCacheThenTheServicesAndLaterAccountsReplaceEarlierOnes)
{
    const QString shared = QStringLiteral("same@example.com");
    google->answer = {{shared, {calendar("g1", shared, "#000001", "#ffffff")}},
                      {QStringLiteral("g@example.com"), {calendar("g2", "g@example.com", "#000002", "#ffffff")}}};
    CalendarEntity outlook = calendar("m1", shared, "#000003", "#ffffff");
    outlook.type = CalendarEntityType::microsoft;
    microsoft->answer = {{shared, {outlook}}};
    // Holding one of the two sources is enough, since the services phase waits for both before
    // anything of it is shown.
    google->released = false;
    auto cache = std::make_shared<DriftCalendarDatasource>(listTestDatabase());
    // Seeded and flushed before the controller exists, so the load is certain to find this account
    // in the database.
    runAsync(cache->cacheCalendars({{QStringLiteral("cached@example.com"), {calendar("old", "cached@example.com", "#000009", "#ffffff")}}}));
    runAsync(listTestDatabase().flushCacheEntries());
    auto list = controller(true, true, cache);

    std::optional<Result<std::optional<QStringList>>> result;
    QObject context;
    // The callback stores the answer by reference, so `result` must stay alive until the task has
    // ended; a filled optional is also the sign of completion that the test waits for.
    startTask<Result<std::optional<QStringList>>>(&context, list->loadCalendars(), "test load",
                                                  [&result](Result<std::optional<QStringList>> r) { result = r; });
    // The services hold their answer: the cached calendars are shown, the flags say loading.
    ASSERT_TRUE(spinUntil([&] { return list->calendars().contains(QStringLiteral("cached@example.com")); }, 3s));
    // In mid-load the loading flag is true and the loaded flag unset, even though cached calendars
    // are already on screen.
    EXPECT_EQ(calendarListLoadingNotifier().value(), std::optional<bool>(true));
    EXPECT_EQ(calendarListLoadedNotifier().value(), std::nullopt);
    google->released = true;
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 3s));
    ASSERT_TRUE(result->isValue());
    // The load answers the addresses of the accounts, each once although two services know the
    // shared one, in sorted order.
    EXPECT_EQ(result->value(), std::optional<QStringList>(QStringList{QStringLiteral("g@example.com"), shared}));
    EXPECT_EQ(list->calendars().value(shared).first().id, QStringLiteral("m1"));
    EXPECT_FALSE(list->calendars().contains(QStringLiteral("cached@example.com")));
    EXPECT_EQ(calendarListLoadingNotifier().value(), std::optional<bool>(false));
    EXPECT_EQ(calendarListLoadedNotifier().value(), std::optional<bool>(true));
    // What the services gave is what the cache now holds.
    runAsync(listTestDatabase().flushCacheEntries());
    // Read from the database and not from the controller, to show that the merged result was
    // stored and not Google's entry.
    const CalendarsByAccount stored = runAsync(cache->getCalendars());
    ASSERT_TRUE(stored.contains(shared));
    EXPECT_EQ(stored.value(shared).first().id, QStringLiteral("m1"));
}

// A failure of one service discards the whole services phase. Google answers with an empty map
// here, and applying that alone would wipe the kept calendar.
TEST_F(CalendarListTest, AFailedServicesPhaseKeepsTheShownCalendarsAndAnswersNothing)
{
    auto list = controller(true);
    list->applyCalendars({{QStringLiteral("a@example.com"), {calendar("kept", "a@example.com")}}}, true);
    microsoft->fail = true;
    const Result<std::optional<QStringList>> result = runAsync(list->loadCalendars());
    ASSERT_TRUE(result.isValue());
    // A successful result without a list: the failed phase is told apart from a failure of the
    // call, and the loaded flag carries the false.
    EXPECT_EQ(result.value(), std::nullopt);
    EXPECT_EQ(list->calendars().keys(), QStringList{QStringLiteral("a@example.com")});
    EXPECT_EQ(calendarListLoadingNotifier().value(), std::optional<bool>(false));
    EXPECT_EQ(calendarListLoadedNotifier().value(), std::optional<bool>(false));
}

// Cached calendars are older than anything a service has sent, so they must be dropped if a
// services phase ended while they were being read. The test plays the other load by setting the
// flags itself.
TEST_F(CalendarListTest, ACachedAnswerArrivingAfterAnotherLoadsServicesPhaseIsNotShown)
{
    auto cache = std::make_shared<DriftCalendarDatasource>(listTestDatabase());
    runAsync(cache->cacheCalendars({{QStringLiteral("stale@example.com"), {calendar("stale", "stale@example.com")}}}));
    runAsync(listTestDatabase().flushCacheEntries());
    // Confirms that the stale account really is in the cache; if it were not, the test would pass
    // without checking anything.
    ASSERT_TRUE(runAsync(cache->getCalendars()).contains(QStringLiteral("stale@example.com")));
    google->answer = {{QStringLiteral("fresh@example.com"), {calendar("fresh", "fresh@example.com")}}};
    auto list = controller(true, true, cache);
    // Another load's services phase has ended between this load's start and its cache answer.
    std::optional<Result<std::optional<QStringList>>> result;
    QObject context;
    startTask<Result<std::optional<QStringList>>>(&context, list->loadCalendars(), "test load",
                                                  [&result](Result<std::optional<QStringList>> r) { result = r; });
    // Set right after the start, without turning the event loop in between, so the flags change
    // while this load is still waiting for its cache answer.
    calendarListLoadedNotifier().setValue(true);
    calendarListLoadingNotifier().setValue(false);
    bool staleShown = false;
    // Watches each publication, because a stale list shown briefly would be replaced by the
    // services' answer and leave no mark in the final state.
    const auto watching = container->listen(calendarListControllerProvider, [&](const auto *, const auto &next) {
        staleShown = staleShown || (next.valueOrNull() && next.valueOrNull()->contains(QStringLiteral("stale@example.com")));
    });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 3s));
    EXPECT_FALSE(staleShown);
    EXPECT_EQ(list->calendars().keys(), QStringList{QStringLiteral("fresh@example.com")});
}

// The missing preferences are noticed before the loading flag is set and before a service is
// asked. The flag therefore stays unset, and nothing waits for a load that never began.
TEST_F(CalendarListTest, ARealUserWithoutPreferencesFailsWithoutTouchingTheFlags)
{
    auto list = controller(true, false);
    const Result<std::optional<QStringList>> result = runAsync(list->loadCalendars());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure().kind(), Failure::Kind::empty);
    EXPECT_EQ(calendarListLoadingNotifier().value(), std::nullopt);
    EXPECT_EQ(google->asked, 0);
}

// Signed out, the load shows the demonstration accounts from the assets, with the service and
// colours each calendar needs. The services are not asked, the flags stay unset and the cache
// keeps its former content.
TEST_F(CalendarListTest, SignedOutTheDemoCalendarsLoadAndNothingIsAskedOrCached)
{
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    // Drops assets already held from another root, so the files are read from the one just set.
    AssetBundle::instance().clearCache();
    auto cache = std::make_shared<DriftCalendarDatasource>(listTestDatabase());
    // Writes an earlier test left pending land first.
    runAsync(listTestDatabase().flushCacheEntries());
    // The database may hold calendars of other tests, so its content is compared before and after
    // instead of being expected empty.
    const CalendarsByAccount cachedBefore = runAsync(cache->getCalendars());
    auto list = controller(false, true, cache);
    const Result<std::optional<QStringList>> result = runAsync(list->loadCalendars());
    ASSERT_TRUE(result.isValue());
    const QString googleDemo = QString::fromLatin1(kDemoGoogleCalendarAccount);
    const QString outlookDemo = QString::fromLatin1(kDemoMicrosoftCalendarAccount);
    EXPECT_EQ(result.value(), std::optional<QStringList>(QStringList{googleDemo, outlookDemo}));
    const CalendarsByAccount shown = list->calendars();
    ASSERT_FALSE(shown.value(googleDemo).isEmpty());
    ASSERT_FALSE(shown.value(outlookDemo).isEmpty());
    for (const CalendarEntity &demo : shown.value(googleDemo)) {
        EXPECT_EQ(demo.type, std::optional(CalendarEntityType::google));
        EXPECT_FALSE(demo.backgroundColor.isEmpty());
    }
    // The colours expected for the Outlook calendars in list order. The loop below indexes this
    // list by position, so a fourth demonstration calendar would need an entry here.
    const QStringList outlookColors{QStringLiteral("#009688"), QStringLiteral("#ff9800"), QStringLiteral("#f44336")};
    for (int i = 0; i < shown.value(outlookDemo).size(); ++i) {
        const CalendarEntity &demo = shown.value(outlookDemo).at(i);
        EXPECT_EQ(demo.type, std::optional(CalendarEntityType::microsoft));
        EXPECT_EQ(demo.backgroundColor, outlookColors.at(i));
        EXPECT_EQ(demo.foregroundColor, QStringLiteral("#ffffff"));
        // Filed under the demo Microsoft account, read through it.
        EXPECT_EQ(demo.email, std::optional<QString>(outlookDemo));
    }
    for (const CalendarEntity &demo : shown.value(googleDemo))
        EXPECT_EQ(demo.email, std::optional<QString>(googleDemo));
    EXPECT_EQ(shown.value(outlookDemo).first().owned, std::optional(true));
    EXPECT_EQ(google->asked + microsoft->asked, 0);
    EXPECT_EQ(calendarListLoadingNotifier().value(), std::nullopt);
    // Flushed first, so that a write still pending from the load would show up in the comparison.
    runAsync(listTestDatabase().flushCacheEntries());
    EXPECT_EQ(runAsync(cache->getCalendars()), cachedBefore);
}
