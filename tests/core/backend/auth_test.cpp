/*
 * Drives the client's sign-up, sign-in, refresh and sign-out against a local peer service, and
 * checks how sessions are stored and how their times are bounded. A test usually makes a client,
 * attaches a recorder if it cares about events, and runs one auth call to its result or to its
 * expected error. It then compares the client's current session, the recorded events and the
 * peer's request log. Raw requests go round the client to show what the service itself accepts.
 * Token lifetimes and faults must be set on the peer before the call they are meant to affect.
 */
#include "tests/core/backend/backend_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrlQuery>

#include <sys/stat.h>

#include <limits>

using namespace quorin;
using namespace quorin::backend;
using namespace std::chrono_literals;

namespace {

class Auth : public test::BackendFixture {
protected:
    // Records every auth-state change of a client.
    struct Recorder {
        // Both lists grow together, so equal indexes describe the same change.
        QList<AuthChangeEvent> events;
        QList<std::optional<AuthSession>> sessions;
        AuthSubscription subscription;
    };
    // The callback keeps a raw pointer to the recorder. Allocating it on the heap keeps that
    // address valid when the unique_ptr is handed to the caller, who must hold on to it while
    // events can arrive.
    std::unique_ptr<Recorder> record(BackendClient &client)
    {
        auto recorder = std::make_unique<Recorder>();
        recorder->subscription = client.auth().onAuthStateChange(&client, [r = recorder.get()](const AuthState &state) {
            r->events.append(state.event);
            r->sessions.append(state.session);
        });
        // Lets the initialSession event arrive first, so that it is not mistaken for a result of
        // the call under test.
        test::spin(20ms);
        return recorder;
    }

    // What the browser does with the authorise address: follow it to the app's link.
    QUrl browse(const QUrl &authorize)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(authorize);
        // The redirect leads to an app link that the network manager cannot open, so it is not
        // followed and its address is read from the Location header instead.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.get(request);
        test::spinUntil([reply] { return reply->isFinished(); });
        const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
        delete reply;
        return location;
    }

    // Searches from the end, so the newest request to the path is returned. The path is compared
    // without its query, which is held separately. With no match the test is marked as failed and
    // an empty request comes back, so the caller carries on.
    testpeer::PeerRequest lastRequestTo(const QString &path)
    {
        const auto requests = peer.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->path == path)
                return *it;
        }
        ADD_FAILURE() << "no request to " << path.toStdString();
        return {};
    }
};

TEST_F(Auth, SignUpSendsMetadataAndRedirectAndTheConfirmationLinkSignsIn)
{
    auto client = makeClient();
    auto recorder = record(*client);
    const SignUpResult result = test::runAsync(client->auth().signUp(
        QStringLiteral("new@example.com"), QString::fromLatin1(test::kPassword),
        QJsonObject{{QStringLiteral("username"), QStringLiteral("Ann")}}, QStringLiteral("com.brinvault.plovet://login-callback/")));
    EXPECT_FALSE(result.session.has_value()); // waits for the e-mail confirmation
    EXPECT_EQ(result.user.email(), QStringLiteral("new@example.com"));
    // One identity marks a newly created user; an address that is already taken gets an empty
    // list, as a later test shows.
    EXPECT_EQ(result.user.json.value(QStringLiteral("identities")).toArray().size(), 1);
    EXPECT_EQ(result.user.userMetadata().value(QStringLiteral("username")).toString(), QStringLiteral("Ann"));

    const testpeer::PeerRequest sent = lastRequestTo(QStringLiteral("/auth/v1/signup"));
    // The redirect travels percent-encoded in the query, so it must be fully decoded to compare as
    // a plain address. The metadata goes in the JSON body instead, under "data".
    EXPECT_EQ(QUrlQuery(sent.query).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QStringLiteral("com.brinvault.plovet://login-callback/"));
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value(QStringLiteral("data")).toObject().value(QStringLiteral("username")).toString(), QStringLiteral("Ann"));
    // The anonymous key is sent although nobody is signed in yet.
    EXPECT_EQ(sent.headers.value("apikey"), peer.anonKey().toLatin1());

    // Not signed in before the confirmation.
    const BackendError early = test::expectBackendError(
        client->auth().signInWithPassword(QStringLiteral("new@example.com"), QString::fromLatin1(test::kPassword)));
    EXPECT_EQ(early.code(), QStringLiteral("email_not_confirmed"));

    const QString link = peer.confirmationLink(QStringLiteral("new@example.com"));
    ASSERT_TRUE(link.startsWith(QStringLiteral("com.brinvault.plovet://login-callback/?code=")));
    // The link holds only a code. The client exchanges it together with the verifier it kept from
    // signUp(), so the refused password sign-in in between must not have discarded that verifier.
    const auto session = test::runAsync(client->auth().handleIncomingLink(QUrl(link)));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(client->auth().currentUser()->email(), QStringLiteral("new@example.com"));
    // Exactly two events: neither the unconfirmed sign-up nor the refused sign-in raised one.
    EXPECT_EQ(recorder->events, (QList<AuthChangeEvent>{AuthChangeEvent::initialSession, AuthChangeEvent::signedIn}));
}

