/*
 * Drives requests that carry credentials or a body at a local peer that redirects them to a second
 * origin, then inspects what that second origin received. The first test uses the bare network
 * client from the factory, the second the backend client built on a base address at the same peer.
 * Both walk through the redirect statuses, clearing the peer's records between rounds, and rely on
 * the count of redirects sent to prove that the peer was reached at all.
 */
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_error.h"
#include "app/core/backend/session_store.h"
#include "app/core/http_client_factory.h"
#include "tests/peers/redirect/redirect_peer.h"
#include "tests/support/async_test.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin::test {
namespace {

// By the HTTP standard 307 and 308 make a client repeat the method and body, while 301 and 302 let
// it turn a POST into a GET, so both kinds of following are covered.
constexpr int kRedirects[] = {301, 302, 307, 308};

// Nothing the first origin was given may show up at the second one.
void expectNothingLeaked(const testpeer::RedirectPeer &peer)
{
    // An empty list passes without a single check, so callers also assert redirectsSent():
    // otherwise a request that never got out would look like success.
    for (const testpeer::RedirectPeer::Received &received : peer.targetReceived()) {
        EXPECT_FALSE(received.headers.contains("authorization")) << received.target.toStdString();
        EXPECT_FALSE(received.headers.contains("apikey")) << received.target.toStdString();
        EXPECT_FALSE(received.headers.contains("cookie")) << received.target.toStdString();
        EXPECT_FALSE(received.headers.contains("x-goog-api-key")) << received.target.toStdString();
        EXPECT_FALSE(received.headers.contains("x-session-token")) << received.target.toStdString();
        // A followed request should name the second origin here, so the first request's override
        // would show up as this value.
        EXPECT_NE(received.headers.value("host"), "forced.example.com") << received.target.toStdString();
        EXPECT_TRUE(received.body.isEmpty()) << received.body.toStdString();
    }
}

// Arguments are taken by value because the coroutine is suspended while the reply is pending and
// references could dangle. Any reply error gives -1, HTTP error statuses included; a reply still
// unfinished after five seconds without a status gives 0, which matches neither expected result.
QCoro::Task<int> sendThrough(QNetworkAccessManager *client, QNetworkRequest request, QByteArray method, QByteArray body)
{
    std::unique_ptr<QNetworkReply> reply(client->sendCustomRequest(request, method, body));
    co_await qCoro(reply.get()).waitForFinished(std::chrono::seconds(5));
    co_return reply->error() == QNetworkReply::NoError ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : -1;
}

TEST(CredentialRedirects, FactoryClientsKeepCredentialsAndBodiesOnTheirOrigin)
{
    testpeer::RedirectPeer peer;
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    struct Case {
        const char *what;
        QByteArray method;
        QByteArray header;
        QByteArray value;
        QByteArray body;
    };
    const Case cases[] = {
        {"bearer token", "GET", "Authorization", "Bearer secret-token", {}},
        {"API key", "GET", "apikey", "anon-key", {}},
        {"session cookie", "GET", "Cookie", "d=session", {}},
        {"forced host", "GET", "Host", "forced.example.com", {}},
        // Any header outside the few harmless ones may be a credential.
        {"Google API key", "GET", "X-Goog-Api-Key", "AIza-key", {}},
        {"a header of the service's own", "GET", "X-Session-Token", "t0k3n", {}},
        {"body", "POST", "Content-Type", "application/json", R"({"password":"p"})"},
        {"token and body", "PUT", "Authorization", "Bearer secret-token", R"({"a":1})"},
    };
    for (int status : kRedirects) {
        peer.setRedirectStatus(status);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(status) + " " + c.what);
            // Cleared for each case, so that the count of exactly 1 below and the received list
            // belong to this request alone.
            peer.clear();
            QNetworkRequest request(peer.redirectingUrl().resolved(QUrl(QStringLiteral("/rest/v1/tasks"))));
            request.setRawHeader(c.header, c.value);
            const int answered = runAsync(sendThrough(client.get(), request, c.method, c.body));
            EXPECT_EQ(peer.redirectsSent(), 1);
            EXPECT_EQ(answered, -1) << "the redirect to another origin was followed";
            expectNothingLeaked(peer);
        }
    }
    // A plain read without credentials still follows redirects anywhere.
    peer.setRedirectStatus(307);
    peer.clear();
    QNetworkRequest plainRequest(peer.redirectingUrl().resolved(QUrl("/feed.xml")));
    plainRequest.setRawHeader("Accept", "application/xml");
    plainRequest.setRawHeader("Accept-Language", "en");
    plainRequest.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorin"));
    const int plain = runAsync(sendThrough(client.get(), plainRequest, "GET", {}));
    EXPECT_EQ(plain, 200);
    EXPECT_EQ(peer.targetReceived().size(), 1);
}

// Returns an empty string when the query succeeds, so a redirect that was followed fails the
// comparison with "redirect_refused". Exceptions other than BackendError pass through to the
// caller.
QCoro::Task<QString> backendFailure(backend::BackendClient *client)
{
    try {
        auto selecting = client->from(QStringLiteral("tasks")).select();
        co_await selecting;
    } catch (const backend::BackendError &error) {
        co_return error.code();
    }
    co_return QString();
}

QCoro::Task<QString> rpcFailure(backend::BackendClient *client)
{
    try {
        // Unlike the select, this call carries arguments, which gives the body check something to
        // catch.
        auto calling = client->rpc(QStringLiteral("count_tasks"), QJsonObject{{QStringLiteral("owner"), QStringLiteral("me")}});
        co_await calling;
    } catch (const backend::BackendError &error) {
        co_return error.code();
    }
    co_return QString();
}

TEST(CredentialRedirects, TheBackendClientRefusesARedirectToAnotherOrigin)
{
    testpeer::RedirectPeer peer;
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 2'000;
    backend::BackendClient client(peer.redirectingUrl(), QStringLiteral("anon-key"), options);
    for (int status : kRedirects) {
        SCOPED_TRACE(status);
        peer.setRedirectStatus(status);
        peer.clear();
        EXPECT_EQ(runAsync(backendFailure(&client)), QStringLiteral("redirect_refused"));
        EXPECT_EQ(runAsync(rpcFailure(&client)), QStringLiteral("redirect_refused"));
        // One redirect for the select and one for the procedure call; a retry after the refusal
        // would raise the count above 2.
        EXPECT_EQ(peer.redirectsSent(), 2);
        expectNothingLeaked(peer);
    }
    client.dispose();
}

} // namespace
} // namespace quorin::test
