// The recording against the local backend: two containers signed in as the same user act
// as two devices that follow each other's last action through the realtime channel.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/time_saved/data/user_action_switch_repository.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/time_saved_backend.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

constexpr char kPassword[] = "correct horse 42";

struct Device {
    std::unique_ptr<backend::BackendClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    state::ProviderSubscription recording;
    // The session the device reads: its preferences may still be loading.
    bool preferencesLoaded = true;

    std::optional<UserActionEntity> last() const { return container->read(userLastActionProvider)->value(); }
    SwitchCounts period() const { return container->read(userActionSwitchListControllerProvider(TimeSavedViewType::last7days)); }
};

class TimeSavedDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEncryptionPassphrase(QStringLiteral("time-saved-test-passphrase"));
        signedInNotifier().setValue(true);
        resetShellGlobals();
        ASSERT_TRUE(peer.start());
        userId = peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(kPassword));
    }
    void TearDown() override
    {
        for (Device *device : {&first, &second}) {
            device->recording.close();
            device->container.reset();
            device->client.reset();
        }
        signedInNotifier().setValue(false);
    }

    void startDevice(Device &device)
    {
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 2'000;
        device.client = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(device.client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kPassword)));
        const QPointer<backend::BackendClient> client(device.client.get());
        std::vector<state::Override> overrides;
        overrides.push_back(supabaseUserActionSwitchDatasourceProvider.overrideWithValue(
            std::make_shared<SupabaseUserActionSwitchDatasource>(client)));
        overrides.push_back(supabaseUserLastActionDatasourceProvider.overrideWithValue(
            std::make_shared<SupabaseUserLastActionDatasource>(client)));
        device.container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        const QString id = userId;
        const Device *reader = &device;
        device.container->read(timeSavedSessionProvider)->read = [id, reader] {
            TimeSavedSession session;
            session.realUser = true;
            session.userId = id;
            session.preferencesLoaded = reader->preferencesLoaded;
            session.userCreatedAt = QDateTime::currentDateTime().addDays(-30);
            return session;
        };
        device.recording = installTimeSavedRecording(*device.container);
    }

    // Both devices started, each listening on the last-action channel.
    void startBoth()
    {
        startDevice(first);
        startDevice(second);
        ASSERT_TRUE(test::spinUntil([&] { return peer.realtimeJoins() >= 2; }, 5s));
        test::spin(100ms);
    }

    UserActionEntity action(UserActionType type, const char *provider, const char *identifier) const
    {
        UserActionEntity made = newUserAction(type, provider ? std::optional(QString::fromLatin1(provider)) : std::nullopt,
                                              QString::fromLatin1(identifier));
        // Each later than the one before, whatever the clock's resolution.
        made.createdAt = m_clock = m_clock.isValid() ? m_clock.addSecs(20) : QDateTime::currentDateTime().addSecs(-600);
        return made;
    }

    QJsonArray storedSwitches() const { return peer.tableRows(QStringLiteral("user_action_switches")); }

    test::TempHome home;
    testpeer::BackendPeer peer;
    testpeer::TimeSavedBackend backend{peer};
    QString userId;
    Device first;
    Device second;
    mutable QDateTime m_clock;
};

} // namespace

// A switch made on one device is stored once, counted on both, and the procedure counts it
// once; the other device's copy of the same transition merges into the same row.
TEST_F(TimeSavedDevicesTest, ASwitchOnOneDeviceIsStoredAndCountedOnceAndFollowedByTheOther)
{
    startBoth();
    const UserActionEntity todo = action(UserActionType::task, nullptr, "ann@example.com");
    recordUserAction(*first.container, todo);
    ASSERT_TRUE(test::spinUntil([&] { return second.last() == todo; }, 3s)) << "the other device follows the last action";
    EXPECT_TRUE(storedSwitches().isEmpty()) << "a first action is no switch";

    const UserActionEntity gmail = action(UserActionType::mail, "google", "ann@example.com");
    recordUserAction(*first.container, gmail);
    ASSERT_TRUE(test::spinUntil([&] { return second.last() == gmail; }, 3s));
    ASSERT_TRUE(test::spinUntil([&] { return !second.period().isEmpty() && !first.period().isEmpty(); }, 3s))
        << "a pair no list held yet shows at once, on both devices";
    test::spin(200ms);
    ASSERT_EQ(storedSwitches().size(), 1) << "both devices stored the transition under one id";
    EXPECT_EQ(first.period().first().count, 1);
    EXPECT_EQ(second.period().first().count, 1);
    EXPECT_EQ(first.period().first().totalLowFocusDuration, 20);

    // What each device loads next is what the procedure computes from the stored rows.
    auto fetching = first.container->read(userActionSwitchRepositoryProvider)->fetchCounts(QDateTime::currentDateTime().addDays(-1), userId);
    const Result<SwitchCounts> counts = test::runAsync(std::move(fetching));
    ASSERT_TRUE(counts.isValue());
    ASSERT_EQ(counts.value().size(), 1);
    EXPECT_EQ(counts.value().first().count, 1);
    EXPECT_EQ(counts.value().first().prevAction, todo);
    EXPECT_EQ(backend.refusedCalls(), 0);
}