TEST_F(Auth, AConfirmationLinkStillCompletesAfterARestart)
{
    {
        // The inner scope destroys this client, so whatever the next one knows about the flow must
        // have been kept outside the object.
        auto client = makeClient();
        test::runAsync(client->auth().signUp(QStringLiteral("new@example.com"), QString::fromLatin1(test::kPassword), {},
                                             QStringLiteral("app://login-callback/")));
    }
    auto restarted = makeClient();
    // Loads the stored state; the pending flow is looked for after this.
    test::runAsync(restarted->initialize());
    EXPECT_TRUE(restarted->auth().hasPendingOAuthFlow());
    const auto session = test::runAsync(restarted->auth().handleIncomingLink(QUrl(peer.confirmationLink(QStringLiteral("new@example.com")))));
    ASSERT_TRUE(session.has_value());
    // A completed exchange uses up the flow, so the same link cannot complete it twice.
    EXPECT_FALSE(restarted->auth().hasPendingOAuthFlow());
}

TEST_F(Auth, SignUpOfATakenAddressAnswersWithoutIdentities)
{
    peer.createUser(QStringLiteral("taken@example.com"), QString::fromLatin1(test::kPassword));
    auto client = makeClient();
    // The call succeeds even though the address is taken. The empty identities list is how a
    // caller tells this apart from a new account, and no session is opened.
    const SignUpResult result = test::runAsync(client->auth().signUp(QStringLiteral("taken@example.com"),
                                                                     QStringLiteral("another pass"), {}, {}));
    EXPECT_TRUE(result.user.json.value(QStringLiteral("identities")).toArray().isEmpty());
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(Auth, PasswordSignInAndItsRefusals)
{
    peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword));
    struct Case {
        const char *email;
        const char *password;
        int status;
        const char *code;
    };
    // A wrong password and an unknown address get the same status and code, so the answer does not
    // tell which of the two was wrong.
    const Case cases[] = {
        {"ann@example.com", "wrong password", 400, "invalid_credentials"},
        {"nobody@example.com", "correct horse 42", 400, "invalid_credentials"},
    };
    auto client = makeClient();
    for (const Case &c : cases) {
        const BackendError error = test::expectBackendError(
            client->auth().signInWithPassword(QString::fromLatin1(c.email), QString::fromLatin1(c.password)));
        EXPECT_EQ(error.status(), c.status) << c.email;
        EXPECT_EQ(error.code(), QString::fromLatin1(c.code)) << c.email;
        // Error messages may end up in logs or on screen, so they must not repeat the password.
        EXPECT_FALSE(error.message().contains(QString::fromLatin1(c.password)));
        EXPECT_FALSE(client->auth().currentSession().has_value());
    }
    // The same client signs in after both refusals, which shows that they left no state behind
    // that blocks it.
    const AuthSession session = test::runAsync(
        client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword)));
    EXPECT_EQ(session.user.email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(client->auth().currentSession(), session);
    EXPECT_EQ(session.tokenType, QStringLiteral("bearer"));
    EXPECT_GT(session.expiresAt, QDateTime::currentSecsSinceEpoch());
}

