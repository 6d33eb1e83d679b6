// The controller through which alone device-local settings change.

#include "app/core/secrets/user_key_store.h"
#include "app/core/state/settle_signal.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>

using namespace quorin;
using quorin::state::AsyncValue;
using quorin::state::ProviderContainer;
using quorin::test::runAsync;
using quorin::test::spinUntil;

namespace {

using PrefState = AsyncValue<LocalPrefEntity>;

// A data source in memory that can hold a load back and fail on demand.
class FakeDatasource final : public LocalPrefDatasource {
public:
    // QCoro tasks start running when called and hand an exception to whoever awaits them, so a
    // failing save shows up at the caller's co_await.
    QCoro::Task<> save(LocalPrefEntity record) override
    {
        // The attempt is logged before the failure check, so saves also holds records whose save
        // failed, while stored changes only on success.
        saves.append(record);
        if (failSaves)
            throw Error(QStringLiteral("disk full"));
        stored = std::move(record);
        co_return;
    }
    // The hold flag is read once, on entry. A load that is already waiting goes on when release
    // fires, whatever the flag says by then. Failure and the stored record are looked at after the
    // wait, so a test can still change both while the load is held.
    QCoro::Task<LocalPrefEntity> load() override
    {
        ++loads;
        if (holdLoads) {
            // The wait also ends after ten seconds without a signal. The outcome is ignored, so a
            // forgotten release slows the test down but does not hang it here.
            auto released = qCoro(&release, &state::SettleSignal::settled, std::chrono::seconds(10));
            co_await released;
        }
        if (failLoads)
            throw Error(QStringLiteral("database is locked"));
        LocalPrefEntity copy = stored; // co_return of a member would move it away
        co_return copy;
    }
    // Matches any part of the address, with case counting. The email is dereferenced unchecked, so
    // every contact put in here needs one.
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString text) override
    {
        if (failSearches)
            throw Error(QStringLiteral("no such table"));
        QList<ConnectionEntity> found;
        for (const ConnectionEntity &contact : contacts)
            if (contact.email->contains(text))
                found.append(contact);
        co_return found;
    }
    // The first argument is ignored and contacts are appended without merging, so saving the same
    // contact twice lists it twice.
    QCoro::Task<> saveContacts(QString, QList<ConnectionEntity> given) override
    {
        contacts += given;
        co_return;
    }

    // Left at its default, this is the empty record, which is how the tests express that nothing
    // was stored.
    LocalPrefEntity stored;
    QList<LocalPrefEntity> saves;
    QList<ConnectionEntity> contacts;
    int loads = 0;
    bool failSaves = false;
    bool failLoads = false;
    bool failSearches = false;
    bool holdLoads = false;
    state::SettleSignal release;
};

// Stands in for the auth controller's "is a real user signed in".
class SignedInFlag : public state::Notifier<bool> {
public:
    // Read when the provider first builds the notifier, so initial has to be set before the
    // container is used. Later changes go through set(), which tells the watchers.
    bool build() override { return initial; }
    void set(bool value) { setState(value); }
    // Static because the provider creates the notifier itself and takes no argument for it. The
    // value outlives a test, which is why start() assigns it on every call.
    static inline bool initial = true;
};
const state::NotifierProvider<SignedInFlag> signedInFlagProvider{"signedInFlagProvider"};

// Sets a few fields and leaves the others empty, so tests can tell it from the empty record. The
// width of 300 is the value a rolled back change has to return to.
LocalPrefEntity storedRecord()
{
    LocalPrefEntity record;
    record.themeMode = ThemeMode::dark;
    record.mailListWidth = 300;
    record.defaultTimezone = QStringLiteral("Europe/Berlin");
    record.mobileTabValuesV2 = QList<TabType>{TabType::home, TabType::inbox};
    return record;
}

