/*
 * Drives the auth controller through sign-in, sign-out, account deletion, browser sign-in and
 * history id saves, and checks the user state, the process-wide signed-in flag, the session and
 * the local rows that result. A test prepares accounts, rows and faults on the peer, then makes
 * the container; the controller comes to life when it is first used and takes its user from the
 * client's session. Calls are run to their end with runAsync(), while effects that arrive later
 * are waited for with spin() or spinUntil(). Tests that move the asset root or set analytics
 * sources restore the root and clear the sources at their end.
 */
#include "tests/features/auth/application/auth_controller_fixture.h"

#include "app/core/analytics/analytics.h"
#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_start.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/startup/app_container.h"
#include "engine/plugin_registrar.h"
#include "app/core/startup/app_module.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/module/auth_module.h"
#include "tests/peers/analytics/analytics_peer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include "app/features/auth/application/auth_controller_links.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace quorin::test {
namespace {

::testing::Environment *const kDatabase = ::testing::AddGlobalTestEnvironment(new AuthDatabaseEnvironment);

using AuthControllerTest = AuthFixture;

TEST_F(AuthControllerTest, NoSessionStartsAsPlaceholderSignedOut)
{
    makeContainer();
    EXPECT_EQ(user(), placeholderUser());
    // Turning the event loop for a while gives a late auth event the chance to raise the flag,
    // which a check made at once would miss.
    spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(signedInNotifier().value());
}

TEST_F(AuthControllerTest, StoredSessionGivesSessionUserAtOnceThenTheRow)
{
    // The account's metadata and the users row get different names, so the name alone tells which
    // of the two the controller's state was built from.
    const QString id = peer.createUser(QStringLiteral("ada@example.com"), QString::fromLatin1(kAuthPassword),
                                       {{QStringLiteral("name"), QStringLiteral("From metadata")}});
    runAsync(client->auth().signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kAuthPassword)));
    const QString token = peer.issueAccessToken(id, 600);
    // A coroutine lambda keeps its captures in the closure and not in the coroutine's own frame,
    // so the closure has to outlive the run. The named variable sees to that.
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = client->from(QStringLiteral("users"))
                             .upsert(QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                                            {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                                                            {QStringLiteral("name"), QStringLiteral("From the row")}}});
        co_await upserting;
    };
    runAsync(rows());
    Q_UNUSED(token);

    makeContainer();
    // Read before the event loop turns again, so this user comes from the session. The row needs a
    // request to the peer and takes its place later.
    const UserEntity first = user();
    EXPECT_EQ(first.id, id);
    EXPECT_EQ(first.name, QStringLiteral("From metadata")); // metadata laid over the auth user
    EXPECT_TRUE(spinUntil([&] { return user().name == QStringLiteral("From the row"); }));
}

TEST_F(AuthControllerTest, TheModulesWarmUpKeepsTheControllerAndThePreferencesAlive)
{
    const startup::AppModule module = authModule();
    makeContainer();
    // Holding the returned subscriptions is what keeps the providers alive. The test itself reads
    // neither provider, so their existence further down is the work of the warm-up steps.
    std::vector<state::ProviderSubscription> kept;
    for (const auto &step : module.warmUp.keptAlive)
        kept.push_back(step(*container));
    EXPECT_TRUE(container->exists(authControllerProvider));
    EXPECT_TRUE(container->exists(localPrefControllerProvider));
    // The subscriptions are released while the container they belong to still exists.
    kept.clear();
}

// A badge-only change does not replace the state (nobody watching hears of it), but the
// state's badge follows it, so the next comparison sees the counter the backend holds.
TEST_F(AuthControllerTest, ABadgeOnlyChangeKeepsTheBadgeWithoutNotifyingWatchers)
{
    makeContainer();
    EXPECT_EQ(user(), placeholderUser());
    spin(std::chrono::milliseconds(20)); // the initial auth state (no session) has been heard
    UserEntity real;
    real.id = QStringLiteral("u1");
    real.badge = 1;
    controller()->setUserState(real);
    int notified = 0;
    // Subscribed after the first setUserState(), so the change from the placeholder to u1 is not
    // counted. What is left to hear is the badge going from 1 to 7.
    auto subscription = container->listen(authControllerProvider, [&](const UserEntity *, const UserEntity &) { ++notified; });
    UserEntity badgeOnly = real;
    badgeOnly.badge = 7;
    controller()->setUserState(badgeOnly);
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(user().badge, 7);
    EXPECT_EQ(user(), badgeOnly);

    // No user is the same as the placeholder: setting nullopt brings it back.
    controller()->setUserState(std::nullopt);
    EXPECT_EQ(user(), placeholderUser());
}

