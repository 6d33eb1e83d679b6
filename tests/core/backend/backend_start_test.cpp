/*
 * Checks how a backend client is started from the configuration asset, and how a provider
 * container owns that client. Each test first gets a valid configuration file, written into a
 * temporary asset folder and pointing at the running peer. Some tests call startBackendClient
 * directly and own the result, while others go through container notifiers and watch the client
 * with a QPointer to see when it is destroyed. The asset root, the passphrase and the debug switch
 * are shared by the whole process, so TearDown resets them.
 */
#include "tests/core/backend/backend_fixture.h"
#include "tests/support/local_zone.h"

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_start.h"
#include "app/core/encrypted_text.h"
#include "app/core/config/environment.h"
#include "app/core/state/provider.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

using namespace quorin;
using namespace quorin::backend;
using namespace std::chrono_literals;

#include <sys/stat.h>

namespace {

class BackendStart : public test::BackendFixture {
protected:
    void SetUp() override
    {
        // The base starts the peer, and writeConfig needs the address and key of a running one.
        BackendFixture::SetUp();
        writeConfig(peer.url().toString());
    }

    void TearDown() override
    {
        // These settings outlive the fixture; a test that left the debug switch on would change
        // which session the next one finds.
        setUseDebugBackendSession(false);
        setEncryptionPassphrase(QString());
        AssetBundle::instance().setRoot(QString());
        AssetBundle::instance().clearCache();
    }

    // Can be called again within a test to replace the configuration. It also points the asset
    // root back at the temporary folder, which undoes an earlier change to a missing one.
    void writeConfig(const QString &url)
    {
        QJsonObject config;
        // Every key gets a filler first, so that none is absent. The three that matter are
        // inserted again below, and a second insert of the same key replaces the first value.
        for (const char *key : {"supabaseUrl", "supabaseAnonKey", "googleClientIdDesktop", "googleCliendSecretDesktop",
                                "googleClientCallbackUrlDesktop", "googleClientIdWeb", "googleCliendSecretWeb",
                                "googleClientIdIOS", "googleClientIdAndroid", "googleAPiWeb", "googleCalendarWebhookUrl",
                                "slackClientId", "encryptAESKey", "fcmWebVapidKey", "mixpanelToken", "openAiApiKey",
                                "microsoftClientSecret", "microsoftClientId", "microsoftTenantId"})
            config.insert(QLatin1String(key), QStringLiteral("value"));
        config.insert(QStringLiteral("supabaseUrl"), url);
        config.insert(QStringLiteral("supabaseAnonKey"), peer.anonKey());
        config.insert(QStringLiteral("encryptAESKey"), QStringLiteral("the passphrase"));
        QDir(assets.path()).mkpath(QStringLiteral("assets/config"));
        QFile file(assets.filePath(QString::fromLatin1(kConfigAssetKey)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        file.close();
        // Without this a configuration read earlier could be served from the cache in place of the
        // file just written.
        AssetBundle::instance().clearCache();
        AssetBundle::instance().setRoot(assets.path());
    }

    QTemporaryDir assets;
};

TEST_F(BackendStart, StartsTheClientFromTheConfigurationAndCopiesThePassphrase)
{
    std::unique_ptr<BackendClient> client(test::runAsync(startBackendClient()));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->url(), peer.url());
    EXPECT_EQ(client->anonKey(), peer.anonKey());
    EXPECT_EQ(client->storageKey(), QStringLiteral("sb-127-auth-token"));
    EXPECT_EQ(encryptionPassphrase(), QStringLiteral("the passphrase"));

    // Every start makes a client of its own; the caller owns it.
    std::unique_ptr<BackendClient> second(test::runAsync(startBackendClient()));
    EXPECT_NE(second.get(), client.get());
    // Starting the second client must leave the first one usable.
    EXPECT_FALSE(client->isDisposed());
}

TEST_F(BackendStart, TheDebugDatabaseKeepsASignInOfItsOwn)
{
    peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword));
    setUseDebugBackendSession(true);
    std::unique_ptr<BackendClient> debug(test::runAsync(startBackendClient()));
    // The debug switch adds a suffix to the storage key, and this is what separates the two
    // sign-ins.
    EXPECT_EQ(debug->storageKey(), QStringLiteral("sb-127-auth-token-debug"));
    test::runAsync(debug->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword)));

    setUseDebugBackendSession(false);
    std::unique_ptr<BackendClient> production(test::runAsync(startBackendClient()));
    // The debug client is still alive and signed in here, yet its session must not show up under
    // the other key.
    EXPECT_FALSE(production->auth().currentSession().has_value());

    setUseDebugBackendSession(true);
    std::unique_ptr<BackendClient> debugAgain(test::runAsync(startBackendClient()));
    // This is a new client object, so the session can only have come from storage, where the
    // production start in between left it alone.
    ASSERT_TRUE(debugAgain->auth().currentSession().has_value());
    EXPECT_EQ(debugAgain->auth().currentUser()->email(), QStringLiteral("ann@example.com"));
}

// The container owns its client: disposal and a rebuild end it, nothing else does.
TEST_F(BackendStart, AContainersClientGoesWithItsDisposalOrARebuild)
{
    state::ProviderContainer container;
    // A QPointer turns null by itself when its object is destroyed, so the test can watch the
    // client without owning it.
    QPointer<BackendClient> first = test::runAsync(container.notifier(initSupabase)->future());
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(startedBackendClient(container), first);

    container.invalidate(initSupabase);
    QPointer<BackendClient> second = test::runAsync(container.notifier(initSupabase)->future());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second, first);
    // The old client may be destroyed a little later, from the event loop, so the check waits up
    // to a second.
    EXPECT_TRUE(test::spinUntil([&] { return first.isNull(); }, 1s));

    container.dispose();
    // Asking a disposed container gives a null pointer rather than an exception or the old client.
    EXPECT_TRUE(startedBackendClient(container).isNull());
    EXPECT_TRUE(test::spinUntil([&] { return second.isNull(); }, 1s));
}