class LocalPrefControllerTest : public ::testing::Test {
protected:
    // Builds a new container around the current fake and subscribes to the controller. Hold or
    // failure flags that concern the first load must be set before this call, because the load
    // begins here. Calling it again within a test replaces the container.
    void start(bool realUser)
    {
        SignedInFlag::initial = realUser;
        // The container keeps the fake that m_datasource points to now. Swapping m_datasource
        // later has no effect until start() runs again.
        auto datasource = m_datasource;
        m_container = std::make_unique<ProviderContainer>(std::vector<state::Override>{
            driftLocalPrefDatasourceProvider.overrideWithValue(datasource),
            signedInIsRealUserProvider.overrideWith(
                [](state::Ref &ref) { return ref.watch(signedInFlagProvider); }),
        });
        // Logs the states the subscription hears, in order, so tests can check intermediate states
        // and also that nothing was published.
        m_subscription = m_container->listen(localPrefControllerProvider, [this](const PrefState *, const PrefState &next) {
            m_published.append(next);
        });
    }
    std::shared_ptr<LocalPrefController> controller() { return m_container->notifier(localPrefControllerProvider); }
    PrefState state() { return m_container->read(localPrefControllerProvider); }
    // Gives the current record, or null when the state holds none. The pointer leads into m_state
    // and the next call overwrites what it refers to, so a test that needs the old record must
    // copy it first.
    const LocalPrefEntity *record()
    {
        // read() returns the state by value here, so it is kept in the fixture; a pointer into the
        // temporary would dangle.
        m_state = state();
        return m_state->valueOrNull();
    }
    // Waits for loading to end, which a failed first load does not bring about. Tests of that case
    // spin for a short while instead.
    bool settled()
    {
        return spinUntil([this] { return !state().isLoading(); }, std::chrono::seconds(5));
    }

    std::shared_ptr<FakeDatasource> m_datasource = std::make_shared<FakeDatasource>();
    std::unique_ptr<ProviderContainer> m_container;
    // Declared after the container, so it is destroyed before it, and the container in turn goes
    // before the fake.
    state::ProviderSubscription m_subscription;
    QList<PrefState> m_published;
    std::optional<PrefState> m_state;
};

} // namespace

TEST_F(LocalPrefControllerTest, SignedOutHoldsTheDemoRecordAndStoresNothing)
{
    m_datasource->stored = storedRecord();
    start(false);
    // No wait is needed: signed out, the record is there as soon as the controller is built.
    ASSERT_TRUE(record());
    EXPECT_EQ(*record(), demoLocalPrefs());
    EXPECT_FALSE(controller()->isRealUser());

    // The change is applied in memory. The empty list of saves checked at the end shows that it
    // went no further.
    runAsync(controller()->update({.mailListWidth = 410.0}));
    EXPECT_EQ(record()->mailListWidth, 410.0);
    EXPECT_EQ(record()->mailOAuths, demoLocalPrefs().mailOAuths);
    // Signed out, load() answers with the demonstration record without asking the data source,
    // hence the load count of zero below.
    EXPECT_EQ(runAsync(controller()->load()), demoLocalPrefs());
    EXPECT_EQ(m_datasource->loads, 0);
    EXPECT_TRUE(m_datasource->saves.isEmpty());
}

TEST_F(LocalPrefControllerTest, SignedInLoadsTheStoredRecordOrTheEmptyOne)
{
    for (const bool somethingStored : {true, false}) {
        SCOPED_TRACE(somethingStored ? "a record is stored" : "nothing is stored");
        m_datasource = std::make_shared<FakeDatasource>();
        if (somethingStored)
            m_datasource->stored = storedRecord();
        // Must be set before start(); otherwise the load could finish before the loading state is
        // checked.
        m_datasource->holdLoads = true;
        start(true);
        EXPECT_TRUE(state().isLoading());
        // The flag is cleared before the signal so that the later load() in this pass does not
        // wait as well. Clearing it alone would not wake the load that is already waiting.
        m_datasource->holdLoads = false;
        m_datasource->release.notify();
        ASSERT_TRUE(settled());
        EXPECT_EQ(*record(), somethingStored ? storedRecord() : LocalPrefEntity{}) << "never the demo record";
        // Building the controller costs exactly one load; the explicit load() below comes on top
        // of it.
        EXPECT_EQ(m_datasource->loads, 1);

        // Loading the same record again wakes nobody.
        const qsizetype heard = m_published.size();
        EXPECT_EQ(runAsync(controller()->load()), m_datasource->stored);
        EXPECT_EQ(m_published.size(), heard);
    }
}