TEST_F(AuthControllerTest, PasswordSignInThenAfterSignInSelectsHomeAndFlipsTheFlag)
{
    peer.createUser(QStringLiteral("bo@example.com"), QString::fromLatin1(kAuthPassword));
    makeContainer();
    runAsync(client->auth().signInWithPassword(QStringLiteral("bo@example.com"), QString::fromLatin1(kAuthPassword)));
    // Moved away from home first, so that the home tab seen afterwards is the doing of
    // afterSignIn().
    shellNotifiers().currentTab.setValue(TabType::calendar);
    runAsync(controller()->afterSignIn());
    EXPECT_EQ(shellNotifiers().currentTab.value(), TabType::home);
    EXPECT_EQ(user().email, QStringLiteral("bo@example.com"));
    EXPECT_TRUE(signedInNotifier().value());
}

// Sign-out ends signed out with an empty database, whether or not the service answered.
TEST_F(AuthControllerTest, SignOutClearsEverythingEvenWhenTheServiceFails)
{
    for (const bool serviceFails : {false, true}) {
        SCOPED_TRACE(serviceFails ? "service fails" : "service answers");
        // The bool is formatted as a number, which gives cy0 and cy1. Each round needs an account
        // of its own because both run against the same peer.
        peer.createUser(QStringLiteral("cy%1@example.com").arg(serviceFails), QString::fromLatin1(kAuthPassword));
        runAsync(client->auth().signInWithPassword(QStringLiteral("cy%1@example.com").arg(serviceFails),
                                                   QString::fromLatin1(kAuthPassword)));
        // Replaces the container of the previous round, so the second round does not start with
        // its controller state.
        makeContainer();
        runAsync(controller()->afterSignIn());
        ASSERT_TRUE(signedInNotifier().value());
        runAsync(storeCacheRows());
        // Without rows at this point, the count of zero after the sign-out would prove nothing.
        ASSERT_GT(runAsync(countLocalRows()), 0);
        if (serviceFails)
            peer.injectFault(QStringLiteral("/auth/v1/logout"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, "{}", 1});

        // The result is the one thing that differs between the rounds. A failed logout is reported
        // to the caller, but the local cleanup is carried out all the same.
        const UnitResult result = runAsync(controller()->signOut());
        EXPECT_EQ(result.isFailure(), serviceFails);
        EXPECT_EQ(runAsync(countLocalRows()), 0);
        EXPECT_EQ(user(), placeholderUser());
        EXPECT_FALSE(signedInNotifier().value());
        EXPECT_FALSE(client->auth().currentSession().has_value());
        // Nothing stored signs the user in again at the next start.
        auto restarted = makeClient();
        // The new client shares the session store with the first, so initialize() would take up a
        // session that sign-out had left behind.
        runAsync(restarted->initialize());
        EXPECT_FALSE(restarted->auth().currentSession().has_value());
        // TearDown() disposes of the fixture's own client only, so further clients are disposed of
        // where they are made.
        restarted->dispose();
    }
}

// The local preferences are reset first, while the session is still there.
TEST_F(AuthControllerTest, SignOutAndDeletionResetTheLocalPreferencesFirst)
{
    QList<bool> sessionAtReset;
    // Replaces the real reset and notes whether a session exists at the moment it is called. If
    // sign-out came before the reset, the note would be false.
    const LocalPrefReset recordSession = [this, &sessionAtReset](state::ProviderContainer &) -> QCoro::Task<> {
        sessionAtReset.append(client->auth().currentSession().has_value());
        co_return;
    };
    for (const bool deletion : {false, true}) {
        const QString email = QStringLiteral("lp%1@example.com").arg(deletion);
        peer.createUser(email, QString::fromLatin1(kAuthPassword));
        runAsync(client->auth().signInWithPassword(email, QString::fromLatin1(kAuthPassword)));
        makeContainer({localPrefResetProvider.overrideWithValue(recordSession)});
        runAsync(controller()->afterSignIn());
        const UnitResult result = runAsync(deletion ? controller()->deleteAccount() : controller()->signOut());
        EXPECT_FALSE(result.isFailure());
    }
    // One entry for each round, so the reset ran exactly once for the sign-out and once for the
    // deletion.
    EXPECT_EQ(sessionAtReset, (QList<bool>{true, true}));
}