TEST_F(Auth, OAuthSignInCompletesOnlyTheFlowThisClientStarted)
{
    auto client = makeClient();
    // Building the address also stores the verifier that the returning code will be checked with,
    // which is why a flow is pending from here on.
    const QUrl authorize = client->auth().oauthSignInUrl(QStringLiteral("google"), QStringLiteral("com.brinvault.plovet://login-callback/"));
    const QUrlQuery query(authorize);
    EXPECT_EQ(authorize.path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
    // A SHA-256 has 256 bits and base64url carries 6 per character: 256 / 6 is 42.7, so 43
    // characters once the padding is dropped.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge")).size(), 43); // base64url of a SHA-256
    EXPECT_TRUE(client->auth().hasPendingOAuthFlow());

    const QUrl link = browse(authorize);
    ASSERT_TRUE(link.toString().startsWith(QStringLiteral("com.brinvault.plovet://login-callback/?code=")));
    const auto session = test::runAsync(client->auth().handleIncomingLink(link));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->user.email(), QStringLiteral("google-user@example.com"));
    EXPECT_EQ(session->user.appMetadata().value(QStringLiteral("provider")).toString(), QStringLiteral("google"));
    // Counted before and after the link is used a second time, to show that the second use does
    // not reach the service.
    EXPECT_EQ(peer.grantCount(QStringLiteral("pkce")), 1);

    // The same link again: no flow is pending, nothing is sent.
    EXPECT_FALSE(client->auth().hasPendingOAuthFlow());
    EXPECT_FALSE(test::runAsync(client->auth().handleIncomingLink(link)).has_value());
    EXPECT_EQ(peer.grantCount(QStringLiteral("pkce")), 1);
}

TEST_F(Auth, LinksCarryingTokensAreIgnored)
{
    // A flow is started first, so the links below are refused for what they carry and not merely
    // because no flow is pending.
    auto client = makeClient();
    (void)client->auth().oauthSignInUrl(QStringLiteral("google"), {});
    // Tokens can arrive in the fragment or in the query; both forms are tried.
    const QUrl links[] = {
        QUrl(QStringLiteral("com.brinvault.plovet://login-callback/#access_token=abc&refresh_token=def&expires_in=3600")),
        QUrl(QStringLiteral("com.brinvault.plovet://login-callback/?access_token=abc&refresh_token=def")),
    };
    for (const QUrl &link : links) {
        EXPECT_FALSE(test::runAsync(client->auth().handleIncomingLink(link)).has_value());
        EXPECT_FALSE(client->auth().currentSession().has_value());
    }
    // An empty log also shows that building the sign-in address contacts nobody.
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(Auth, ACodeFromAReplacedFlowFailsTheVerifierCheck)
{
    auto client = makeClient();
    // This code is bound to the challenge of the google flow. Starting the apple flow replaces the
    // verifier, so the exchange sends one that does not match and the service refuses it.
    const QUrl first = browse(client->auth().oauthSignInUrl(QStringLiteral("google"), QStringLiteral("app://cb")));
    (void)client->auth().oauthSignInUrl(QStringLiteral("apple"), QStringLiteral("app://cb")); // replaces the verifier
    const BackendError error = test::expectBackendError(client->auth().handleIncomingLink(first));
    EXPECT_EQ(error.code(), QStringLiteral("bad_code_verifier"));
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(Auth, AnExpiredTokenIsRefreshedOnceBeforeTheRequest)
{
    // Has to come before the sign-in, because the lifetime applies to tokens issued afterwards.
    peer.setAccessTokenLifetime(2);
    BackendClientOptions o = options();
    // With the timer off, a refresh can only be caused by the requests below.
    o.autoRefreshToken = false;
    QString userId;
    peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword));
    auto client = makeClient(o);
    auto recorder = record(*client);
    test::runAsync(client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword)));
    const QString oldToken = client->auth().currentSession()->accessToken;
    // Just past the 2-second lifetime, so the token has expired.
    test::spin(2'100ms);
    // The peer refuses the old token itself...
    const auto [status, body] = rawRequest("GET", QStringLiteral("/rest/v1/tasks?select=*"),
                                           {{"apikey", peer.anonKey().toLatin1()}, {"Authorization", "Bearer " + oldToken.toLatin1()}});
    EXPECT_EQ(status, 401);
    EXPECT_TRUE(body.contains("JWT expired"));
    // ...and two requests at once share one refresh (a refresh token is good for one use).
    auto first = client->from(QStringLiteral("tasks")).select();
    // Made before the first is waited for. Waiting in between would let this one find a fresh
    // token and prove nothing about sharing a refresh.
    auto second = client->from(QStringLiteral("tasks")).select();
    test::runAsync(std::move(first));
    test::runAsync(std::move(second));
    EXPECT_EQ(peer.grantCount(QStringLiteral("refresh_token")), 1);
    EXPECT_NE(client->auth().currentSession()->accessToken, oldToken);
    EXPECT_TRUE(recorder->events.contains(AuthChangeEvent::tokenRefreshed));
}

