/*
 * Exercises the backend client's procedures, functions, storage, failure reporting, shutdown and
 * logging against the fixture's peer. A test obtains clients, signed in or anonymous, runs a call
 * to completion with runAsync or expectBackendError, and compares the outcome with what the peer
 * recorded or still stores. Checks on peer.requests().last() must follow directly after the call
 * they concern, since another request would take its place. Faults and token lifetimes are set on
 * the peer before the request or sign-in they are meant to affect.
 */
#include "tests/core/backend/backend_fixture.h"

#include "app/core/backend/realtime.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>

using namespace quorin;
using namespace quorin::backend;
using namespace std::chrono_literals;

namespace {

// The context of the handlers of these tests; it lives as long as the process.
QObject *handlerContext()
{
    // Built on the first call, so it belongs to the thread that makes that call.
    static QObject object;
    return &object;
}


// Adds two procedures and one function to the peer with answers simple enough to predict: a sum,
// the caller's identity and an echo of the body.
class Services : public test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        peer.addRpc(QStringLiteral("add_numbers"), [](const std::optional<QString> &, const QJsonObject &arguments) -> QJsonValue {
            // toInt() yields 0 for an absent or non-numeric argument, so a call with only a = 2
            // would answer 2 instead of failing.
            return arguments.value(QStringLiteral("a")).toInt() + arguments.value(QStringLiteral("b")).toInt();
        });
        peer.addRpc(QStringLiteral("whoami"), [](const std::optional<QString> &user, const QJsonObject &) -> QJsonValue {
            // A signed-out caller appears as an explicit JSON null, which keeps the "user" key
            // present in either case.
            return QJsonObject{{QStringLiteral("user"), user ? QJsonValue(*user) : QJsonValue(QJsonValue::Null)}};
        });
        peer.addFunction(QStringLiteral("echo"), [](const std::optional<QString> &user, const QJsonValue &body) -> QJsonValue {
            return QJsonObject{{QStringLiteral("body"), body}, {QStringLiteral("signed_in"), user.has_value()}};
        });
    }
};

TEST_F(Services, ProceduresTakeArgumentsAndKnowTheCaller)
{
    QString annId;
    auto ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
    EXPECT_EQ(test::runAsync(ann->rpc(QStringLiteral("add_numbers"), {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 40}})), QJsonValue(42));
    EXPECT_EQ(peer.requests().last().path, QStringLiteral("/rest/v1/rpc/add_numbers"));
    EXPECT_EQ(test::runAsync(ann->rpc(QStringLiteral("whoami"))).toObject().value(QStringLiteral("user")).toString(), annId);
    const BackendError unknown = test::expectBackendError(ann->rpc(QStringLiteral("nope")));
    EXPECT_EQ(unknown.status(), 404);
    EXPECT_EQ(unknown.code(), QStringLiteral("PGRST202"));
    // A name cannot reach another path.
    const BackendError traversal = test::expectBackendError(ann->rpc(QStringLiteral("../tasks")));
    EXPECT_EQ(traversal.status(), 400);
    // Only the slash is escaped, so "../tasks" stays one segment below rpc/ instead of climbing to
    // /rest/v1/tasks. The request does go out, as the recorded path shows, and is answered with
    // 400.
    EXPECT_EQ(peer.requests().last().path, QStringLiteral("/rest/v1/rpc/..%2Ftasks"));
}

TEST_F(Services, FunctionsGetTheJsonBodyAndTheCallersToken)
{
    QString annId;
    auto ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
    const QJsonValue answer = test::runAsync(ann->invokeFunction(QStringLiteral("echo"), QJsonObject{{QStringLiteral("x"), 1}}));
    EXPECT_EQ(answer.toObject().value(QStringLiteral("body")).toObject(), (QJsonObject{{QStringLiteral("x"), 1}}));
    // The echo function sets this from the user the peer resolved, so true shows that the caller's
    // token arrived along with the body.
    EXPECT_TRUE(answer.toObject().value(QStringLiteral("signed_in")).toBool());
    const BackendError unknown = test::expectBackendError(ann->invokeFunction(QStringLiteral("nope")));
    EXPECT_EQ(unknown.status(), 404);
    EXPECT_EQ(unknown.code(), QStringLiteral("NOT_FOUND"));
}