// The switch whose save failed is tried once more by the listener, under the same id.
TEST_F(TimeSavedDevicesTest, AFailedSaveIsTriedAgainUnderTheSameIdAndStoredOnce)
{
    startBoth();
    recordUserAction(*first.container, action(UserActionType::task, nullptr, "ann@example.com"));
    ASSERT_TRUE(test::spinUntil([&] { return first.last().has_value(); }, 3s));
    peer.injectFault(QStringLiteral("/rest/v1/user_action_switches"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 503, "{}", 1});
    const UserActionEntity gmail = action(UserActionType::mail, "google", "ann@example.com");
    recordUserAction(*first.container, gmail);
    ASSERT_TRUE(test::spinUntil([&] { return storedSwitches().size() == 1 && !first.period().isEmpty(); }, 3s));
    test::spin(200ms);
    EXPECT_EQ(storedSwitches().size(), 1);
    EXPECT_EQ(first.period().first().count, 1);
    EXPECT_EQ(first.last(), gmail);
    const SwitchCounts total = first.container->read(totalUserActionSwitchListControllerProvider);
    ASSERT_EQ(total.size(), 1) << "the all-time list counts the switch whatever its save did";
    EXPECT_EQ(total.first().count, 1);
}

// The first loads of the counts answer only after the next switch is stored: they count
// up to when they began, so the switch stays counted once on top of them.
TEST_F(TimeSavedDevicesTest, CountsThatAnswerAfterASwitchWasStoredKeepItCountedOnce)
{
    const QString counts = QStringLiteral("/rest/v1/rpc/getactioncountfordaterange");
    peer.holdRequests(counts);
    startDevice(first);
    recordUserAction(*first.container, action(UserActionType::task, nullptr, "ann@example.com"));
    ASSERT_TRUE(test::spinUntil([&] { return first.last().has_value() && peer.heldCount(counts) == 2; }, 5s))
        << "the period's and the all-time list's loads wait at the backend";
    recordUserAction(*first.container, action(UserActionType::mail, "google", "ann@example.com"));
    ASSERT_TRUE(test::spinUntil([&] { return storedSwitches().size() == 1 && !first.period().isEmpty(); }, 3s));

    peer.releaseHeld(counts);
    test::spin(300ms);
    const SwitchCounts total = first.container->read(totalUserActionSwitchListControllerProvider);
    ASSERT_EQ(first.period().size(), 1) << "the loads' answers lack the switch made after they began";
    ASSERT_EQ(total.size(), 1);
    EXPECT_EQ(first.period().first().count, 1);
    EXPECT_EQ(total.first().count, 1);
    EXPECT_EQ(first.period().first().totalLowFocusDuration, 20);

    // The next switch's lists begin from the loaded counts and add it once.
    recordUserAction(*first.container, action(UserActionType::message, "slack", "Acme"));
    ASSERT_TRUE(test::spinUntil([&] { return first.period().size() == 2; }, 3s));
    test::spin(200ms);
    EXPECT_EQ(totalSwitchCount(first.period()), 2);
    EXPECT_EQ(totalSwitchCount(first.container->read(totalUserActionSwitchListControllerProvider)), 2);
}

// The first load of the last action is read before the action recorded as the device
// started was stored: the recorded action stays, and the next one counts a switch from it.
TEST_F(TimeSavedDevicesTest, ALastActionRecordedAsTheDeviceStartsOutlivesTheFirstLoad)
{
    const QString lastActions = QStringLiteral("/rest/v1/user_last_actions");
    peer.holdRequests(lastActions, "POST");
    startDevice(first);
    const UserActionEntity todo = action(UserActionType::task, nullptr, "ann@example.com");
    recordUserAction(*first.container, todo);
    ASSERT_TRUE(test::spinUntil([&] { return peer.heldCount(lastActions) == 1; }, 3s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QList<testpeer::PeerRequest> asked = peer.requests();
            return std::any_of(asked.begin(), asked.end(),
                               [&](const testpeer::PeerRequest &request) { return request.method == "GET" && request.path == lastActions; });
        },
        3s))
        << "the load reads the backend while the save waits";
    test::spin(200ms);
    EXPECT_EQ(first.last(), todo);

    peer.releaseHeld(lastActions);
    recordUserAction(*first.container, action(UserActionType::mail, "google", "ann@example.com"));
    ASSERT_TRUE(test::spinUntil([&] { return storedSwitches().size() == 1; }, 3s)) << "a switch from the recorded action";
    EXPECT_EQ(storedSwitches().first()[QStringLiteral("prev_action")][QStringLiteral("type")].toString(), QStringLiteral("task"));
}