TEST_F(LocalPrefControllerTest, UpdateAppliesGivenValuesAndClearFlags)
{
    // The optional fields are filled in so that the clear flags have something to remove.
    LocalPrefEntity stored = storedRecord();
    stored.secondaryTimezone = QStringLiteral("Asia/Tokyo");
    stored.devicePixelRatio = 1.25;
    stored.notificationPayload = QMap<QString, QString>{{QStringLiteral("type"), QStringLiteral("mail")}};
    m_datasource->stored = stored;
    start(true);
    ASSERT_TRUE(settled());

    // Pairs an update with the edit it should amount to. The edit is made on a copy of the current
    // record, so a case names just the fields that change and the comparison covers the others.
    struct Case {
        const char *what;
        LocalPrefUpdate change;
        std::function<void(LocalPrefEntity &)> expect;
    };
    // The cases run in order on one controller and build on each other: the width of 400 from the
    // first is still part of the expected record in the last.
    const Case cases[] = {
        {"a value replaces its field", {.mailListWidth = 400.0}, [](LocalPrefEntity &r) { r.mailListWidth = 400; }},
        {"a clear flag wins over a value",
         {.secondaryTimezone = QStringLiteral("America/Lima"), .clearSecondaryTimezone = true},
         [](LocalPrefEntity &r) { r.secondaryTimezone.reset(); }},
        {"the other clear flags",
         {.clearDevicePixelRatio = true, .clearNotificationPayload = true, .clearHomeSecondaryTimezone = true},
         [](LocalPrefEntity &r) {
             // The third flag needs no line here, as the home secondary timezone was empty from
             // the start.
             r.devicePixelRatio.reset();
             r.notificationPayload.reset();
         }},
        {"several values at once",
         {.themeMode = ThemeMode::light, .desktopTabValuesV2 = QList<TabType>{TabType::mail}, .textScaler = 1.1},
         [](LocalPrefEntity &r) {
             r.themeMode = ThemeMode::light;
             r.desktopTabValuesV2 = QList<TabType>{TabType::mail};
             r.textScaler = 1.1;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy is essential, because later calls of record() overwrite the object its pointer
        // refers to.
        LocalPrefEntity expected = *record();
        c.expect(expected);
        runAsync(controller()->update(c.change));
        EXPECT_EQ(*record(), expected);
        // The data source gets the whole merged record and not just the changed fields.
        EXPECT_EQ(m_datasource->saves.last(), expected);
        // No case touches the timezone or the mobile tabs, so a lost value here would mean that an
        // update dropped fields it was not given.
        EXPECT_EQ(record()->defaultTimezone, QStringLiteral("Europe/Berlin")) << "carried over unchanged";
        EXPECT_EQ(record()->mobileTabValuesV2, (QList<TabType>{TabType::home, TabType::inbox}));
    }
}

TEST_F(LocalPrefControllerTest, AnEmptyUpdatePublishesNothingButIsSaved)
{
    m_datasource->stored = storedRecord();
    start(true);
    ASSERT_TRUE(settled());
    // Counted after loading has ended, so the published loaded record does not blur the
    // comparison.
    const qsizetype heard = m_published.size();
    runAsync(controller()->update({}));
    EXPECT_EQ(m_published.size(), heard);
    // The record is saved although it equals the stored one: equality suppresses the notification
    // and not the write.
    ASSERT_EQ(m_datasource->saves.size(), 1);
    EXPECT_EQ(m_datasource->saves.first(), storedRecord());
}

TEST_F(LocalPrefControllerTest, AFailedSavePutsThePreviousRecordBack)
{
    m_datasource->stored = storedRecord();
    start(true);
    ASSERT_TRUE(settled());
    m_datasource->failSaves = true;
    // The update completes normally even though the save throws, so the caller learns of the
    // failure from the state alone.
    runAsync(controller()->update({.mailListWidth = 400.0}));
    EXPECT_EQ(record()->mailListWidth, 300.0);
    ASSERT_GE(m_published.size(), 2);
    // The last two states are 400 and then 300: the change is shown before the save has finished
    // and taken back once it fails.
    EXPECT_EQ(m_published[m_published.size() - 2].valueOrNull()->mailListWidth, 400.0) << "published at once";
}

TEST_F(LocalPrefControllerTest, AFailedSaveLeavesANewerChangeStanding)
{
    m_datasource->stored = storedRecord();
    start(true);
    ASSERT_TRUE(settled());
    // The first save fails after the second change was published (the fake fails at once,
    // so the newer change is published from inside the first save).
    class Interleaving final : public LocalPrefDatasource {
    public:
        explicit Interleaving(std::function<void()> duringFirstSave) : m_during(std::move(duringFirstSave)) {}
        QCoro::Task<> save(LocalPrefEntity) override
        {
            // The counter goes up before the callback runs. The nested update's save therefore
            // sees 1 and succeeds, and just the outer save, which saw 0, throws.
            if (m_saves++ == 0) {
                m_during();
                throw Error(QStringLiteral("disk full"));
            }
            co_return;
        }
        QCoro::Task<LocalPrefEntity> load() override { co_return storedRecord(); }
        QCoro::Task<QList<ConnectionEntity>> searchContacts(QString) override { co_return {}; }
        QCoro::Task<> saveContacts(QString, QList<ConnectionEntity>) override { co_return; }

    private:
        std::function<void()> m_during;
        int m_saves = 0;
    };
    // The callback refers to the container that is still being constructed. That works because it
    // first runs during the update below. This container is separate from the one start() made.
    ProviderContainer container({driftLocalPrefDatasourceProvider.overrideWithValue(std::make_shared<Interleaving>([&] {
                                     auto second = container.notifier(localPrefControllerProvider)
                                                       ->update({.themeMode = ThemeMode::light});
                                 })),
                                 signedInIsRealUserProvider.overrideWithValue(true)});
    // Reading the provider builds the controller and so starts its load.
    container.read(localPrefControllerProvider);
    ASSERT_TRUE(spinUntil([&] { return !container.read(localPrefControllerProvider).isLoading(); }));
    // Width 400 is published and its save begins; inside that save the light theme is published on
    // top; then the first save fails. Putting the earlier record back at this point would bring
    // back width 300 and the dark theme, losing the newer change.
    runAsync(container.notifier(localPrefControllerProvider)->update({.mailListWidth = 400.0}));
    // Kept in a named variable because the pointer taken from it is valid only as long as it
    // lives.
    const PrefState after = container.read(localPrefControllerProvider);
    const LocalPrefEntity *now = after.valueOrNull();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->themeMode, ThemeMode::light);
    EXPECT_EQ(now->mailListWidth, 400.0);
}

TEST_F(LocalPrefControllerTest, UpdatesWhileLoadingWaitForTheStoredRecordAndBuildOnEachOther)
{
    m_datasource->stored = storedRecord();
    m_datasource->holdLoads = true;
    start(true);
    int done = 0;
    // The change is taken by value so that it lives in the coroutine while it is suspended. The
    // lambda is a named local for the same reason: the coroutine reaches its captures through the
    // lambda object, which has to outlive both tasks.
    const auto updateAndCount = [&](LocalPrefUpdate change) -> QCoro::Task<> {
        auto update = controller()->update(change);
        co_await update;
        ++done;
    };
    // Both tasks run up to the held load before this function goes on, so two updates are pending
    // at once.
    auto first = updateAndCount({.mailSidebarWidth = 210.0});
    auto second = updateAndCount({.themeMode = ThemeMode::light});
    // Gives the event loop time in which an update that does not wait would finish or save, which
    // the next two checks would catch.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(m_datasource->saves.isEmpty());
    m_datasource->holdLoads = false;
    m_datasource->release.notify();
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));

    LocalPrefEntity expected = storedRecord();
    expected.mailSidebarWidth = 210;
    expected.themeMode = ThemeMode::light;
    EXPECT_EQ(*record(), expected);
    // Each update saves for itself, and the last save holds both changes on top of the stored
    // width of 300.
    ASSERT_EQ(m_datasource->saves.size(), 2);
    EXPECT_EQ(m_datasource->saves.last(), expected) << "applied to the loaded record, not to nothing";
}