TEST_F(AuthControllerTest, DeleteAccountCallsTheFunctionAndSignsOut)
{
    const QString id = peer.createUser(QStringLiteral("di@example.com"), QString::fromLatin1(kAuthPassword));
    runAsync(client->auth().signInWithPassword(QStringLiteral("di@example.com"), QString::fromLatin1(kAuthPassword)));
    makeContainer();
    runAsync(storeCacheRows());
    // afterSignIn() is not called here: the controller finds its user in the client's session when
    // it is first used.
    const UnitResult result = runAsync(controller()->deleteAccount());
    EXPECT_FALSE(result.isFailure());
    ASSERT_EQ(deleteCalls.size(), 1);
    // The first id is the caller as the peer identified it, the second the from_id in the request
    // body. They must agree, because users ask for the deletion of their own account.
    EXPECT_EQ(deleteCalls.first(), std::make_pair(id, id));
    EXPECT_EQ(runAsync(countLocalRows()), 0);
    EXPECT_EQ(user(), placeholderUser());
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

// A failed deletion leaves out the preference reset but still clears the rows, the state, the flag
// and the stored session. Together with the test of the reset's timing this fixes the order inside
// deleteAccount(): the backend function, then the reset if that succeeded, then the sign-out.
TEST_F(AuthControllerTest, FailedDeletionIsReportedKeepsThePreferencesAndStillSignsOut)
{
    int resets = 0;
    const LocalPrefReset countResets = [&resets](state::ProviderContainer &) -> QCoro::Task<> {
        ++resets;
        co_return;
    };
    peer.createUser(QStringLiteral("fd@example.com"), QString::fromLatin1(kAuthPassword));
    runAsync(client->auth().signInWithPassword(QStringLiteral("fd@example.com"), QString::fromLatin1(kAuthPassword)));
    makeContainer({localPrefResetProvider.overrideWithValue(countResets)});
    runAsync(controller()->afterSignIn());
    runAsync(storeCacheRows());
    // The fault is set on the delete function alone. Logout still answers, so the failure in the
    // result stems from the deletion.
    peer.injectFault(QStringLiteral("/functions/v1/delete_user"), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, R"({"error":"boom"})", 1});
    const UnitResult result = runAsync(controller()->deleteAccount());
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failure().message(), QString::fromLatin1(kDeleteAccountFailedMessage));
    EXPECT_EQ(resets, 0) << "the preferences stay with an account that was not deleted";
    EXPECT_EQ(runAsync(countLocalRows()), 0);
    EXPECT_EQ(user(), placeholderUser());
    EXPECT_FALSE(signedInNotifier().value());
    auto restarted = makeClient();
    runAsync(restarted->initialize());
    EXPECT_FALSE(restarted->auth().currentSession().has_value());
    restarted->dispose();
}