TEST_F(Services, DeleteUserDeletesOnlyTheCaller)
{
    QString annId;
    QString bobId;
    auto ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
    auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    // Bob has a valid session but names Ann's id, which gives 403; the anonymous client further
    // down gets 401 for the same body. Ann's own deletion has to come last, because the two
    // refusals are only meaningful while her account exists.
    const BackendError other = test::expectBackendError(bob->invokeFunction(QStringLiteral("delete_user"), QJsonObject{{QStringLiteral("from_id"), annId}}));
    EXPECT_EQ(other.status(), 403);
    EXPECT_TRUE(peer.hasUser(annId));
    auto anonymous = makeClient();
    const BackendError signedOut = test::expectBackendError(anonymous->invokeFunction(QStringLiteral("delete_user"), QJsonObject{{QStringLiteral("from_id"), annId}}));
    EXPECT_EQ(signedOut.status(), 401);
    test::runAsync(ann->invokeFunction(QStringLiteral("delete_user"), QJsonObject{{QStringLiteral("from_id"), annId}}));
    EXPECT_FALSE(peer.hasUser(annId));
    // Bob's account must survive Ann's deletion, which shows that the call removed one user and no
    // more.
    EXPECT_TRUE(peer.hasUser(bobId));
}

TEST_F(Services, StorageUploadOverwritesOnlyWithUpsertAndServesThePublicAddress)
{
    auto ann = signedInClient(QStringLiteral("ann@example.com"));
    // An eight-byte PNG signature plus 64 filler bytes, 72 in all; the replacement uploaded later
    // is four bytes longer, so the two can be told apart.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x');
    UploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.upsert = true;
    const QString key = test::runAsync(ann->uploadObject(QStringLiteral("notification_profile"), QStringLiteral("gmail/ann smith@example.com.png"), png, options));
    // The returned key is the bucket and path joined in plain form. On the wire the space becomes
    // %20 and the @ becomes %40, while the slashes stay as separators.
    EXPECT_EQ(key, QStringLiteral("notification_profile/gmail/ann smith@example.com.png"));
    // Kept as a copy, so the later uploads in this test do not change what is being checked.
    const testpeer::PeerRequest sent = peer.requests().last();
    EXPECT_EQ(sent.path, QStringLiteral("/storage/v1/object/notification_profile/gmail/ann%20smith%40example.com.png"));
    EXPECT_EQ(sent.headers.value("x-upsert"), "true");
    // No cache setting is made in this test, so this value is the default.
    EXPECT_EQ(sent.headers.value("cache-control"), "max-age=3600");
    EXPECT_EQ(sent.headers.value("content-type"), "image/png");

    // Overwriting needs the upsert option.
    options.upsert = false;
    // The bytes are the same as those already stored, so the refusal depends on the path being
    // taken and not on differing content.
    const BackendError duplicate = test::expectBackendError(ann->uploadObject(QStringLiteral("notification_profile"), QStringLiteral("gmail/ann smith@example.com.png"), png, options));
    EXPECT_EQ(duplicate.code(), QStringLiteral("Duplicate"));
    options.upsert = true;
    test::runAsync(ann->uploadObject(QStringLiteral("notification_profile"), QStringLiteral("gmail/ann smith@example.com.png"), png + "more", options));

    const QUrl address = ann->publicObjectUrl(QStringLiteral("notification_profile"), QStringLiteral("gmail/ann smith@example.com.png"));
    EXPECT_EQ(address.toString(QUrl::FullyEncoded),
              peer.url().toString() + QStringLiteral("/storage/v1/object/public/notification_profile/gmail/ann%20smith%40example.com.png"));
    // Cutting off the peer's base address leaves the path that rawRequest needs. The fully encoded
    // form must be used, so that %20 and %40 reach the peer just as the public address spells
    // them.
    const auto [status, body] = rawRequest("GET", address.toString(QUrl::FullyEncoded).mid(peer.url().toString().size()), {});
    EXPECT_EQ(status, 200);
    // Reading back the longer content proves that the second upsert replaced the object, and that
    // the refused upload between them did not end up as the final version.
    EXPECT_EQ(body, png + "more");

    // Without a session the bucket refuses the write; a path may not climb out.
    auto anonymous = makeClient();
    // upsert is still true from the overwrite above and x.png is a new path, so the missing
    // session is what remains to cause the refusal.
    const BackendError refused = test::expectBackendError(anonymous->uploadObject(QStringLiteral("notification_profile"), QStringLiteral("x.png"), png, options));
    EXPECT_EQ(refused.code(), QStringLiteral("Unauthorized"));
    // Ann is signed in here, so this failure comes from the path and not from her rights.
    const BackendError climb = test::expectBackendError(ann->uploadObject(QStringLiteral("notification_profile"), QStringLiteral("../x.png"), png, options));
    EXPECT_EQ(climb.code(), QStringLiteral("invalid_path"));
}