TEST_F(LocalPrefControllerTest, AfterAFailedLoadChangesStayInMemoryAndNothingIsReplaced)
{
    m_datasource->stored = storedRecord();
    m_datasource->failLoads = true;
    start(true);
    // settled() would run into its time limit here, as the state stays loading after a failed
    // load.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(state().isLoading()) << "a failed load leaves the state as it was";
    // An explicit load() reports the failure as an empty record and does not throw.
    EXPECT_EQ(runAsync(controller()->load()), LocalPrefEntity{});

    runAsync(controller()->update({.mailListWidth = 500.0}));
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->mailListWidth, 500.0);
    // The stored record has the dark theme. An empty theme shows that the change was applied to an
    // empty record, which is why saving it would wipe the stored settings.
    EXPECT_FALSE(record()->themeMode);
    EXPECT_TRUE(m_datasource->saves.isEmpty()) << "a partial record never replaces the stored one";
    EXPECT_EQ(m_datasource->stored, storedRecord());
}

// Unlike update(), which leaves the data source alone while signed out, reset() writes the empty
// record in both cases.
TEST_F(LocalPrefControllerTest, ResetPublishesAndStoresTheEmptyRecordWhoeverIsSignedIn)
{
    for (const bool realUser : {true, false}) {
        SCOPED_TRACE(realUser ? "signed in" : "signed out");
        m_datasource = std::make_shared<FakeDatasource>();
        m_datasource->stored = storedRecord();
        start(realUser);
        // Passes at once in the signed-out round, where nothing is loaded.
        ASSERT_TRUE(settled());
        runAsync(controller()->reset());
        EXPECT_EQ(*record(), LocalPrefEntity{});
        ASSERT_EQ(m_datasource->saves.size(), 1);
        EXPECT_EQ(m_datasource->saves.first(), LocalPrefEntity{});
    }
}