TEST_F(AuthControllerTest, DeleteAccountOfThePlaceholderDoesNothing)
{
    makeContainer();
    // Drops what the peer has recorded so far, so the empty list at the end covers the whole call,
    // including any logout request.
    peer.clearRequests();
    const UnitResult result = runAsync(controller()->deleteAccount());
    // Having nobody to delete counts as success, so a caller has no error to show.
    EXPECT_FALSE(result.isFailure());
    EXPECT_TRUE(deleteCalls.isEmpty());
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(AuthControllerTest, AuthFailureReturnsToThePlaceholder)
{
    makeContainer();
    UserEntity real;
    real.id = QStringLiteral("someone");
    controller()->setUserState(real);
    // No session exists in this test, so the flag can rise only if it goes by the user state that
    // was just set.
    controller()->refreshSignedInFlag();
    ASSERT_TRUE(signedInNotifier().value());
    // The error is wrapped without being thrown, in the form in which a catch block would hand it
    // on through std::current_exception().
    runAsync(controller()->handleAuthFailure(std::make_exception_ptr(backend::BackendError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")))));
    EXPECT_EQ(user(), placeholderUser());
    EXPECT_FALSE(signedInNotifier().value());
}

TEST_F(AuthControllerTest, EmailRegisteredLooksUpTheUsersTable)
{
    // This creates the account for signing in. The lookup under test goes to the users table,
    // whose row is written separately below.
    const QString id = peer.createUser(QStringLiteral("er@example.com"), QString::fromLatin1(kAuthPassword));
    runAsync(client->auth().signInWithPassword(QStringLiteral("er@example.com"), QString::fromLatin1(kAuthPassword)));
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = client->from(QStringLiteral("users")).upsert(QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("email"), QStringLiteral("er@example.com")}}});
        co_await upserting;
    };
    runAsync(rows());
    makeContainer();
    // An address with a row gives true, and one without gives false instead of an error.
    EXPECT_TRUE(runAsync(controller()->isEmailRegistered(QStringLiteral("er@example.com"))));
    EXPECT_FALSE(runAsync(controller()->isEmailRegistered(QStringLiteral("nobody@example.com"))));
}

// The browser's part: follow the authorise address and take the redirect it ends on.
QString browserRedirect(const QUrl &authorize)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(authorize);
    // Stops at the first redirect so that its Location header can be read. The target is a link
    // into the app, which the network manager could not load itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    spinUntil([reply] { return reply->isFinished(); });
    // Without an answer or without the header this is an empty string, and the callers work on
    // with that.
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    delete reply;
    return location;
}

TEST_F(AuthControllerTest, BrowserSignInCompletesThroughTheCallbackLink)
{
    makeContainer();
    // Reading the user creates the controller before the link arrives, so it is there to hear of
    // the sign-in. No afterSignIn() follows in this test, and the flag must rise without it.
    EXPECT_EQ(user(), placeholderUser());
    // Asking for the address starts a flow in this client, and the code in the redirect belongs to
    // that flow. The link therefore has to be completed on the same client.
    const QUrl authorize = client->auth().oauthSignInUrl(QStringLiteral("google"), QString::fromLatin1(kLoginCallbackUrl));
    const QString link = browserRedirect(authorize);
    ASSERT_TRUE(link.startsWith(QString::fromLatin1(kLoginCallbackUrl))) << link.toStdString();
    EXPECT_TRUE(runAsync(completeSignInFromLink(client.get(), link)));
    EXPECT_EQ(user().email, QStringLiteral("google-user@example.com"));
    EXPECT_TRUE(signedInNotifier().value());
}

