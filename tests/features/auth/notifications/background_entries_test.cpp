/*
 * Calls the background entry functions for notification taps and pushed messages as an outside
 * caller would, with C strings and a callback. An entry returns 0 once started and later reports a
 * status through the callback, which the helpers wait for. The tests then look at the pending
 * navigation payload in memory, the preferences stored in the database, the logged warnings and
 * the badge signals on the session bus. The database is shared by the whole binary, so its home
 * must exist before the first use and the rows in play are cleared before each fixture test.
 */
#include "tests/peers/notifications/notification_server.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include "app/core/encrypted_text.h"
#include "app/db/app_database.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/notifications/background_entries.h"

#include "app/core/secrets/user_key_store.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonDocument>
#include <QLibrary>
#include <QThread>

#include <memory>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromLatin1(s); }

// Warnings of the background entries, while the object lives.
class WarningCapture {
public:
    // Only one capture may live at a time, since the lines are static. They have to be: Qt takes a
    // plain function pointer as handler, so the lambda can capture nothing.
    WarningCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg && QByteArray(context.category).startsWith("quorin.auth.notifications"))
                s_lines << message;
        });
    }
    // Puts back the handler that was there before, so messages outside the capture go where they
    // used to.
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

struct Outcome {
    bool done = false;
    // Stays at -1 if the entry never reports.
    int status = -1;
    QThread *thread = nullptr;
};

// The context must point to an Outcome that is still alive when the entry reports, which is why
// the callers keep theirs in scope while waiting.
void record(void *context, int status)
{
    auto *outcome = static_cast<Outcome *>(context);
    outcome->done = true;
    outcome->status = status;
    outcome->thread = QThread::currentThread();
}

// The 0 only says that the work was started. The result arrives through record, so this waits up
// to five seconds for it.
int finish(int started, Outcome &outcome)
{
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(test::spinUntil([&] { return outcome.done; }, 5s)) << "the entry did not report back";
    return outcome.status;
}

int tap(const char *payload)
{
    Outcome outcome;
    return finish(notificationTapBackground(payload, record, &outcome), outcome);
}

int push(const char *message)
{
    Outcome outcome;
    return finish(onNotificationBackground(message, record, &outcome), outcome);
}

// One home for the whole binary: appDatabase() keeps the file it opened first.
class BackgroundEntries : public ::testing::Test {
protected:
    // Runs before the first appDatabase() call of these tests, so the file is opened inside the
    // temporary home.
    static void SetUpTestSuite()
    {
        s_home = new test::TempHome;
        // As if the configuration had been read: the entries then skip reading it.
        setEncryptionPassphrase(text("background-test-passphrase"));
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
    }

    // Removes both the preferences and the copy set aside by an earlier test, then clears the
    // payload held in memory. Without this a test would start from what the one before it left
    // behind.
    void SetUp() override
    {
        const QString sql = text("DELETE FROM drift_model WHERE key = ? OR key = ?");
        test::runAsync(db::appDatabase().execute(sql, {text("pref"), text("pref.unreadable")}));
        pendingNavigationPayload().setValue(std::nullopt);
    }

    // Gives the raw value as it lies in the database, before any decryption, or nothing if there
    // is no row.
    static std::optional<QString> storedPref()
    {
        const QList<db::CacheEntry> entries = test::runAsync(db::appDatabase().readCacheEntries({text("pref")}));
        if (entries.isEmpty())
            return std::nullopt;
        return entries.first().value;
    }

    static void storePref(const QString &value)
    {
        test::runAsync(db::appDatabase().writeCacheEntries({db::CacheEntry{text("pref"), value}}));
        // Writes the entry through, so the value is in the file before a background entry looks
        // for it.
        test::runAsync(db::appDatabase().flushCacheEntries());
    }

    // The record as the next start reads it.
    static LocalPrefEntity storedRecord()
    {
        // A new datasource is made for each read, so the record comes from storage and not from
        // something an earlier object remembers.
        DriftLocalPrefDatasource prefs(db::appDatabase(), secrets::userKeyStore());
        return test::runAsync(prefs.load());
    }

    static inline test::TempHome *s_home = nullptr;
};

