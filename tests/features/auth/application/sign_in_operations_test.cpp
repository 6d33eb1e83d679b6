// The sign-in screens' operations on the auth controller, against the backend peer.

#include "tests/features/auth/application/auth_controller_fixture.h"

#include "app/features/auth/application/auth_controller_links.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QUrlQuery>

namespace quorin::test {
namespace {

using SignInOperationsTest = AuthFixture;

// A client of a port nobody listens on: its requests fail without an answer.
std::unique_ptr<backend::BackendClient> unreachableClient(const testpeer::BackendPeer &peer)
{
    // Listening without a port number lets the system pick a free one, which closing the server
    // then leaves without a listener.
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return nullptr;
    QUrl nowhere = peer.url();
    // The port has to be read before close(), after which the server reports 0.
    nowhere.setPort(closed.serverPort());
    closed.close();
    backend::BackendClientOptions o;
    // A session store of its own keeps this client apart from the fixture's sessions.
    o.sessionStore = std::make_shared<backend::MemorySessionStore>();
    // Bounds the wait to one second should the connection attempt not be refused at once.
    o.requestTimeoutMs = 1'000;
    return std::make_unique<backend::BackendClient>(nowhere, peer.anonKey(), o);
}

// Builds an answer in the shape of the auth service's errors. The status appears both as the HTTP
// status and in the body, and error_code is what the controller's refusal type is derived from.
testpeer::PeerFault refusal(int status, const char *code)
{
    const QJsonObject body{{QStringLiteral("code"), status},
                           {QStringLiteral("error_code"), QString::fromLatin1(code)},
                           {QStringLiteral("msg"), QStringLiteral("refused")}};
    return testpeer::PeerFault{testpeer::PeerFault::Kind::status, status, QJsonDocument(body).toJson(QJsonDocument::Compact), 1};
}

QString text(const char *value)
{
    return QString::fromLatin1(value);
}

// Codes without a type of their own read as unknown, as weak_password does, so a new service code
// cannot break the mapping.
TEST(EmailAuthExceptionType, ServiceCodesReadAsTheirType)
{
    const std::pair<const char *, EmailAuthExceptionType> cases[] = {
        {"email_address_invalid", EmailAuthExceptionType::emailAddressInvalid},
        {"email_exists", EmailAuthExceptionType::emailExists},
        {"email_not_confirmed", EmailAuthExceptionType::emailNotConfirmed},
        {"over_email_send_rate_limit", EmailAuthExceptionType::overEmailSendRateLimit},
        {"unknown", EmailAuthExceptionType::unknown},
        {"weak_password", EmailAuthExceptionType::unknown},
        {"", EmailAuthExceptionType::unknown},
    };
    for (const auto &[code, type] : cases)
        EXPECT_EQ(emailAuthExceptionTypeForCode(text(code)), type) << code;
}

// A refused or failed sign-in signs nobody in; only the service's refusals carry a type.
TEST_F(SignInOperationsTest, EmailSignInSignsInOrSaysWhy)
{
    peer.createUser(text("known@example.com"), text(kAuthPassword));
    // A case fails in one of three ways: the peer itself refuses the password, an injected answer
    // replaces the peer's, or the client cannot reach it.
    struct Case {
        const char *what;
        QString password;
        std::optional<testpeer::PeerFault> fault;
        bool networkDown;
        // An empty value and unknown are different results. Unknown means the service answered
        // with something that has no type; empty means that no answer came. The 500 answer counts
        // as unknown, the dead port as empty.
        std::optional<EmailAuthExceptionType> refusal;
    };
    const QList<Case> cases{
        {"wrong password", text("not-the-one"), std::nullopt, false, EmailAuthExceptionType::unknown},
        {"not confirmed", text(kAuthPassword), refusal(400, "email_not_confirmed"), false, EmailAuthExceptionType::emailNotConfirmed},
        {"service error", text(kAuthPassword), testpeer::PeerFault{testpeer::PeerFault::Kind::status, 500, R"({"msg":"boom"})", 1},
         false, EmailAuthExceptionType::unknown},
        {"network down", text(kAuthPassword), std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Injected right before the request it is meant for, on the path that the password sign-in
        // calls.
        if (c.fault)
            peer.injectFault(text("/auth/v1/token"), *c.fault);
        std::unique_ptr<backend::BackendClient> down = c.networkDown ? unreachableClient(peer) : nullptr;
        // The override takes a plain pointer, so the container does not own the client, and down
        // has to stay alive until the container is reset.
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authBackendClientProvider.overrideWithValue(down ? down.get() : client.get())});
        const EmailAuthOutcome outcome = runAsync(controller()->signInWithEmail(text("known@example.com"), c.password));
        ASSERT_TRUE(outcome.result.isFailure());
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_FALSE(signedInNotifier().value());
        EXPECT_EQ(user(), placeholderUser());
        // The session is checked besides the controller's state, because a session left in the
        // client would sign the person in behind the controller's back.
        EXPECT_FALSE(client->auth().currentSession().has_value());
        // The container goes before the client it points to is disposed of.
        container.reset();
        if (down)
            down->dispose();
    }