// A browser sign-in completes after afterSignIn has returned: the profile sent is the
// real user's, never the placeholder's.
TEST_F(AuthControllerTest, BrowserSignInIdentifiesTheSignedInUser)
{
    AnalyticsPeer analytics;
    // The asset bundle is shared by the whole process, so its root is kept here and put back at
    // the end for the tests that follow.
    const QString previousRoot = AssetBundle::instance().root();
    QDir(home.path()).mkpath(QStringLiteral("assets/config"));
    QFile config(home.filePath(QStringLiteral("assets/config/config.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    QJsonObject values;
    for (const char *key : {"supabaseUrl", "supabaseAnonKey", "googleClientIdDesktop", "googleCliendSecretDesktop",
                            "googleClientCallbackUrlDesktop", "googleClientIdWeb", "googleCliendSecretWeb",
                            "googleClientIdIOS", "googleClientIdAndroid", "googleAPiWeb", "googleCalendarWebhookUrl",
                            "slackClientId", "encryptAESKey", "fcmWebVapidKey", "openAiApiKey", "microsoftClientSecret",
                            "microsoftClientId", "microsoftTenantId"})
        values.insert(QLatin1String(key), QString());
    values.insert(QStringLiteral("mixpanelToken"), QStringLiteral("tok"));
    config.write(QJsonDocument(values).toJson());
    // Closing writes out what is still buffered, so the config is complete on disk before anything
    // loads it.
    config.close();
    AssetBundle::instance().setRoot(home.path());
    // Files read under the previous root may still be cached, so the cache is dropped after each
    // change of root, here and again at the end.
    AssetBundle::instance().clearCache();
    setAnalyticsBaseUrl(analytics.baseUrl());
    AnalyticsSources sources;
    sources.deviceId = [] { return std::optional<QString>(QStringLiteral("device-1")); };
    // This source names no user, so the id in the profile awaited below has to come from the user
    // the controller signed in.
    sources.sessionUserId = [] { return std::optional<QString>(); };
    setAnalyticsSources(sources);

    makeContainer();
    EXPECT_EQ(user(), placeholderUser());
    const QUrl authorize = client->auth().oauthSignInUrl(QStringLiteral("google"), QString::fromLatin1(kLoginCallbackUrl));
    // The flow has been started but its link not yet followed, so the controller still holds the
    // placeholder. A profile sent at this point would carry the placeholder's id.
    runAsync(controller()->afterSignIn()); // what the dialog does right after opening the browser
    const QString link = browserRedirect(authorize);
    EXPECT_TRUE(runAsync(completeSignInFromLink(client.get(), link)));
    const QString userId = user().id;
    // Profile updates go to a path ending in /engage and name their user at the top level as
    // $distinct_id. Events differ: they carry distinct_id inside their properties.
    auto profileOf = [&](const QString &id) {
        for (const AnalyticsPeer::Received &received : analytics.received()) {
            if (received.path.endsWith(QStringLiteral("/engage")) &&
                QJsonDocument::fromJson(received.json).object().value(QStringLiteral("$distinct_id")).toString() == id)
                return true;
        }
        return false;
    };
    // The wait for the real profile comes first. Asked before it, the check for the placeholder
    // could pass merely because nothing had arrived yet.
    EXPECT_TRUE(spinUntil([&] { return profileOf(userId); }));
    EXPECT_FALSE(profileOf(placeholderUser().id));

    setAnalyticsSources({});
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
}

// The program's start wires the usage reports: they carry the device id and the user
// signed in on the container on screen, and go out with a null user while nobody is.
TEST_F(AuthControllerTest, TheModulesStartGivesUsageReportsTheirUserAndDevice)
{
    AnalyticsPeer analytics;
    const QString previousRoot = AssetBundle::instance().root();
    QDir(home.path()).mkpath(QStringLiteral("assets/config"));
    QFile config(home.filePath(QStringLiteral("assets/config/config.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    QJsonObject values;
    for (const char *key : {"googleClientIdDesktop", "googleCliendSecretDesktop", "googleClientCallbackUrlDesktop",
                            "googleClientIdWeb", "googleCliendSecretWeb", "googleClientIdIOS", "googleClientIdAndroid",
                            "googleAPiWeb", "googleCalendarWebhookUrl", "slackClientId", "encryptAESKey", "fcmWebVapidKey",
                            "openAiApiKey", "microsoftClientSecret", "microsoftClientId", "microsoftTenantId"})
        values.insert(QLatin1String(key), QStringLiteral("value"));
    // This test starts a client of its own from the config instead of using the fixture's, so the
    // config has to lead to the same peer.
    values.insert(QStringLiteral("supabaseUrl"), peer.url().toString());
    values.insert(QStringLiteral("supabaseAnonKey"), peer.anonKey());
    values.insert(QStringLiteral("mixpanelToken"), QStringLiteral("tok"));
    config.write(QJsonDocument(values).toJson());
    config.close();
    AssetBundle::instance().setRoot(home.path());
    AssetBundle::instance().clearCache();
    setAnalyticsBaseUrl(analytics.baseUrl());
    // Cleared so that the user and device seen in the reports can only come from what the module's
    // start steps install.
    setAnalyticsSources({});

    startup::AppContainer onScreen;
    // The QPointer turns null if the client is destroyed, so the assertion covers a failed start
    // and a client already gone.
    const QPointer<backend::BackendClient> started = runAsync(onScreen.providers().notifier(backend::initSupabase)->future());
    ASSERT_TRUE(started);
    const QString device = runAsync(onScreen.providers().notifier(backend::deviceIdProvider)->future());
    engine::PluginRegistrar plugins;
    startup::AppStart start{plugins};
    // Handed over as a function, so the container is looked up when it is needed and not fixed at
    // the start. It captures onScreen by reference and must not be called after onScreen has gone.
    start.currentContainer = [&onScreen] { return &onScreen; };
    const startup::AppModule module = authModule();
    for (const auto &step : module.onStart)
        step(start);

    const QString id = peer.createUser(QStringLiteral("ada@example.com"), QString::fromLatin1(kAuthPassword));
    // Signs in on the client of the on-screen container, not on the fixture's client, because the
    // reports are to follow the user of that container.
    runAsync(started->auth().signInWithPassword(QStringLiteral("ada@example.com"), QString::fromLatin1(kAuthPassword)));
    runAsync(trackEvent(QStringLiteral("refresh")));
    // Waiting for the first report before signing out fixes the order, so index 0 is the event
    // sent while signed in and index 1 the one sent after.
    ASSERT_TRUE(spinUntil([&] { return analytics.received().size() == 1; }));
    runAsync(started->auth().signOut());
    runAsync(trackEvent(QStringLiteral("sign_out")));
    ASSERT_TRUE(spinUntil([&] { return analytics.received().size() == 2; }));

    const QJsonObject signedIn = QJsonDocument::fromJson(analytics.received()[0].json).object().value("properties").toObject();
    EXPECT_EQ(signedIn.value("distinct_id"), QJsonValue(id));
    EXPECT_EQ(signedIn.value("device_id"), QJsonValue(device));
    const QJsonObject signedOut = QJsonDocument::fromJson(analytics.received()[1].json).object().value("properties").toObject();
    // QJsonObject::value() gives undefined for a missing key, which is not null, so the key has to
    // be sent with an explicit null and not left out.
    EXPECT_TRUE(signedOut.contains("distinct_id"));
    EXPECT_TRUE(signedOut.value("distinct_id").isNull());
    EXPECT_EQ(signedOut.value("device_id"), QJsonValue(device));

    // The installed sources may reach for onScreen, so they are removed before it is disposed of.
    setAnalyticsSources({});
    onScreen.dispose();
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
}

TEST_F(AuthControllerTest, ForeignOrForgedLinksAreRefused)
{
    makeContainer();
    const QUrl authorize = client->auth().oauthSignInUrl(QStringLiteral("apple"), QString::fromLatin1(kLoginCallbackUrl));
    const QString link = browserRedirect(authorize);
    // The genuine code is taken out of the link so that the first two cases differ from a valid
    // link in host or scheme alone. A refusal there cannot be put down to a wrong code.
    const QString code = QUrlQuery(QUrl(link).query()).queryItemValue(QStringLiteral("code"));
    ASSERT_FALSE(code.isEmpty());

    struct Case {
        const char *what;
        QString link;
    };
    // The last two cases keep the right scheme and host and vary the content instead: a code that
    // no flow issued, and tokens in the fragment, which are not taken in place of a code.
    const QList<Case> cases{
        {"another host of our scheme", QStringLiteral("com.brinvault.plovet://google/?code=") + code},
        {"another scheme", QStringLiteral("https://login-callback/?code=") + code},
        {"a code of no flow", QStringLiteral("com.brinvault.plovet://login-callback/?code=not-a-flow")},
        {"tokens in the link", QStringLiteral("com.brinvault.plovet://login-callback/#access_token=x&refresh_token=y")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A refused link is a plain false and no exception, and it leaves the signed-in flag down.
        EXPECT_FALSE(runAsync(completeSignInFromLink(client.get(), c.link)));
        EXPECT_FALSE(signedInNotifier().value());
    }

    // The verifier of another flow: a second client started its own flow, and the code
    // of this one reaches it.
    auto other = makeClient();
    // The second client starts a flow so that it holds a verifier. Without one the refusal below
    // would only show that a verifier was missing, not that a wrong one is rejected.
    const QUrl otherAuthorize = other->auth().oauthSignInUrl(QStringLiteral("apple"), QString::fromLatin1(kLoginCallbackUrl));
    Q_UNUSED(otherAuthorize);
    // A new flow on the first client gives a code that has not been offered to any client yet, so
    // the refusal cannot come from its having been used.
    const QString freshLink = browserRedirect(client->auth().oauthSignInUrl(QStringLiteral("apple"), QString::fromLatin1(kLoginCallbackUrl)));
    EXPECT_FALSE(runAsync(completeSignInFromLink(other.get(), freshLink)));
    EXPECT_FALSE(other->auth().currentSession().has_value());
    other->dispose();
    EXPECT_FALSE(signedInNotifier().value());
    EXPECT_EQ(user(), placeholderUser());
}

// The users table with a column for every field of the user record, so whole-user saves
// are taken.
class GmailHistoryIdsTest : public AuthFixture {
protected:
    void SetUp() override
    {
        // The columns are taken from the JSON form of a user, so the table follows the record when
        // a field is added. The two names appended may be among them already, hence the removal of
        // duplicates.
        QStringList columns = userEntityToJson(placeholderUser()).keys();
        columns << QStringLiteral("last_gmail_history_ids") << QStringLiteral("badge");
        columns.removeDuplicates();
        peer.addTable({QStringLiteral("users"), columns, QStringLiteral("id"), QStringLiteral("id")});
        AuthFixture::SetUp();
    }
};

TEST_F(GmailHistoryIdsTest, MergeIntoTheSavedUser)
{
    // Nobody signed in: nothing is written.
    makeContainer();
    runAsync(controller()->saveLastGmailHistoryIds({{QStringLiteral("ann@example.com"), QStringLiteral("9")}}));
    EXPECT_TRUE(peer.tableRows(QStringLiteral("users")).isEmpty());
    // Dropped so that the next container is made with a session in place and loads its user from
    // the row at its start.
    container.reset();

    const QString id = peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(kAuthPassword));
    runAsync(client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(kAuthPassword)));
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = client->from(QStringLiteral("users"))
                             .upsert(QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                                            {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                                            {QStringLiteral("last_gmail_history_ids"),
                                                             QJsonObject{{QStringLiteral("ann@example.com"), QStringLiteral("100")},
                                                                         {QStringLiteral("ann.work@example.com"), QStringLiteral("200")}}}}});
        co_await upserting;
    };
    runAsync(rows());
    makeContainer();
    // The merge builds on the ids the controller holds, so the row must have been loaded first.
    // The user taken from the session alone has no ids to merge into.
    ASSERT_TRUE(spinUntil([&] { return user().lastGmailHistoryIds.has_value(); }));

    runAsync(controller()->saveLastGmailHistoryIds({{QStringLiteral("ann.work@example.com"), QStringLiteral("250")},
                                                    {QStringLiteral("ann.home@example.com"), QStringLiteral("7")}}));
    const QMap<QString, QString> expected{{QStringLiteral("ann@example.com"), QStringLiteral("100")},
                                          {QStringLiteral("ann.work@example.com"), QStringLiteral("250")},
                                          {QStringLiteral("ann.home@example.com"), QStringLiteral("7")}};
    EXPECT_EQ(user().lastGmailHistoryIds, expected);
    // The backend row is checked as well as the controller's state, and as a whole object, so an
    // id lost or added in the save would show.
    const QJsonArray stored = peer.tableRows(QStringLiteral("users"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().toObject().value(QStringLiteral("last_gmail_history_ids")).toObject(),
              (QJsonObject{{QStringLiteral("ann@example.com"), QStringLiteral("100")},
                           {QStringLiteral("ann.work@example.com"), QStringLiteral("250")},
                           {QStringLiteral("ann.home@example.com"), QStringLiteral("7")}}));

    // The backend counts a badge meanwhile. Saves that change no history id (none at all,
    // as at a start without Gmail accounts, or the ids already held) write nothing, so the
    // whole-row write cannot overwrite that count.
    auto badge = [&]() -> QCoro::Task<> {
        auto updating = client->from(QStringLiteral("users"))
                            .eq(QStringLiteral("id"), id)
                            .update(QJsonObject{{QStringLiteral("badge"), 5}});
        co_await updating;
    };
    // The 5 is put straight into the row, past the controller. A whole-row save from the
    // controller's state could then bring back an older badge, which is what the two calls below
    // must avoid.
    runAsync(badge());
    runAsync(controller()->saveLastGmailHistoryIds({}));
    // 250 is what the previous save stored, so this merge ends with the ids already held and has
    // nothing to write.
    runAsync(controller()->saveLastGmailHistoryIds({{QStringLiteral("ann.work@example.com"), QStringLiteral("250")}}));
    EXPECT_EQ(peer.tableRows(QStringLiteral("users")).first().toObject().value(QStringLiteral("badge")).toInt(), 5);
}

} // namespace
} // namespace quorin::test
