/*
 * Gives backend tests a local peer server, with its task tables, and a client signed in to it over
 * real requests. SetUp sets the passphrase and the signed-in flag, starts the peer, and only then
 * signs in, since the client needs the peer's address. Tests can add further users or a signed-out
 * client and inspect the requests the peer received.
 */
#pragma once

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/features/task/data/task_entity.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorin::test {

inline constexpr char kTaskPassword[] = "correct horse 42";
inline constexpr char kTaskPassphrase[] = "task-test-passphrase";

// A started backend peer with the task table, procedure and function, and a signed-in
// client of it.
class TaskBackendFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEncryptionPassphrase(QString::fromLatin1(kTaskPassphrase));
        signedInNotifier().setValue(true);
        // A failure here ends SetUp and the framework skips the test body, so no test runs with a
        // null client.
        ASSERT_TRUE(peer.start());
        client = signedInClient(QStringLiteral("ann@example.com"), &annId);
    }
    void TearDown() override { signedInNotifier().setValue(false); }

    backend::BackendClientOptions options() const
    {
        backend::BackendClientOptions o;
        // A new store for each client keeps their sessions apart, so several users can be signed
        // in side by side.
        o.sessionStore = std::make_shared<backend::MemorySessionStore>();
        o.requestTimeoutMs = 2'000;
        return o;
    }

    // Creates the account as well, writing its id through the pointer, which must not be null.
    // Sign-in has finished when the client is returned.
    std::unique_ptr<backend::BackendClient> signedInClient(const QString &email, QString *userId)
    {
        *userId = peer.createUser(email, QString::fromLatin1(kTaskPassword));
        auto made = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options());
        runAsync(made->auth().signInWithPassword(email, QString::fromLatin1(kTaskPassword)));
        return made;
    }

    std::unique_ptr<backend::BackendClient> signedOutClient()
    {
        return std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options());
    }

    // The requests to `path`, in order.
    QList<testpeer::PeerRequest> requestsTo(const QString &path) const
    {
        QList<testpeer::PeerRequest> found;
        for (const testpeer::PeerRequest &request : peer.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    TempHome home;
    testpeer::BackendPeer peer;
    // Built on the peer, so it must be declared after it; the client below is in turn destroyed
    // before both.
    testpeer::TaskBackend tasks{peer};
    std::unique_ptr<backend::BackendClient> client;
    QString annId;
};

// A dated task of `owner`.
inline TaskEntity datedTask(const QString &id, const QString &owner, const QDateTime &start)
{
    TaskEntity task;
    task.id = id;
    task.ownerId = owner;
    task.title = QStringLiteral("Task ") + id;
    task.startAt = start;
    task.endAt = start.addSecs(3600);
    // For a task that does not repeat, the recurrence ends with the task itself.
    task.recurrenceEndAt = task.endAt;
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    return task;
}

} // namespace quorin::test