TEST_F(BackendStart, ContainersStartTheirOwnClientAndShareTheDeviceId)
{
    // The device's zone is the process's (a zone other than the fallback UTC).
    const test::LocalZone zone("Asia/Kolkata");
    // Kept outside the block so that it can be compared after the first container has gone.
    QString firstDevice;
    QPointer<BackendClient> firstClient;
    {
        state::ProviderContainer container;
        firstClient = test::runAsync(container.notifier(initSupabase)->future());
        ASSERT_FALSE(firstClient.isNull());
        firstDevice = test::runAsync(container.notifier(deviceIdProvider)->future());
        EXPECT_FALSE(QUuid::fromString(firstDevice).isNull());
        EXPECT_EQ(test::runAsync(container.notifier(localTimeZoneProvider)->future()), QStringLiteral("Asia/Kolkata"));
        EXPECT_EQ(container.read(packageInfoProvider).version, QStringLiteral("1.0.38"));
        EXPECT_EQ(container.read(dateFormattingProvider), DateFormattingReady{});
        // Read twice in one container: one client.
        EXPECT_EQ(test::runAsync(container.notifier(initSupabase)->future()), firstClient.data());
    }
    // The container was never disposed by hand; leaving its scope has to end the client just the
    // same.
    EXPECT_TRUE(test::spinUntil([&] { return firstClient.isNull(); }, 1s));
    state::ProviderContainer next;
    QPointer<BackendClient> secondClient = test::runAsync(next.notifier(initSupabase)->future());
    EXPECT_FALSE(secondClient.isNull());
    // The second container has its own client but reads the same id, because the id is kept in a
    // file and not in the container.
    EXPECT_EQ(test::runAsync(next.notifier(deviceIdProvider)->future()), firstDevice);
    QFile stored(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("device_id")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(stored.readAll()), firstDevice);
    // Makes sure that the id was written under the temporary home and not into the real user's
    // settings.
    EXPECT_TRUE(stored.fileName().startsWith(home.path()));
}

TEST_F(BackendStart, TheWarmUpWaitsForTheClientAndTheDeviceIdAndStartsTheRest)
{
    state::ProviderContainer container;
    // When the warm-up returns, the client and the device id must have values. For the other three
    // providers it is enough that they exist, as they may still be loading.
    test::runAsync(warmUpStartProviders(container));
    EXPECT_TRUE(container.exists(initSupabase));
    EXPECT_TRUE(container.read(initSupabase).hasValue());
    EXPECT_TRUE(container.read(deviceIdProvider).hasValue());
    EXPECT_TRUE(container.exists(localTimeZoneProvider));
    EXPECT_TRUE(container.exists(packageInfoProvider));
    EXPECT_TRUE(container.exists(dateFormattingProvider));

    AssetBundle::instance().setRoot(QDir(assets.path()).filePath(QStringLiteral("missing")));
    AssetBundle::instance().clearCache();
    // A fresh container is needed, since the first one already holds a started client and would
    // not read the missing asset.
    state::ProviderContainer failing;
    EXPECT_THROW(test::runAsync(warmUpStartProviders(failing)), AssetError);
}

TEST_F(BackendStart, ABadConfigurationFailsTheStart)
{
    AssetBundle::instance().setRoot(QDir(assets.path()).filePath(QStringLiteral("missing")));
    AssetBundle::instance().clearCache();
    {
        state::ProviderContainer container;
        EXPECT_THROW(test::runAsync(container.notifier(initSupabase)->future()), AssetError);
    }
    // Writing the file also restores the asset root, so this start finds its configuration and
    // fails on the address alone.
    writeConfig(QStringLiteral("not an address"));
    state::ProviderContainer container;
    try {
        test::runAsync(container.notifier(initSupabase)->future());
        ADD_FAILURE() << "a start with a bad address should fail";
    } catch (const FormatError &error) {
        // The message has to name both the file and the key, so that a reader knows what to
        // correct.
        EXPECT_TRUE(error.message().contains(QLatin1String(kConfigAssetKey))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("supabaseUrl"))) << error.what();
    }
}

TEST_F(BackendStart, TheDeviceIdIsAPrivateFileAndAFailureToStoreItNamesTheFile)
{
    // With mask 022 a plain create would give 0755 for the folder and 0644 for the file. The
    // stricter modes expected below therefore have to come from the code under test and not from
    // the environment.
    const mode_t savedMask = ::umask(022);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // This must stop the test before the recursive removal below if the folder lies outside the
    // temporary home.
    ASSERT_TRUE(folder.startsWith(home.path()));
    QDir(folder).removeRecursively();
    const QString id = loadDeviceId();
    const QString path = QDir(folder).filePath(QStringLiteral("device_id"));
    // Gives the permission bits alone, or -1 when the path cannot be read: a regular file with
    // st_mode 0100600 gives 0600. A missing file thus fails the comparison instead of passing by
    // chance.
    const auto modeOf = [](const QString &file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(loadDeviceId(), id);

    // A folder in place of the file: it cannot be stored, and the error says where.
    ASSERT_TRUE(QFile::remove(path));
    // The inner folder makes the path a non-empty directory, which can neither be opened for
    // writing as a file nor be removed as an empty one.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));
    try {
        (void)loadDeviceId();
        ADD_FAILURE() << "storing the device id should fail";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.message().contains(path)) << error.what();
    }
    ::umask(savedMask);
}

} // namespace