// A device whose preferences load after its lists were made: nothing is asked of the
// backend before them, and the lists load once they are there.
TEST_F(TimeSavedDevicesTest, TheListsOfARealUserLoadOnceThePreferencesHaveLoaded)
{
    // A switch another device stored earlier, written as its data source writes it (no
    // lists of that device ask for counts meanwhile).
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient other(peer.url(), peer.anonKey(), options);
    test::runAsync(other.auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kPassword)));
    UserActionSwitchEntity earlier;
    earlier.prevAction = action(UserActionType::task, nullptr, "ann@example.com");
    earlier.nextAction = action(UserActionType::mail, "google", "ann@example.com");
    earlier.id = userActionSwitchId(earlier.prevAction, earlier.nextAction);
    earlier.userId = userId;
    earlier.createdAt = *earlier.nextAction.createdAt;
    test::runAsync(SupabaseUserActionSwitchDatasource(QPointer<backend::BackendClient>(&other)).saveSwitch(earlier));
    ASSERT_EQ(storedSwitches().size(), 1);
    other.dispose();
    const int countsBefore = backend.countCalls();

    first.preferencesLoaded = false;
    startDevice(first);
    const auto total = [&] { return first.container->read(totalUserActionSwitchListControllerProvider); };
    state::ProviderSubscription keep =
        first.container->listen(totalUserActionSwitchListControllerProvider, [](const auto *, const auto &) {});
    test::spin(300ms); // past the lists' first frame
    EXPECT_TRUE(total().isEmpty());
    EXPECT_TRUE(first.period().isEmpty());
    EXPECT_EQ(backend.countCalls(), countsBefore) << "no count is asked for before the preferences";

    first.preferencesLoaded = true;
    const std::shared_ptr<TimeSavedSessionPort> port = first.container->read(timeSavedSessionProvider);
    port->changed.setValue(port->changed.value() + 1);
    ASSERT_TRUE(test::spinUntil([&] { return totalSwitchCount(total()) == 1 && totalSwitchCount(first.period()) == 1; }, 5s))
        << "the all-time list holds " << totalSwitchCount(total()) << ", the period " << totalSwitchCount(first.period());
}

// Two recordings asked together: the second starts from the first's action.
TEST_F(TimeSavedDevicesTest, RecordingsAskedTogetherEachStartFromTheOneBefore)
{
    startDevice(first);
    const UserActionEntity todo = action(UserActionType::task, nullptr, "ann@example.com");
    recordUserAction(*first.container, todo);
    ASSERT_TRUE(test::spinUntil([&] { return first.last() == todo; }, 3s));
    const UserActionEntity gmail = action(UserActionType::mail, "google", "ann@example.com");
    const UserActionEntity slack = action(UserActionType::message, "slack", "Acme");
    recordUserAction(*first.container, gmail);
    recordUserAction(*first.container, slack);
    ASSERT_TRUE(test::spinUntil([&] { return storedSwitches().size() == 2 && first.last() == slack; }, 3s));
    QStringList pairs;
    for (const QJsonValue &row : storedSwitches())
        pairs << row[QStringLiteral("prev_action")][QStringLiteral("type")].toString() + QLatin1Char('>')
                     + row[QStringLiteral("next_action")][QStringLiteral("type")].toString();
    pairs.sort();
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("mail>message"), QStringLiteral("task>mail")}));
}

// A bucket whose counts did not arrive is marked, not drawn as nothing saved; and the
// hours of a period not on screen leave the title bar's figure alone.
TEST_F(TimeSavedDevicesTest, AFailedBucketIsMarkedAndOnlyTheShownPeriodSetsThePeriodHours)
{
    startDevice(first);
    test::spin(200ms); // the first loads after their frame
    peer.injectFault(QStringLiteral("/rest/v1/rpc/getactioncountfordaterange"),
                     testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, "{}", 1});
    const auto buckets = timeSavedListControllerProvider(TimeSavedViewType::last14days);
    state::ProviderSubscription keep = first.container->listen(buckets, [](const auto *, const auto &) {});
    ASSERT_TRUE(test::spinUntil([&] { return first.container->read(buckets).size() == 14; }, 5s));
    int failed = 0;
    for (const TimeSavedBucket &bucket : first.container->read(buckets))
        failed += bucket.failed ? 1 : 0;
    EXPECT_EQ(failed, 1);

    const std::shared_ptr<TimeSavedFigures> figures = first.container->read(timeSavedFiguresProvider);
    const auto other = first.container->notifier(userActionSwitchListControllerProvider(TimeSavedViewType::last28days));
    UserActionEntity todo = action(UserActionType::task, nullptr, "ann@example.com");
    UserActionEntity gmail = action(UserActionType::mail, "google", "ann@example.com");
    other->publish({{600, todo, gmail, 0}});
    EXPECT_EQ(figures->periodHoursSaved.value(), 0.0) << "last 28 days is not the period shown";
    first.container->notifier(userActionSwitchListControllerProvider(TimeSavedViewType::last7days))->publish({{36, todo, gmail, 0}});
    EXPECT_NEAR(figures->periodHoursSaved.value(), 36 * 5 / 3600.0, 1e-9);
}