const NavigationPayload kGmail{{text("type"), text("gmail")}, {text("threadId"), text("th-1")}, {text("mailId"), text("m-1")}};
// Must stay the JSON form of kGmail, since the tests send this text and expect that payload.
const char kGmailJson[] = R"({"type":"gmail","threadId":"th-1","mailId":"m-1"})";

TEST_F(BackgroundEntries, ATapWithNothingStoredWritesDefaultPreferencesCarryingThePayload)
{
    EXPECT_EQ(tap(kGmailJson), QUORIN_BACKGROUND_HANDLED);
    ASSERT_TRUE(pendingNavigationPayload().value().has_value());
    EXPECT_EQ(*pendingNavigationPayload().value(), kGmail);

    // What the next start reads from the file: protected, carrying the payload.
    const std::optional<QString> stored = storedPref();
    ASSERT_TRUE(stored.has_value()) << "the payload was not written through to the file";
    // The thread id is part of the payload, so finding it in the raw value would mean the record
    // was stored as readable text.
    EXPECT_FALSE(stored->contains(text("th-1"))) << "the stored preferences are not protected";
    LocalPrefEntity expected;
    expected.notificationPayload = kGmail;
    EXPECT_EQ(storedRecord(), expected);
}

TEST_F(BackgroundEntries, ATapReplacesOnlyThePayloadOfStoredPreferences)
{
    LocalPrefEntity before;
    // Stands for the preferences that have to survive the tap; the earlier slack payload has to be
    // replaced as a whole, with no channelId left over.
    before.themeMode = ThemeMode::dark;
    before.notificationPayload = NavigationPayload{{text("type"), text("slack")}, {text("channelId"), text("C1")}};
    // Plain JSON, as an older build stored it.
    storePref(QString::fromUtf8(QJsonDocument(localPrefEntityToJson(before)).toJson(QJsonDocument::Compact)));

    EXPECT_EQ(tap(kGmailJson), QUORIN_BACKGROUND_HANDLED);
    LocalPrefEntity expected = before;
    expected.notificationPayload = kGmail;
    EXPECT_EQ(storedRecord(), expected);

    // A click without a payload clears the stored target.
    EXPECT_EQ(tap(nullptr), QUORIN_BACKGROUND_HANDLED);
    EXPECT_FALSE(pendingNavigationPayload().value().has_value());
    expected.notificationPayload.reset();
    EXPECT_EQ(storedRecord(), expected);
}

TEST_F(BackgroundEntries, MalformedTapPayloadsAreDroppedWithALogLine)
{
    const NavigationPayload earlier{{text("type"), text("task")}};
    // Two of these are valid JSON but no object, and the last one lacks its closing brace.
    for (const char *payload : {"", "not json", "[1, 2]", "\"gmail\"", "{\"type\": \"gmail\""}) {
        SCOPED_TRACE(payload);
        // Set again for each payload, so that clearing or replacing the pending target would be
        // noticed.
        pendingNavigationPayload().setValue(earlier);
        WarningCapture warnings;
        EXPECT_EQ(tap(payload), QUORIN_BACKGROUND_DROPPED);
        EXPECT_FALSE(warnings.lines().isEmpty());
        EXPECT_EQ(pendingNavigationPayload().value(), std::optional<NavigationPayload>(earlier));
        EXPECT_FALSE(storedPref().has_value()) << "nothing is stored for a payload that does not read";
    }
}

TEST_F(BackgroundEntries, StoredPreferencesThatDoNotReadAreKeptAsideNotLost)
{
    const QString damaged = text("damaged-value-AAECAwQFBgcICQ");
    storePref(damaged);
    EXPECT_EQ(tap(kGmailJson), QUORIN_BACKGROUND_HANDLED);
    // The old value is moved to a second key, and the tap then goes on as if nothing had been
    // stored: default preferences with the new payload.
    const QList<db::CacheEntry> aside =
        test::runAsync(db::appDatabase().readCacheEntries({text("pref.unreadable")}));
    EXPECT_EQ(aside.size(), 1) << "the value that did not read was not kept aside";
    LocalPrefEntity expected;
    expected.notificationPayload = kGmail;
    EXPECT_EQ(storedRecord(), expected);
}