    // The same address and password now succeed, which shows that the failures above came from the
    // cases and not from the account.
    makeContainer();
    const EmailAuthOutcome outcome = runAsync(controller()->signInWithEmail(text("known@example.com"), text(kAuthPassword)));
    ASSERT_TRUE(outcome.result.isValue());
    EXPECT_EQ(outcome.result.value(), EmailAuthStep::signedIn);
    EXPECT_FALSE(outcome.refusal.has_value());
    EXPECT_TRUE(signedInNotifier().value());
    EXPECT_EQ(user().email, text("known@example.com"));
}

TEST_F(SignInOperationsTest, SignUpRefusalsCarryTheirType)
{
    // Gives the taken address case an existing account to run into.
    peer.createUser(text("taken@example.com"), text(kAuthPassword));
    struct Case {
        const char *what;
        QString email;
        QString password;
        std::optional<testpeer::PeerFault> fault;
        bool networkDown;
        std::optional<EmailAuthExceptionType> refusal;
    };
    // Shared by several cases, which works because a refused sign-up leaves no account behind; the
    // check after the loop confirms that.
    const QString fresh = text("fresh@example.com");
    const QString password = text(kAuthPassword);
    const QList<Case> cases{
        {"invalid address", fresh, password, refusal(400, "email_address_invalid"), false, EmailAuthExceptionType::emailAddressInvalid},
        // The service answers a taken address like a new one without identities.
        {"taken address", text("taken@example.com"), password, std::nullopt, false, EmailAuthExceptionType::emailExists},
        {"not confirmed", fresh, password, refusal(400, "email_not_confirmed"), false, EmailAuthExceptionType::emailNotConfirmed},
        {"rate limit", fresh, password, refusal(429, "over_email_send_rate_limit"), false, EmailAuthExceptionType::overEmailSendRateLimit},
        {"weak password", fresh, text("12345"), std::nullopt, false, EmailAuthExceptionType::unknown},
        {"address the service cannot read", text("no-at-sign"), password, std::nullopt, false, EmailAuthExceptionType::unknown},
        {"network down", fresh, password, std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a fault rely on the peer's own rules for taken addresses, short passwords
        // and malformed addresses.
        if (c.fault)
            peer.injectFault(text("/auth/v1/signup"), *c.fault);
        std::unique_ptr<backend::BackendClient> down = c.networkDown ? unreachableClient(peer) : nullptr;
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            authBackendClientProvider.overrideWithValue(down ? down.get() : client.get())});
        const EmailAuthOutcome outcome = runAsync(controller()->signUpWithEmail(c.email, c.password, text("Someone")));
        ASSERT_TRUE(outcome.result.isFailure());
        // As with signing in, just the unreachable service leaves the refusal empty. The weak
        // password and the unreadable address are both answered, so they count as unknown.
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_FALSE(signedInNotifier().value());
        EXPECT_EQ(user(), placeholderUser());
        container.reset();
        if (down)
            down->dispose();
    }
    EXPECT_TRUE(peer.confirmationLink(fresh).isEmpty()) << "no refused sign-up created the account";
}

