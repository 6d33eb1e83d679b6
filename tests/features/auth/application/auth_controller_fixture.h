/*
 * Sets up the surroundings in which the auth controller runs under test. An environment opens the
 * process-wide database once; the fixture then builds a peer, a client aimed at it and, on
 * request, a container in which that client replaces the usual one. Tests call makeContainer()
 * before controller() or user(), because the container pointer starts out null. Two coroutines
 * fill and count local rows, so a test can see whether the tables were emptied.
 */
#pragma once

// A backend peer with the tables the auth flows use, a client of it, the process's
// database in a private folder, and a container whose auth controller talks to that
// client.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/flags/app_flags.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorin::test {

// The process's database opens once, in a folder that lives as long as the binary.
class AuthDatabaseEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The private folder has to be in place before touch() makes the first database call.
        m_home = std::make_unique<TempHome>();
        runAsync(touch());
    }
    void TearDown() override { runAsync(db::appDatabase().flushCacheEntries()); }

    // SELECT 1 needs no table, so it opens the database without depending on the schema's
    // contents.
    static QCoro::Task<> touch()
    {
        auto selecting = db::appDatabase().select(QStringLiteral("SELECT 1"));
        co_await selecting;
    }

private:
    std::unique_ptr<TempHome> m_home;
};

// Adds up COUNT(*) over the tables in the schema. A result without a row, or with an n that is no
// integer, adds nothing to the sum.
inline QCoro::Task<qint64> countLocalRows()
{
    qint64 total = 0;
    for (const db::TableDefinition *table : db::allTables()) {
        // Table names come from our own schema, not from outside input.
        const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM ") + table->name;
        auto selecting = db::appDatabase().select(sql);
        const QList<db::SqlRow> rows = co_await selecting;
        const db::SqlValue *count = rows.isEmpty() ? nullptr : rows.first().find(QStringLiteral("n"));
        if (count && std::holds_alternative<qint64>(*count))
            total += std::get<qint64>(*count);
    }
    co_return total;
}

inline QCoro::Task<> storeCacheRows()
{
    auto writing = db::appDatabase().writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("[1,2,3]")},
                                                        {QStringLiteral("mail"), QStringLiteral("{}")}});
    co_await writing;
    // The flush is awaited after the write, so the rows can be counted as soon as this returns.
    auto flushing = db::appDatabase().flushCacheEntries();
    co_await flushing;
}

class AuthFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The flag belongs to the process, so a value left by an earlier test is cleared.
        signedInNotifier().setValue(false);
        // A failed ASSERT leaves SetUp() with client still null, which is why TearDown() tests it.
        ASSERT_TRUE(peer.start());
        peer.addTable({QStringLiteral("users"),
                       {QStringLiteral("id"), QStringLiteral("email"), QStringLiteral("name"), QStringLiteral("badge")},
                       QStringLiteral("id"),
                       QStringLiteral("id")});
        peer.addOAuthEmailDefaults();
        peer.addFunction(QStringLiteral("delete_user"), [this](const std::optional<QString> &caller, const QJsonValue &body) {
            deleteCalls.append({caller.value_or(QString()), body.toObject().value(QStringLiteral("from_id")).toString()});
            return QJsonValue(QJsonObject{{QStringLiteral("deleted"), true}});
        });
        client = makeClient();
    }

    void TearDown() override
    {
        // The container holds a plain pointer to the client, so it goes first.
        container.reset();
        if (client)
            client->dispose();
        signedInNotifier().setValue(false);
    }

    // Clients made here share one session store, so a second one finds what the first left there,
    // as after a restart.
    std::unique_ptr<backend::BackendClient> makeClient()
    {
        backend::BackendClientOptions o;
        o.sessionStore = store;
        o.requestTimeoutMs = 2'000;
        return std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), o);
    }

    // The new container replaces the previous one, so references and subscriptions to that one
    // must not be used afterwards.
    state::ProviderContainer &makeContainer(std::vector<state::Override> more = {})
    {
        more.push_back(authBackendClientProvider.overrideWithValue(client.get()));
        container = std::make_unique<state::ProviderContainer>(std::move(more));
        return *container;
    }

    std::shared_ptr<AuthController> controller() { return container->notifier(authControllerProvider); }
    UserEntity user() { return container->read(authControllerProvider); }

    TempHome home;
    testpeer::BackendPeer peer;
    std::shared_ptr<backend::MemorySessionStore> store = std::make_shared<backend::MemorySessionStore>();
    std::unique_ptr<backend::BackendClient> client;
    std::unique_ptr<state::ProviderContainer> container;
    QList<std::pair<QString, QString>> deleteCalls; // caller, from_id
};

inline constexpr char kAuthPassword[] = "tr0ub4dor&3";

} // namespace quorin::test