TEST_F(Auth, TheSessionIsRefreshedBeforeItExpiresWithoutARequest)
{
    peer.setAccessTokenLifetime(2);
    // Automatic refresh is not switched off here, unlike in the test above, and no request follows
    // that could cause one.
    auto client = signedInClient(QStringLiteral("ann@example.com"));
    const QString first = client->auth().currentSession()->accessToken;
    EXPECT_TRUE(test::spinUntil([&] { return peer.grantCount(QStringLiteral("refresh_token")) >= 1; }, 3s));
    // The peer counts the grant before the client has taken in the answer, so the new token needs
    // a wait of its own.
    EXPECT_TRUE(test::spinUntil([&] { return client->auth().currentSession()->accessToken != first; }, 1s));
}

TEST_F(Auth, ARefusedRefreshTokenEndsTheSession)
{
    auto client = signedInClient(QStringLiteral("ann@example.com"));
    auto recorder = record(*client);
    // Another device used this refresh token first.
    const QString refresh = client->auth().currentSession()->refreshToken;
    // Spends the token behind the client's back; the client still holds it and believes it is
    // good.
    const auto [status, body] = rawRequest("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                           {{"apikey", peer.anonKey().toLatin1()}, {"Content-Type", "application/json"}},
                                           QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refresh}}).toJson());
    // If this failed, the token would still be unused and the checks below would mean nothing.
    ASSERT_EQ(status, 200);
    const BackendError error = test::expectBackendError(client->auth().refreshSession());
    EXPECT_EQ(error.code(), QStringLiteral("refresh_token_already_used"));
    // A session whose refresh token is refused cannot be renewed, so it is dropped and signedOut
    // is raised.
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_EQ(recorder->events.last(), AuthChangeEvent::signedOut);
}

TEST_F(Auth, SignOutEndsTheSessionHereAndAtTheService)
{
    auto client = signedInClient(QStringLiteral("ann@example.com"));
    auto recorder = record(*client);
    // A copy, because signing out empties the current session and both tokens are still needed for
    // the raw requests below.
    const AuthSession session = *client->auth().currentSession();
    test::runAsync(client->auth().signOut());
    EXPECT_FALSE(client->auth().currentSession().has_value());
    EXPECT_EQ(recorder->events.last(), AuthChangeEvent::signedOut);
    EXPECT_FALSE(recorder->sessions.last().has_value());
    // The "local" scope limits the sign-out to this session.
    EXPECT_EQ(QUrlQuery(lastRequestTo(QStringLiteral("/auth/v1/logout")).query).queryItemValue(QStringLiteral("scope")),
              QStringLiteral("local"));
    // The old refresh token no longer works, nor does the old token for the user.
    const auto [refreshStatus, refreshBody] = rawRequest(
        "POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), {{"apikey", peer.anonKey().toLatin1()}},
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), session.refreshToken}}).toJson());
    EXPECT_EQ(refreshStatus, 400);
    const auto [userStatus, userBody] = rawRequest(
        "GET", QStringLiteral("/auth/v1/user"), {{"apikey", peer.anonKey().toLatin1()}, {"Authorization", "Bearer " + session.accessToken.toLatin1()}});
    // The access token is refused although it was signed out and not left to expire: the service
    // checks more than the expiry time.
    EXPECT_EQ(userStatus, 403);
}

TEST_F(Auth, AFailedSignOutStillSignsOutHereAndReportsTheFailure)
{
    auto client = signedInClient(QStringLiteral("ann@example.com"));
    // The sign-out request reaches a failing service. The caller gets the 503, but the local
    // session goes all the same, so a user can sign out while the service is down.
    peer.injectFault(QStringLiteral("/auth/v1/logout"), {testpeer::PeerFault::Kind::status, 503, R"({"message":"unavailable"})", 1});
    const BackendError error = test::expectBackendError(client->auth().signOut());
    EXPECT_EQ(error.status(), 503);
    EXPECT_FALSE(client->auth().currentSession().has_value());
}