TEST_F(SignInOperationsTest, SignUpWaitsForTheMailOrSignsInAtOnce)
{
    // The spaces at both ends and in the middle would reveal any trimming on the way to the
    // service.
    const QString password = text("  spaced pass ");
    makeContainer();
    const EmailAuthOutcome waiting = runAsync(controller()->signUpWithEmail(text("new@example.com"), password, text("Newcomer")));
    ASSERT_TRUE(waiting.result.isValue());
    // This is a success without a session: the account exists, but the person remains signed out
    // until the mailed link is used.
    EXPECT_EQ(waiting.result.value(), EmailAuthStep::awaitingConfirmation);
    EXPECT_FALSE(signedInNotifier().value());
    EXPECT_TRUE(peer.confirmationLink(text("new@example.com")).startsWith(text(kLoginCallbackUrl)));
    // Keeps the last sign-up request found, which at this point is the single one sent. The body
    // is inspected because the outcome alone would not reveal an altered password.
    std::optional<QJsonObject> sent;
    for (const testpeer::PeerRequest &request : peer.requests()) {
        if (request.path.endsWith(text("/signup")))
            sent = QJsonDocument::fromJson(request.body).object();
    }
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value(text("password")).toString(), password); // exactly as typed
    // The display name travels as username inside data, next to the credentials.
    EXPECT_EQ(sent->value(text("data")).toObject().value(text("username")).toString(), text("Newcomer"));

    // From here on the peer confirms addresses itself, so the same call returns a session and
    // reports signedIn.
    peer.setAutoConfirm(true);
    const EmailAuthOutcome signedIn = runAsync(controller()->signUpWithEmail(text("instant@example.com"), password, text("Instant")));
    ASSERT_TRUE(signedIn.result.isValue());
    EXPECT_EQ(signedIn.result.value(), EmailAuthStep::signedIn);
    EXPECT_TRUE(signedInNotifier().value());
    EXPECT_EQ(user().email, text("instant@example.com"));
}

// Signed out, nobody's row in "users" is readable, so the reset cannot depend on a
// lookup there: it goes straight to the auth service, which answers alike for known and
// unknown addresses.
TEST_F(SignInOperationsTest, PasswordResetIsRequestedDirectlyWhileSignedOut)
{
    const QString id = peer.createUser(text("reset@example.com"), text(kAuthPassword));
    // The row is written by its own user, so a session is needed first; it is given up again
    // before the controller comes into play.
    runAsync(client->auth().signInWithPassword(text("reset@example.com"), text(kAuthPassword)));
    // The lambda is a named local because the coroutine uses its captures by reference until it
    // has finished.
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = client->from(text("users")).upsert(
            QJsonArray{QJsonObject{{text("id"), id}, {text("email"), text("reset@example.com")}}});
        co_await upserting;
    };
    runAsync(rows());
    runAsync(client->auth().signOut());
    ASSERT_FALSE(client->auth().currentSession().has_value());
    // The row exists, and a signed-out caller cannot see it.
    ASSERT_EQ(peer.tableRows(text("users")).size(), 1);
    auto lookingUp = client->from(text("users")).eq(text("email"), text("reset@example.com")).select();
    EXPECT_TRUE(runAsync(std::move(lookingUp)).isEmpty());

    makeContainer();
    // Drops the requests of the set-up, whose calls on the users table would otherwise be counted
    // by usersReads.
    peer.clearRequests();
    const auto recoverRequests = [this] {
        QList<QJsonObject> bodies;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            if (request.method == "POST" && request.path == text("/auth/v1/recover"))
                bodies.append(QJsonDocument::fromJson(request.body).object());
        }
        return bodies;
    };
    // Counts requests on the table's path whatever their method, so a zero rules out writes as
    // well as lookups.
    const auto usersReads = [this] {
        int reads = 0;
        for (const testpeer::PeerRequest &request : peer.requests())
            reads += request.path == text("/rest/v1/users") ? 1 : 0;
        return reads;
    };

    // The address is sent without its surrounding spaces, unlike a password, which goes out
    // exactly as typed.
    const UnitResult sent = runAsync(controller()->requestPasswordReset(text("  reset@example.com ")));
    EXPECT_TRUE(sent.isValue());
    ASSERT_EQ(recoverRequests().size(), 1);
    EXPECT_EQ(recoverRequests().first().value(text("email")).toString(), text("reset@example.com"));

    // An address without an account gets the same success, so the result does not tell the caller
    // whether the account exists.
    const UnitResult unknown = runAsync(controller()->requestPasswordReset(text("nobody@example.com")));
    EXPECT_TRUE(unknown.isValue());
    ASSERT_EQ(recoverRequests().size(), 2);
    EXPECT_EQ(recoverRequests().last().value(text("email")).toString(), text("nobody@example.com"));
    // Neither request touched the users table, so the reset does not hinge on a row that a
    // signed-out caller cannot see.
    EXPECT_EQ(usersReads(), 0);

    // A refusal by the service itself still reaches the caller as a failure.
    peer.injectFault(text("/auth/v1/recover"), refusal(429, "over_email_send_rate_limit"));
    EXPECT_TRUE(runAsync(controller()->requestPasswordReset(text("reset@example.com"))).isFailure());
}