TEST_F(LocalPrefControllerTest, ResetWinsOverALoadStillRunning)
{
    m_datasource->stored = storedRecord();
    m_datasource->holdLoads = true;
    start(true);
    // This returns while the load is still held, so a reset does not wait for a running load as an
    // update does.
    runAsync(controller()->reset());
    m_datasource->release.notify();
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(*record(), LocalPrefEntity{});
}

TEST_F(LocalPrefControllerTest, SignInChangesRebuildTheController)
{
    m_datasource->stored = storedRecord();
    start(false);
    EXPECT_EQ(*record(), demoLocalPrefs());
    // The flag reaches the controller through the overridden provider that watches it, which makes
    // the controller build again and load.
    m_container->notifier(signedInFlagProvider)->set(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(*record(), storedRecord());
    m_container->notifier(signedInFlagProvider)->set(false);
    // Going back needs no wait, since the signed-out record requires no load.
    EXPECT_EQ(*record(), demoLocalPrefs());
}

// A rebuild for the same user keeps the record readable while it is read again (the mail
// accounts' change notices look the accounts up in it); a newly signed-in user never sees
// the demonstration record as their own.
TEST_F(LocalPrefControllerTest, ARebuildForTheSameUserKeepsTheRecordReadableWhileItLoads)
{
    m_datasource->stored = storedRecord();
    start(false);
    // Set before the sign-in, because the rebuild starts the new load.
    m_datasource->holdLoads = true;
    m_container->notifier(signedInFlagProvider)->set(true);
    EXPECT_TRUE(state().isLoading());
    EXPECT_FALSE(record()) << "the demonstration record stands for the signed-in user";
    m_datasource->holdLoads = false;
    m_datasource->release.notify();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(record());
    EXPECT_EQ(*record(), storedRecord());

    m_datasource->holdLoads = true;
    // Forces a rebuild with the sign-in flag unchanged. Loading and having a value then hold
    // together, so code that needs the record should look at the value and not give up on
    // isLoading().
    m_container->invalidate(localPrefControllerProvider);
    EXPECT_TRUE(state().isLoading());
    ASSERT_TRUE(record()) << "the record is gone while it is read again";
    EXPECT_EQ(*record(), storedRecord());
    m_datasource->holdLoads = false;
    m_datasource->release.notify();
    ASSERT_TRUE(settled());
    EXPECT_EQ(*record(), storedRecord());
}

TEST_F(LocalPrefControllerTest, ContactsAreSearchedAndSavedThroughTheStore)
{
    start(true);
    ASSERT_TRUE(settled());
    ConnectionEntity anna;
    anna.email = QStringLiteral("anna@example.com");
    // Nothing is awaited here, so the test polls the fake until the contact arrives.
    controller()->saveContacts(QStringLiteral("google_me@example.com_null"), {anna});
    ASSERT_TRUE(spinUntil([&] { return m_datasource->contacts.size() == 1; }));
    EXPECT_EQ(runAsync(controller()->searchContacts(QStringLiteral("ann"))), QList<ConnectionEntity>{anna});
    // The contact is still in the fake, so the empty list below comes from the failed search,
    // which the controller turns into no results.
    m_datasource->failSearches = true;
    EXPECT_TRUE(runAsync(controller()->searchContacts(QStringLiteral("ann"))).isEmpty());
}

TEST_F(LocalPrefControllerTest, ReplaceRecordSetsTheStateAsItIs)
{
    start(true);
    ASSERT_TRUE(settled());
    // The record goes straight into the state; the empty list of saves shows that it is not
    // written.
    controller()->replaceRecord(demoLocalPrefs());
    EXPECT_EQ(*record(), demoLocalPrefs());
    EXPECT_TRUE(m_datasource->saves.isEmpty());
}

// End to end on a database file: what one session changes, the next one loads.
TEST(LocalPrefControllerStore, ChangesSurviveARestartSealed)
{
    // Declared first so that the directory outlives the databases opened inside it.
    test::TempHome home;
    const QString path = home.filePath(QStringLiteral("quorin.sqlite"));
    // Both sessions build their key store from these options, so the second can read what the
    // first one sealed.
    secrets::UserKeyStoreOptions options;
    options.secretName = QStringLiteral("local-data-key");
    options.keyFilePath = home.filePath(QStringLiteral("local-data.key"));
    OAuthEntity account;
    account.email = QStringLiteral("me@example.com");
    // Both tokens contain the same marker text, so a single search of the raw row covers them
    // both.
    account.refreshToken = QStringLiteral("1//Zq7Xv9pL-refresh");
    account.accessToken = QJsonObject{{QStringLiteral("data"), QStringLiteral("ya29.Zq7Xv9pL")}};

    // One call stands for one run of the program. At its end the container goes first, then the
    // keys, then the database, so the next call has just the files to work from.
    const auto session = [&](const std::function<void(LocalPrefController &, db::AppDatabase &)> &body) {
        db::AppDatabase database(path);
        auto keys = std::make_shared<secrets::UserKeyStore>(options);
        ProviderContainer container(
            {driftLocalPrefDatasourceProvider.overrideWithValue(std::make_shared<DriftLocalPrefDatasource>(database, keys)),
             signedInIsRealUserProvider.overrideWithValue(true)});
        container.read(localPrefControllerProvider);
        // A failed assertion leaves only this lambda, so body is skipped but the test itself
        // carries on.
        ASSERT_TRUE(spinUntil([&] { return !container.read(localPrefControllerProvider).isLoading(); }));
        body(*container.notifier(localPrefControllerProvider), database);
    };
    session([&](LocalPrefController &controller, db::AppDatabase &) {
        EXPECT_EQ(*controller.state().valueOrNull(), LocalPrefEntity{});
        runAsync(controller.update({.mailOAuths = QList<OAuthEntity>{account}}));
        // A second, unrelated change: the accounts saved just before have to survive it.
        runAsync(controller.update({.mailListWidth = 360.0}));
    });
    session([&](LocalPrefController &controller, db::AppDatabase &database) {
        const LocalPrefEntity *loaded = controller.state().valueOrNull();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->mailListWidth, 360.0);
        EXPECT_EQ(loaded->mailOAuths, QList<OAuthEntity>{account});
        // Reads the row past the data source, as it lies in the database. The single entry shows
        // that the second update replaced the first one's row.
        const QList<db::CacheEntry> raw = runAsync(database.readCacheEntries({QStringLiteral("pref")}));
        ASSERT_EQ(raw.size(), 1);
        // The accounts compared equal above, so the missing marker means that they are stored
        // sealed and not that they were lost.
        EXPECT_FALSE(raw.first().value.contains(QStringLiteral("Zq7Xv9pL")));
    });
}