TEST_F(BackgroundEntries, PushedMessagesWithoutAnIntegerBadgeChangeNothing)
{
    struct Case {
        const char *message;
        int status;
    };
    // A badge that is null or absent asks for no change and counts as handled. One that is present
    // but is text, a fraction or beyond the integer range is dropped. Unlike a tap, a null message
    // is dropped too.
    const Case cases[] = {
        {"not json", QUORIN_BACKGROUND_DROPPED},
        {"[]", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": 3})", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": {"badge": "3"}})", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": {"badge": 2.5}})", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": {"badge": 1e300}})", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": {"badge": -1e300}})", QUORIN_BACKGROUND_DROPPED},
        {R"({"data": {"badge": null}})", QUORIN_BACKGROUND_HANDLED},
        {R"({"data": {"title": "x"}})", QUORIN_BACKGROUND_HANDLED},
        {"{}", QUORIN_BACKGROUND_HANDLED},
        {nullptr, QUORIN_BACKGROUND_DROPPED},
    };
    std::unique_ptr<testpeer::NotificationServer> server;
    // The statuses and warnings can be checked without a session bus; only the check for badge
    // signals needs one.
    if (QDBusConnection::sessionBus().isConnected()) {
        server = std::make_unique<testpeer::NotificationServer>();
        server->watchBadges(QDBusConnection::sessionBus().baseService());
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message ? c.message : "(null)");
        WarningCapture warnings;
        EXPECT_EQ(push(c.message), c.status);
        // Holds in both directions: a dropped message must log a warning and a handled one must
        // not.
        EXPECT_EQ(warnings.lines().isEmpty(), c.status == QUORIN_BACKGROUND_HANDLED);
    }
    if (server) {
        // Signals arrive through the event loop, so a stray badge gets time to show up before the
        // list is called empty.
        test::spin(200ms);
        EXPECT_TRUE(server->badges().isEmpty());
    }
}

TEST_F(BackgroundEntries, AnIntegerBadgeSetsTheTaskbarBadge)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    testpeer::NotificationServer server;
    server.watchBadges(QDBusConnection::sessionBus().baseService());
    EXPECT_EQ(push(R"({"data": {"badge": 3}})"), QUORIN_BACKGROUND_HANDLED);
    EXPECT_EQ(push(R"({"data": {"badge": 0}})"), QUORIN_BACKGROUND_HANDLED);
    // Stops the test unless both signals came, as the lines below read them by position. A badge
    // of 3 is shown; a badge of 0 hides it.
    ASSERT_TRUE(test::spinUntil([&] { return server.badges().size() == 2; }, 3s));
    EXPECT_EQ(server.badges().at(0).count, 3);
    EXPECT_TRUE(server.badges().at(0).visible);
    EXPECT_FALSE(server.badges().at(1).visible);
}

TEST_F(BackgroundEntries, ACallFromAnotherThreadRunsOnTheApplicationThread)
{
    Outcome outcome;
    int started = -1;
    std::unique_ptr<QThread> caller(QThread::create([&] { started = notificationTapBackground(kGmailJson, record, &outcome); }));
    caller->start();
    // This blocks the application thread without running its event loop. The entry therefore has
    // to return before its work is done there; waiting for it would use up the five seconds.
    ASSERT_TRUE(caller->wait(5'000));
    // The worker has ended, so started can be read. The event loop now runs, and with it the work
    // handed over by the other thread.
    EXPECT_EQ(finish(started, outcome), QUORIN_BACKGROUND_HANDLED);
    EXPECT_EQ(outcome.thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(pendingNavigationPayload().value(), std::optional<NavigationPayload>(kGmail));
}

TEST(BackgroundEntrySymbols, AreExportedFromTheApplicationLibrary)
{
    QLibrary library(text(quorin::test::buildPathText("QUORIN_APP_LIBRARY")));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    // resolve() looks up the plain name, so this also fails if an entry loses its C linkage.
    EXPECT_NE(library.resolve("onNotificationBackground"), nullptr);
    EXPECT_NE(library.resolve("notificationTapBackground"), nullptr);
    EXPECT_NE(library.resolve("quorin_app_main"), nullptr);
}

} // namespace