TEST_F(Auth, TheSessionIsKeptInAPrivateFileAcrossRestarts)
{
    peer.createUser(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword));
    // Replaces the fixture's store, since the file itself is under test here.
    auto fileStore = std::make_shared<FileSessionStore>();
    BackendClientOptions o = options();
    o.sessionStore = fileStore;
    // The key takes the first label of the host: "abcdef.example.co" gives "sb-abcdef-auth-token".
    // The peer's own address plays no part in it.
    o.storageKey = defaultStorageKey(QUrl(QStringLiteral("https://abcdef.example.co")));
    EXPECT_EQ(o.storageKey, QStringLiteral("sb-abcdef-auth-token"));
    {
        auto client = makeClient(o);
        test::runAsync(client->initialize());
        test::runAsync(client->auth().signInWithPassword(QStringLiteral("ann@example.com"), QString::fromLatin1(test::kPassword)));
    }
    const QString path = fileStore->filePath(o.storageKey);
    // The file has to land in the temporary home, or the test would touch the real user's session.
    EXPECT_TRUE(path.startsWith(home.path()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits. 0600 lets the
    // owner alone read and write; the folder needs 0700 because entering it takes the execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder of the session file";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The store holds the session, not the password it was obtained with.
    EXPECT_FALSE(file.readAll().contains(test::kPassword));

    // A restart finds the session; the debug key keeps a sign-in of its own.
    auto restarted = makeClient(o);
    test::runAsync(restarted->initialize());
    ASSERT_TRUE(restarted->auth().currentSession().has_value());
    EXPECT_EQ(restarted->auth().currentUser()->email(), QStringLiteral("ann@example.com"));
    BackendClientOptions debug = o;
    // Passing true appends "-debug". The sign-in saved under the plain key must not show up under
    // this one.
    debug.storageKey = defaultStorageKey(QUrl(QStringLiteral("https://abcdef.example.co")), true);
    EXPECT_EQ(debug.storageKey, QStringLiteral("sb-abcdef-auth-token-debug"));
    auto debugClient = makeClient(debug);
    test::runAsync(debugClient->initialize());
    EXPECT_FALSE(debugClient->auth().currentSession().has_value());

    // Signing out removes the file.
    test::runAsync(restarted->auth().signOut());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Auth, FailuresOfTheSessionsUpkeepReachTheStreamsErrorListeners)
{
    auto client = signedInClient(QStringLiteral("ann@example.com"));
    QList<BackendError> errors;
    QList<AuthChangeEvent> events;
    // The error handler is a separate, optional argument. A failed refresh is reported both to the
    // caller of refreshSession() and to this handler.
    auto subscription = client->auth().onAuthStateChange(
        client.get(), [&](const AuthState &state) { events.append(state.event); },
        [&](const BackendError &error) { errors.append(error); });
    // A listener without an error handler is not disturbed by errors.
    auto quiet = client->auth().onAuthStateChange(client.get(), [](const AuthState &) {});
    // Lets the initial events through before a refresh is attempted.
    test::spin(20ms);

    // A refresh the service refuses: the stream hears the refusal and the sign-out.
    peer.injectFault(QStringLiteral("/auth/v1/token"),
                     {testpeer::PeerFault::Kind::status, 400,
                      R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})", 1});
    test::expectBackendError(client->auth().refreshSession());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].code(), QStringLiteral("refresh_token_not_found"));
    EXPECT_EQ(events.last(), AuthChangeEvent::signedOut);

    // Nothing left to refresh: the missing-session error.
    test::expectBackendError(client->auth().refreshSession());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1].message(), QString::fromLatin1(kSessionMissingMessage));

    // A closed subscription hears nothing more.
    subscription.close();
    // Fails in the same way as the previous attempt; the count staying at 2 shows that the closed
    // subscription was skipped.
    test::expectBackendError(client->auth().refreshSession());
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(Auth, AStoredExpiredSessionIsRefreshedAtStartOrDroppedWhenRefused)
{
    // One second, so that the saved session is past its expiry after the 1.1-second wait below.
    peer.setAccessTokenLifetime(1);
    auto first = signedInClient(QStringLiteral("ann@example.com"));
    AuthSession stored = *first->auth().currentSession();
    // Removed before the wait, so that this client cannot refresh on its own and use up the token
    // that was just copied.
    first.reset();
    test::spin(1'100ms);
    // The next refresh has to yield a token that lasts, or the later check for expiry would fail.
    peer.setAccessTokenLifetime(3600);

    // Written straight into the store, as if an earlier run had left it there.
    store->save(QStringLiteral("key"), sessionToJson(stored));
    BackendClientOptions o = options();
    o.storageKey = QStringLiteral("key");
    auto restarted = makeClient(o);
    // Returns without waiting for the refresh, so a start is not held up by the network and the
    // stored user can be shown at once.
    test::runAsync(restarted->initialize());
    // At once the stored user; the refresh follows in the background.
    ASSERT_TRUE(restarted->auth().currentSession().has_value());
    EXPECT_EQ(restarted->auth().currentUser()->email(), QStringLiteral("ann@example.com"));
    // The session is tested for presence first, because reading an empty optional is undefined.
    EXPECT_TRUE(test::spinUntil([&] { return restarted->auth().currentSession() && restarted->auth().currentSession()->accessToken != stored.accessToken; }));
    EXPECT_FALSE(restarted->auth().isSessionExpired());

    // The same stored session again: its refresh token has been used.
    store->save(QStringLiteral("key"), sessionToJson(stored));
    auto again = makeClient(o);
    // Attached before initialize(), so that it is listening when the refusal arrives.
    auto recorder = record(*again);
    test::runAsync(again->initialize());
    EXPECT_TRUE(test::spinUntil([&] { return !again->auth().currentSession().has_value(); }));
    // The refused session leaves the store as well as memory, so the next start does not try it
    // again.
    EXPECT_FALSE(store->load(QStringLiteral("key")).has_value());
    EXPECT_EQ(recorder->events.last(), AuthChangeEvent::signedOut);
}

TEST(AuthSession, TimesOutOfRangeAreClampedSoNothingOverflows)
{
    // A fixed time makes the expected expiries exact and independent of the clock.
    const qint64 now = 1'700'000'000;
    const QJsonObject user{{QStringLiteral("id"), QStringLiteral("u1")}};
    // Builds a minimal token answer and adds the times of one case to it.
    const auto answer = [&](const QJsonObject &times) {
        QJsonObject json{{QStringLiteral("access_token"), QStringLiteral("a")},
                         {QStringLiteral("refresh_token"), QStringLiteral("r")},
                         {QStringLiteral("user"), user}};
        for (auto it = times.begin(); it != times.end(); ++it)
            json.insert(it.key(), it.value());
        return json;
    };
    struct Case {
        const char *what;
        QJsonObject times;
        qint64 expiresAt;
        bool expired;
    };
    // A negative lifetime of -3600 counts as 0, so the expiry is `now` itself, which is already
    // expired. Where expires_at is present it outranks expires_in: the third case ends at 0 and
    // not at now + 3600.
    const Case cases[] = {
        {"the longest lifetime", {{QStringLiteral("expires_in"), std::numeric_limits<qint64>::max()}},
         now + AuthSession::kMaxLifetimeSeconds, false},
        {"a negative lifetime", {{QStringLiteral("expires_in"), -3600}}, now, true},
        {"a stored expiry at the lowest time",
         {{QStringLiteral("expires_in"), 3600}, {QStringLiteral("expires_at"), std::numeric_limits<qint64>::min()}}, 0, true},
        {"a stored expiry past year 9999",
         {{QStringLiteral("expires_in"), 3600}, {QStringLiteral("expires_at"), std::numeric_limits<qint64>::max()}},
         AuthSession::kMaxExpiresAt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AuthSession session = sessionFromTokenResponse(answer(c.times), now);
        EXPECT_EQ(session.expiresAt, c.expiresAt);
        EXPECT_GE(session.expiresIn, 0);
        EXPECT_EQ(session.isExpired(now), c.expired);
        // Saving and loading must give back an equal session, so the clamped values have to
        // survive the trip unchanged.
        const std::optional<AuthSession> stored = sessionFromJson(sessionToJson(session));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, session);
    }
    // A session made in code with extreme times still has a due time.
    AuthSession extreme;
    // Set directly, so the clamping done when an answer is parsed does not apply. Subtracting
    // anything from the lowest qint64 would be signed overflow, which is undefined, so
    // refreshDueAt() has to guard against it itself.
    extreme.expiresAt = std::numeric_limits<qint64>::min();
    extreme.expiresIn = std::numeric_limits<qint64>::min();
    EXPECT_LE(extreme.refreshDueAt(), 0);
    EXPECT_TRUE(extreme.isExpired(now));
}

TEST_F(Auth, FetchUserAndMissingSessionErrors)
{
    auto client = makeClient();
    // With no session there is no token to ask with, so the call ends in the same message that a
    // refresh without a session gives.
    const BackendError missing = test::expectBackendError(client->auth().fetchUser());
    EXPECT_EQ(missing.message(), QString::fromLatin1(kSessionMissingMessage));
    auto signedIn = signedInClient(QStringLiteral("ann@example.com"));
    const AuthUser user = test::runAsync(signedIn->auth().fetchUser());
    EXPECT_EQ(user.email(), QStringLiteral("ann@example.com"));
    EXPECT_FALSE(user.json.value(QStringLiteral("last_sign_in_at")).toString().isEmpty());
}

} // namespace