// While the sign-up waits for its mail, a retry signs in only once the address is confirmed.
TEST_F(SignInOperationsTest, RetryAfterConfirmationSignsInOnceConfirmed)
{
    const QString email = text("later@example.com");
    const QString password = text(kAuthPassword);
    // The person confirms in the browser: the flow belongs to a client of its own.
    auto browser = makeClient();
    runAsync(browser->auth().signUp(email, password, {}, text(kLoginCallbackUrl)));
    makeContainer();

    // Taken after the set-up, so the difference below counts the retry alone.
    const int grantsBefore = peer.grantCount(text("password"));
    const UnitResult early = runAsync(controller()->retrySignInAfterConfirmation(email, password));
    EXPECT_TRUE(early.isFailure());
    // One more password grant shows that the early retry asked the service and was turned down
    // there, and did not fail before sending anything.
    EXPECT_EQ(peer.grantCount(text("password")), grantsBefore + 1);
    EXPECT_FALSE(signedInNotifier().value());
    EXPECT_EQ(user(), placeholderUser());

    // Confirms the address and signs this client in, which the upsert below needs. The
    // controller's own client still has no session.
    ASSERT_TRUE(runAsync(completeSignInFromLink(browser.get(), peer.confirmationLink(email))));
    // The account's row, which the signed-in retry loads before it reports back.
    auto rows = [&]() -> QCoro::Task<> {
        auto upserting = browser->from(text("users")).upsert(QJsonArray{QJsonObject{
            {text("id"), browser->auth().currentUser()->id()}, {text("email"), email}, {text("name"), text("From the row")}}});
        co_await upserting;
    };
    runAsync(rows());
    browser->dispose();
    // Same call and same credentials as before; the confirmation is what makes the difference.
    const UnitResult confirmed = runAsync(controller()->retrySignInAfterConfirmation(email, password));
    EXPECT_TRUE(confirmed.isValue());
    EXPECT_TRUE(signedInNotifier().value());
    EXPECT_EQ(user().email, email);
    EXPECT_EQ(user().name, text("From the row"));
}

TEST_F(SignInOperationsTest, BrowserSignInOpensTheProvidersAddress)
{
    makeContainer();
    QList<QUrl> opened;
    // Stands in for the system browser: it notes the address and reports that it was opened.
    const auto browser = [&opened](const QUrl &address) {
        opened.append(address);
        return true;
    };
    for (const auto &[provider, name] : {std::pair{LoginType::google, "google"}, std::pair{LoginType::apple, "apple"}}) {
        SCOPED_TRACE(name);
        // A success here means that the browser was started. The person is not signed in yet,
        // which is why a pending flow is expected below.
        const UnitResult started = runAsync(controller()->signInWithBrowser(provider, browser));
        EXPECT_TRUE(started.isValue());
        ASSERT_FALSE(opened.isEmpty());
        const QUrlQuery query(opened.last());
        EXPECT_EQ(query.queryItemValue(text("provider")), text(name));
        // The callback address is percent-encoded inside the query and has to be decoded fully
        // before it can be compared.
        EXPECT_EQ(query.queryItemValue(text("redirect_to"), QUrl::FullyDecoded), text(kLoginCallbackUrl));
        EXPECT_TRUE(client->auth().hasPendingOAuthFlow());
    }
    // One address per provider. The count is checked again at the end, so it also shows that
    // neither failing call opened a browser.
    EXPECT_EQ(opened.size(), 2);
    // Signing in by email has no provider page to open, so this type is turned down.
    EXPECT_TRUE(runAsync(controller()->signInWithBrowser(LoginType::email, browser)).isFailure());

    // Without a started client there is nothing to sign in with, and no browser opens.
    container = std::make_unique<state::ProviderContainer>();
    EXPECT_TRUE(runAsync(controller()->signInWithBrowser(LoginType::google, browser)).isFailure());
    EXPECT_EQ(opened.size(), 2);
    EXPECT_FALSE(signedInNotifier().value());
}

} // namespace
} // namespace quorin::test