TEST_F(Services, RemovingObjectsDeletesOnlyTheCallersOwn)
{
    auto ann = signedInClient(QStringLiteral("ann@example.com"));
    auto bob = signedInClient(QStringLiteral("bob@example.com"));
    const QString bucket = QStringLiteral("notification_profile");
    for (const QString &path : {QStringLiteral("a/one.png"), QStringLiteral("a/two.png")})
        test::runAsync(ann->uploadObject(bucket, path, "png", {}));
    test::runAsync(bob->uploadObject(bucket, QStringLiteral("b/one.png"), "png", {}));

    // Mixes an object of Ann's, one of Bob's and one that does not exist. Only the first is
    // reported as removed, and the other two raise no error, so a caller must compare the returned
    // list with its request to notice what was skipped.
    const QStringList removed = test::runAsync(
        ann->removeObjects(bucket, {QStringLiteral("a/one.png"), QStringLiteral("b/one.png"), QStringLiteral("a/missing.png")}));
    EXPECT_EQ(removed, QStringList{QStringLiteral("a/one.png")});
    const testpeer::PeerRequest sent = peer.requests().last();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.path, QStringLiteral("/storage/v1/object/notification_profile"));
    // All three paths are sent unfiltered: the client does not sort out foreign or missing
    // objects, the peer decides.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object().value(QStringLiteral("prefixes")).toArray(),
              (QJsonArray{QStringLiteral("a/one.png"), QStringLiteral("b/one.png"), QStringLiteral("a/missing.png")}));
    EXPECT_EQ(peer.storedPaths(bucket), (QStringList{QStringLiteral("a/two.png"), QStringLiteral("b/one.png")}));

    // Signed out, nothing is deleted; a path may not climb out; nothing to delete sends nothing.
    auto anonymous = makeClient();
    // Removal without a session gives an empty list, whereas an upload without one fails with
    // "Unauthorized".
    EXPECT_TRUE(test::runAsync(anonymous->removeObjects(bucket, {QStringLiteral("a/two.png")})).isEmpty());
    // The dots are refused in the middle of a path too, although this one would resolve to
    // b/one.png within the same bucket.
    EXPECT_EQ(test::expectBackendError(ann->removeObjects(bucket, {QStringLiteral("a/../b/one.png")})).code(), QStringLiteral("invalid_path"));
    // The count is taken after the refused path, so an unchanged number afterwards shows that the
    // empty list caused no request.
    const int before = int(peer.requests().size());
    EXPECT_TRUE(test::runAsync(ann->removeObjects(bucket, {})).isEmpty());
    EXPECT_EQ(peer.requests().size(), before);
    EXPECT_EQ(peer.storedPaths(bucket), (QStringList{QStringLiteral("a/two.png"), QStringLiteral("b/one.png")}));
}

TEST_F(Services, EveryKindOfFailureBecomesAClearError)
{
    auto ann = signedInClient(QStringLiteral("ann@example.com"));
    BackendClientOptions quick = options();
    // The hanging case can only end through the client's timeout, so it gets a client that gives
    // up after 300 ms, well inside the five-second limit checked for each case.
    quick.requestTimeoutMs = 300;
    // A store of its own keeps this client from sharing a session with the signed-in one.
    quick.sessionStore = std::make_shared<MemorySessionStore>();
    auto impatient = makeClient(quick);
    // Pairs a fault for the peer to play with the status and code the resulting error must carry.
    struct Case {
        const char *name;
        testpeer::PeerFault fault;
        int status;
        const char *code;
    };
    // A code in the body wins: the 409 carrying "23505" reports that. Without one the code is
    // built from the status, so 500 with only a message gives "http_500". An unreadable body keeps
    // status 200 but becomes "bad_response", and with no answer at all the status is 0.
    const QList<Case> cases = {
        {"server error with a body", {testpeer::PeerFault::Kind::status, 500, R"({"message":"boom"})", 1}, 500, "http_500"},
        {"gateway error without a body", {testpeer::PeerFault::Kind::status, 502, "", 1}, 502, "http_502"},
        {"unauthorised", {testpeer::PeerFault::Kind::status, 401, R"({"message":"Invalid API key"})", 1}, 401, "http_401"},
        {"a 4xx with the service's body", {testpeer::PeerFault::Kind::status, 409, R"({"code":"23505","message":"duplicate key"})", 1}, 409, "23505"},
        {"garbage body", {testpeer::PeerFault::Kind::garbage, 200, {}, 1}, 200, "bad_response"},
        {"no answer", {testpeer::PeerFault::Kind::hang, 0, {}, 1}, 0, "timeout"},
    };
    for (const Case &c : cases) {
        // Injected after both clients exist and just before the query, on the path that the query
        // for tasks uses.
        peer.injectFault(QStringLiteral("/rest/v1/tasks"), c.fault);
        BackendClient &client = c.fault.kind == testpeer::PeerFault::Kind::hang ? *impatient : *ann;
        const auto started = std::chrono::steady_clock::now();
        const BackendError error = test::expectBackendError(client.from(QStringLiteral("tasks")).select());
        EXPECT_EQ(error.status(), c.status) << c.name;
        EXPECT_EQ(error.code(), QString::fromLatin1(c.code)) << c.name;
        EXPECT_FALSE(error.message().isEmpty()) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
    }
    // Nothing listening at all.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Port 0 lets the system pick a free port. It has to be read before close(), since a server
    // that is not listening reports port 0; after closing, connections to it find no listener.
    const quint16 port = closed.serverPort();
    closed.close();
    BackendClient nowhere(QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port)), peer.anonKey(), options());
    const BackendError unreachable = test::expectBackendError(nowhere.from(QStringLiteral("tasks")).select());
    EXPECT_EQ(unreachable.code(), QStringLiteral("network"));
}

