#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/named_timers.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/root/splash_gate.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/google/google_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/sign_in_steps.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString syncText(const char *s) { return QString::fromUtf8(s); }

constexpr char kSyncPassword[] = "larch-meadow-42";

QJsonObject otherContact(const QString &email, const QString &name)
{
    return QJsonObject{{"resourceName", QString(syncText("otherContacts/") + email)},
                       {"emailAddresses", QJsonArray{QJsonObject{{"value", email}}}},
                       {"names", QJsonArray{QJsonObject{{"displayName", name}}}}};
}

// A home whose preference record holds one Google mail account with a fresh access token
// the People peer accepts; the backend peer knows the user, nobody is signed in yet.
class ContactSyncProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        backend.addTable({syncText("users"), {syncText("id"), syncText("email"), syncText("name"), syncText("badge")}, syncText("id"), syncText("id")});
        userId = backend.createUser(email, syncText(kSyncPassword));
        ASSERT_TRUE(quorin::test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(),
                                        backend.url(), backend.anonKey(), {{syncText("encryptAESKey"), syncText("contact-sync-passphrase")}}));
        AssetBundle::instance().setRoot(assetRoot.path());
        AssetBundle::instance().clearCache();
        desktop::setExecutablePath(syncText("/bin/true"));

        integrations::ServiceEndpoints endpoints;
        endpoints.googleOAuth = people.url();
        endpoints.googlePeople = people.url();
        integrations::setServiceEndpoints(endpoints);
        integrations::resetCredentialsCache();
        people.addAccessToken(syncText("ya29.contacts"));
        people.setOtherContactPages({QJsonArray{otherContact(syncText("ines.moreau@example.org"), syncText("Ines Moreau"))}});

        OAuthEntity account;
        account.email = syncText("nora.mail@gmail.com");
        account.type = OAuthType::google;
        account.refreshToken = syncText("1//contacts");
        account.accessToken = integrations::TokenRecord{syncText("Bearer"), syncText("ya29.contacts"),
                                                        QDateTime::currentDateTimeUtc().addSecs(3600)}
                                  .toJson();
        stored.mailOAuths = QList<OAuthEntity>{account};
        quorin::test::storePrefRecord(stored);
    }

    void TearDown() override
    {
        stop();
        named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
        signedInNotifier().setValue(false);
        integrations::setServiceEndpoints({});
        integrations::resetCredentialsCache();
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
    }

    void start()
    {
        signedInNotifier().setValue(false);
        window = std::make_unique<ui::RootHost>();
        owner = std::make_unique<QObject>();
        gate = quorin::test::startProgram(*window, plugins, *owner, modules);
    }

    void stop()
    {
        if (!gate)
            return;
        quorin::test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window->routes().size() > 1)
            window->pop();
        delete gate;
        gate = nullptr;
        owner.reset();
        window.reset();
    }

    SignInDialog *openDialog() const { return quorin::test::openSignInDialog(*window); }

    // What a person does in the dialog: email, then the address and the password, then "Log in".
    void signInThroughTheDialog()
    {
        ASSERT_NO_FATAL_FAILURE(quorin::test::signInWithEmail(*window, email, syncText(kSyncPassword)));
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            startup::AppContainer *container = quorin::test::signedInContainer(gate);
            return container && isRealUser(container->providers().read(authControllerProvider)) && !openDialog();
        }, 20s)) << qPrintable(gate->splash()->failureText());
    }

    // The stored contacts that an address search for "ines" finds.
    QStringList foundContacts()
    {
        QStringList emails;
        for (const integrations::ConnectionEntity &contact : quorin::test::runAsync(integrations::searchContacts(db::appDatabase(), syncText("ines"))))
            emails << contact.email.value_or(QString());
        return emails;
    }

    quorin::test::TempHome home;
    testpeer::BackendPeer backend;
    quorin::test::GooglePeer people{syncText("google-client.apps"), syncText("google-secret")};
    const QString email = syncText("nora.lindqvist@example.com");
    QString userId;
    LocalPrefEntity stored;
    QTemporaryDir assetRoot;
    QString previousRoot = AssetBundle::instance().root();
    std::unique_ptr<ui::RootHost> window;
    engine::PluginRegistrar plugins;
    std::unique_ptr<QObject> owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
};

} // namespace

// Signed out nothing is synced; a sign-in in the dialog syncs the account's contacts once;
// signing out and in again syncs once more; the next start with the stored session syncs
// once, though its first container and the signed-in one replacing it both hold the user.
TEST_F(ContactSyncProgram, EachSignInAndEachSignedInStartSyncsTheContactsOnce)
{
    start();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return openDialog() != nullptr; }, 20s)) << qPrintable(gate->splash()->failureText());
    EXPECT_TRUE(people.contactRequests().isEmpty());

    signInThroughTheDialog();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return people.contactRequests().size() == 1; }, 10s)) << qPrintable(people.lastProblem());
    EXPECT_TRUE(quorin::test::spinUntil([&] { return foundContacts() == QStringList{syncText("ines.moreau@example.org")}; }, 5s));

    // Out and in again in the same session; the sign-out forgot the accounts of this device,
    // which the record brings back as an earlier run left it.
    startup::AppContainer *signedIn = quorin::test::signedInContainer(gate);
    ASSERT_TRUE(signedIn);
    const UnitResult signedOut = quorin::test::runAsync(signedIn->providers().notifier(authControllerProvider)->signOut(), 15s);
    ASSERT_FALSE(signedOut.isFailure());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !signedInNotifier().value() && openDialog(); }, 20s));
    quorin::test::storePrefRecord(stored);
    EXPECT_EQ(people.contactRequests().size(), 1);
    signInThroughTheDialog();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return people.contactRequests().size() == 2; }, 10s)) << qPrintable(people.lastProblem());

    // The next start finds the session this one stored.
    stop();
    start();
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        startup::AppContainer *container = quorin::test::signedInContainer(gate);
        return container && container->providers().read(localPrefControllerProvider).valueOrNull();
    }, 20s)) << qPrintable(gate->splash()->failureText());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return people.contactRequests().size() >= 3; }, 10s)) << qPrintable(people.lastProblem());
    // Once the program runs settled on the signed-in container and the sync has stored its
    // contact, this start has asked once.
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return gate->phase() == root::SplashGate::Phase::running && foundContacts() == QStringList{syncText("ines.moreau@example.org")};
    }, 5s));
    EXPECT_EQ(people.contactRequests().size(), 3);
}
