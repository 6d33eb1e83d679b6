/*
 * Gives the backend tests a local peer to talk to and clients that connect to it. SetUp starts the
 * peer and declares its tables and buckets; after that makeClient builds clients on the peer's
 * address and key, and signedInClient goes on to create a user and sign in. Tests drive the
 * clients' coroutines with runAsync, which blocks until the task ends. expectBackendError turns a
 * thrown error into a value that a test can inspect, and rawRequest goes around the client
 * altogether.
 */
#pragma once

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace quorin::test {

inline constexpr char kPassword[] = "correct horse 42";

// A started peer with the tables, procedures, buckets and functions the tests use, and
// a way to make clients of it.
class BackendFixture : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it first, since the peer has to be started
    // before its address is used.
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        peer.addTable({QStringLiteral("tasks"),
                       {QStringLiteral("id"), QStringLiteral("owner_id"), QStringLiteral("title"), QStringLiteral("rank"),
                        QStringLiteral("done"), QStringLiteral("note")},
                       QStringLiteral("id"),
                       QStringLiteral("owner_id")});
        peer.addTable({QStringLiteral("global_config"), {QStringLiteral("id"), QStringLiteral("value")}, QStringLiteral("id"), {}});
        peer.addBucket(QStringLiteral("notification_profile"), true);
        peer.addOAuthEmailDefaults();
    }

    // The times are short so that timeouts and retries can be observed within a test: a rejoin
    // waits at most 400 ms, for example. Clients made with these options share the fixture's one
    // session store.
    backend::BackendClientOptions options() const
    {
        backend::BackendClientOptions o;
        o.sessionStore = store;
        o.requestTimeoutMs = 2'000;
        o.heartbeatIntervalMs = 5'000;
        o.realtimeTimeoutMs = 1'000;
        o.rejoinBackoffCapMs = 400;
        return o;
    }

    std::unique_ptr<backend::BackendClient> makeClient(std::optional<backend::BackendClientOptions> custom = std::nullopt)
    {
        return std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), custom.value_or(options()));
    }

    // A confirmed user signed in on a new client.
    std::unique_ptr<backend::BackendClient> signedInClient(const QString &email, QString *userId = nullptr)
    {
        const QString id = peer.createUser(email, QString::fromLatin1(kPassword));
        if (userId)
            *userId = id;
        backend::BackendClientOptions o = options();
        // A store of its own keeps this sign-in apart from other clients, so two users can be
        // signed in within one test.
        o.sessionStore = std::make_shared<backend::MemorySessionStore>();
        auto client = makeClient(o);
        runAsync(client->auth().signInWithPassword(email, QString::fromLatin1(kPassword)));
        return client;
    }

    // A raw request to the peer, for checks of what the peer itself refuses.
    std::pair<int, QByteArray> rawRequest(const QByteArray &method, const QString &path, const QList<std::pair<QByteArray, QByteArray>> &headers,
                                          const QByteArray &body = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(peer.url().toString() + path));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
        spinUntil([reply] { return reply->isFinished(); });
        // Without an HTTP answer the attribute is empty and toInt gives 0, so a caller sees status
        // 0 rather than an error.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        delete reply;
        return {status, answer};
    }

    // Declared first, so it is constructed before the peer and destroyed after it.
    TempHome home;
    testpeer::BackendPeer peer;
    std::shared_ptr<backend::MemorySessionStore> store = std::make_shared<backend::MemorySessionStore>();
};

// Runs `task` and returns the BackendError it throws (a failure when it throws none).
template<typename T>
backend::BackendError expectBackendError(QCoro::Task<T> task)
{
    try {
        runAsync(std::move(task));
    } catch (const backend::BackendError &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "another error: " << error.what();
        return backend::BackendError(-1, QStringLiteral("other"), QString::fromUtf8(error.what()));
    }
    // ADD_FAILURE does not stop the test, so a placeholder error is returned for the caller's
    // remaining checks.
    ADD_FAILURE() << "no error";
    return backend::BackendError(-1, QStringLiteral("none"), {});
}

} // namespace quorin::test