TEST_F(Services, DestroyingTheClientEndsItsRunningRequests)
{
    auto ann = signedInClient(QStringLiteral("ann@example.com"));
    peer.injectFault(QStringLiteral("/rest/v1/tasks"), {testpeer::PeerFault::Kind::hang, 0, {}, 1});
    auto running = ann->from(QStringLiteral("tasks")).select();
    // Gives the request time to get under way, so that the reset below hits a running request and
    // not one that has yet to start.
    test::spin(50ms);
    const auto started = std::chrono::steady_clock::now();
    ann.reset();
    // The pending operation is held apart from the client and awaited after the client is gone, so
    // it must finish with an error without needing the destroyed object. The code "disposed" tells
    // this ending apart from a timeout.
    const BackendError error = test::expectBackendError(std::move(running));
    EXPECT_EQ(error.code(), QStringLiteral("disposed"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// Captures every message Qt logs while it lives.
class LogCapture {
public:
    // Starts with an empty list, because the lines are static and would otherwise carry over from
    // an earlier capture. The previous handler is kept for the destructor to put back; until then
    // messages are stored here and not passed on to it.
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(u'\n'); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    // Static because Qt takes a plain function pointer as handler, which has no object to store
    // into. Two captures alive at once would therefore share and clear the same lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST_F(Services, SecretsAppearInNoLogLineAndNoPrintableForm)
{
    // Must precede the sign-in, so that Ann's session is issued with the short lifetime.
    peer.setAccessTokenLifetime(2);
    // Installed before the sign-in as well, so that messages logged while the password is in use
    // are searched too.
    LogCapture capture;
    // Turns on all levels of these categories, debug included; messages filtered out would never
    // reach the capture, and a secret in them would go unnoticed.
    QLoggingCategory::setFilterRules(QStringLiteral("quorin.*=true"));
    QString annId;
    auto ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
    // Copied before the wait, as the second session is after it, so tokens from both sides of the
    // refresh are searched for.
    const AuthSession first = *ann->auth().currentSession();
    // Refresh, a refused request, a realtime join and an ignored link with tokens.
    test::spin(1'100ms);
    test::runAsync(ann->from(QStringLiteral("tasks")).select());
    const AuthSession second = *ann->auth().currentSession();
    test::expectBackendError(ann->from(QStringLiteral("tasks")).filter(QStringLiteral("rank"), QStringLiteral("zz"), QStringLiteral("1")).select());
    RealtimeChannel *channel = ann->realtime().channel(annId);
    bool subscribed = false;
    // The flag latches: once subscribed has been seen, a later status change cannot turn it back
    // to false before the wait notices.
    channel->subscribe(handlerContext(), [&](ChannelStatus status, const QString &) { subscribed = subscribed || status == ChannelStatus::subscribed; });
    EXPECT_TRUE(test::spinUntil([&] { return subscribed; }, 3s));
    // The link holds a real access token, one of the secrets listed below, so logging the address
    // in full would be caught.
    test::runAsync(ann->auth().handleIncomingLink(QUrl(QStringLiteral("app://cb#access_token=") + second.accessToken)));
    // The rejected guess is itself on the list of secrets, which covers the failing sign-in path
    // as well as the successful one.
    test::expectBackendError(ann->auth().signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("my secret guess")));
    // Clears the rules again, so the extra logging does not carry over into later tests.
    QLoggingCategory::setFilterRules(QString());

    // Four texts against seven secrets make 28 checks. The log text is gathered only now, after
    // every step that might have written a secret.
    const QStringList printed = {capture.text(), first.toString(), second.toString(), ann->toString()};
    const QStringList secrets = {QString::fromLatin1(test::kPassword), QStringLiteral("my secret guess"), first.accessToken,
                                 first.refreshToken, second.accessToken, second.refreshToken, peer.anonKey()};
    for (const QString &text : printed) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
    // Guards the checks above against passing on an empty capture: this line proves that messages
    // were recorded and that the link was really handled.
    EXPECT_TRUE(capture.text().contains(QStringLiteral("ignoring an incoming link that carries tokens")));
}

} // namespace
