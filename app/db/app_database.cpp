/*
 * Turns calls on the owning thread into jobs for the shared database server and awaits their
 * replies; the connection is used only inside those jobs. Cache writes first gather in a
 * CacheWriter, one entry per key, and leave as one job when a request opens the gate, the quiet
 * second ends or a flush is asked for. Cache reads lay the texts still waiting over what the file
 * returned. Change events go out after the reply has arrived, and the coroutines hold what they
 * need then themselves, because the AppDatabase may be gone by that time.
 */
#include "app/db/app_database.h"

#include "app/db/cache_store.h"
#include "app/db/connection.h"
#include "app/db/database_server.h"
#include "app/core/start_task.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quorin::db {

QString CacheEntry::toString() const
{
    return QStringLiteral("CacheEntry(key: ") + key + QStringLiteral(", value: ") + value + u')';
}

// The cache's write side of one AppDatabase: entries waiting to be written, the quiet
// timer and the write gate. Touched only on the thread that owns the AppDatabase; a
// flush in flight holds it alive after the AppDatabase is gone.
class CacheWriter {
public:
    CacheWriter(std::shared_ptr<DatabaseServer> server, DatabaseEvents *events)
        : m_server(std::move(server)), m_events(events)
    {
        m_quietTimer.setSingleShot(true);
        m_quietTimer.setInterval(std::chrono::seconds(1));
    }

    void start(const std::shared_ptr<CacheWriter> &self)
    {
        // The timer is a member of the writer, so a shared pointer captured here would keep the
        // writer alive through its own timer; the weak one avoids that cycle.
        QObject::connect(&m_quietTimer, &QTimer::timeout, &m_quietTimer, [weak = std::weak_ptr(self)] {
            if (auto writer = weak.lock())
                writer->quietSecondPassed(writer);
        });
    }

    // Takes the entries in; true when this request opens the write gate.
    bool accept(const QList<CacheEntry> &entries)
    {
        for (const CacheEntry &entry : entries) {
            removePending(entry.key);
            // The version outlives the pending entry: when a flush has taken the entry and fails,
            // finish() compares versions to see whether a newer text has come in.
            m_latest.insert(entry.key, ++m_counter);
            m_pending.append({entry, m_counter});
        }
        // Must be read before the timer restarts below. On a fresh writer, a request at 0 s finds
        // the timer idle and only waits; one at 0.4 s finds it running and opens the gate; one at
        // 0.6 s comes after that flush and waits, until the timer fires at 1.6 s and writes it.
        const bool opensGate = !m_recentFlush && m_quietTimer.isActive();
        m_quietTimer.start();
        return opensGate;
    }

    qsizetype pendingCount() const { return m_pending.size(); }

    // The texts still waiting to be written for any of `keys`.
    QHash<QString, QString> pendingTexts(const QStringList &keys) const
    {
        QHash<QString, QString> texts;
        for (const Pending &pending : m_pending) {
            if (keys.contains(pending.entry.key))
                texts.insert(pending.entry.key, pending.entry.value);
        }
        return texts;
    }

    void discardPending()
    {
        m_pending.clear();
        // A flush taken before the clearing may still fail afterwards; the changed generation
        // stops finish() from putting its old entries back.
        ++m_generation;
    }

    void stopTimer() { m_quietTimer.stop(); }

    // Static, with the writer passed by value, so that the coroutine frame itself keeps the writer
    // alive across the wait.
    static QCoro::Task<> flush(std::shared_ptr<CacheWriter> writer)
    {
        writer->m_recentFlush = true;
        if (writer->m_pending.isEmpty())
            co_return;
        // Emptied before the wait: requests that arrive during the write gather in a new list, and
        // a second flush cannot take the same entries again.
        const QList<Pending> taken = std::exchange(writer->m_pending, {});
        const quint64 generation = writer->m_generation;
        QList<CacheEntry> entries;
        entries.reserve(taken.size());
        for (const Pending &pending : taken)
            entries.append(pending.entry);
        DatabaseReply<FlushOutcome> storing = writer->m_server->post<FlushOutcome>(
            [entries = std::move(entries)](Connection &connection) { return storeCacheEntries(connection, entries); });
        FlushOutcome outcome;
        // The exception is kept rather than let through, so that finish() can return the unwritten
        // entries before the caller sees the error.
        try {
            outcome = co_await storing;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        writer->finish(taken, generation, outcome);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    }

    void flushBlocking()
    {
        m_recentFlush = true;
        if (m_pending.isEmpty())
            return;
        const QList<Pending> taken = std::exchange(m_pending, {});
        QList<CacheEntry> entries;
        for (const Pending &pending : taken)
            entries.append(pending.entry);
        DatabaseReply<FlushOutcome> storing = m_server->post<FlushOutcome>(
            [entries = std::move(entries)](Connection &connection) { return storeCacheEntries(connection, entries); });
        FlushOutcome outcome;
        try {
            outcome = storing.result();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        finish(taken, m_generation, outcome);
        // Logged, not rethrown: the destructor calls this, and an exception leaving a destructor
        // ends the program.
        if (outcome.error)
            qWarning().noquote() << "Cache entries could not be written:" << describeException(outcome.error);
    }

private:
    struct Pending {
        CacheEntry entry;
        quint64 version;
    };

    void removePending(const QString &key)
    {
        m_pending.removeIf([&](const Pending &pending) { return pending.entry.key == key; });
    }

    // Entries a failed flush did not write wait for the next flush, unless a newer text
    // of their key came in meanwhile or the tables were cleared.
    void finish(const QList<Pending> &taken, quint64 generation, const FlushOutcome &outcome)
    {
        // Comes before the error test because a flush that failed part-way may still have changed
        // the table.
        if (outcome.written > 0 && m_events)
            Q_EMIT m_events->tablesChanged({DriftModel::definition().name});
        if (!outcome.error || generation != m_generation)
            return;
        QList<Pending> back;
        // `written` counts from the front: with 5 taken and 2 written, entries 2, 3 and 4 are
        // looked at.
        for (qsizetype i = outcome.written; i < taken.size(); ++i) {
            const Pending &pending = taken[i];
            // If a key was taken as version 7 and accepted again as version 9, the old text is
            // dropped here and only the newer one stays pending.
            if (m_latest.value(pending.entry.key) == pending.version)
                back.append(pending);
        }
        // Returned entries go in front, ahead of those accepted during the flush, which keeps the
        // order of acceptance.
        m_pending = back + m_pending;
    }

    void quietSecondPassed(const std::shared_ptr<CacheWriter> &self)
    {
        // Cleared even when nothing is waiting; otherwise the early return would leave the gate
        // shut.
        m_recentFlush = false;
        if (m_pending.isEmpty())
            return;
        // Written now rather than left until some later request opens the gate.
        startTask(flushQuietly(self), "writing the pending cache entries");
    }

    static QCoro::Task<> flushQuietly(std::shared_ptr<CacheWriter> writer)
    {
        // The timer has no caller to pass an error to, so it ends here in the log.
        try {
            auto flushing = flush(writer);
            co_await flushing;
        } catch (...) {
            qWarning().noquote() << "Cache entries could not be written; they stay pending:"
                                 << describeException(std::current_exception());
        }
    }

    std::shared_ptr<DatabaseServer> m_server;
    // Becomes null when the AppDatabase and its events object go while a flush is still running.
    QPointer<DatabaseEvents> m_events;
    QList<Pending> m_pending;
    QHash<QString, quint64> m_latest;
    quint64 m_counter = 0;
    quint64 m_generation = 0;
    bool m_recentFlush = false;
    QTimer m_quietTimer;
};

AppDatabase::AppDatabase(const QString &filePath)
    : m_server(DatabaseServer::forPath(filePath)), m_events(std::make_unique<DatabaseEvents>())
{
    // Made in the body because m_writer is declared before m_events: in the initializer list it
    // would be built before the events object exists.
    m_writer = std::make_shared<CacheWriter>(m_server, m_events.get());
    m_writer->start(m_writer);
}

AppDatabase::~AppDatabase()
{
    m_writer->flushBlocking();
    // A flush in flight can keep the writer, and with it the timer, alive beyond this object.
    m_writer->stopTimer();
}

QString AppDatabase::filePath() const
{
    return m_server->path();
}

DatabaseEvents *AppDatabase::events() const
{
    return m_events.get();
}

QCoro::Task<QList<SqlRow>> AppDatabase::select(QString sql, QList<SqlValue> parameters)
{
    DatabaseReply<QList<SqlRow>> query = m_server->post<QList<SqlRow>>(
        [sql = std::move(sql), parameters = std::move(parameters)](Connection &connection) {
            return connection.query(sql, parameters);
        });
    co_return co_await query;
}

QCoro::Task<qint64> AppDatabase::execute(QString sql, QList<SqlValue> parameters)
{
    // Sends no change event; a write that listeners must hear of goes through batch() with its
    // table names.
    DatabaseReply<qint64> running = m_server->post<qint64>(
        [sql = std::move(sql), parameters = std::move(parameters)](Connection &connection) {
            return connection.run(sql, parameters);
        });
    co_return co_await running;
}

QCoro::Task<> AppDatabase::batch(QList<SqlStatement> statements, QStringList changedTables)
{
    // Taken before the wait, as `this` may be gone after it. If the transaction fails, co_await
    // throws and no event is sent.
    QPointer<DatabaseEvents> events = m_events.get();
    DatabaseReply<void> running =
        m_server->post<void>([statements = std::move(statements)](Connection &connection) {
            connection.transaction([&] {
                for (const SqlStatement &statement : statements)
                    connection.run(statement.sql, statement.parameters);
            });
        });
    co_await running;
    if (events && !changedTables.isEmpty())
        Q_EMIT events->tablesChanged(changedTables);
}

QCoro::Task<> AppDatabase::clearAllTables()
{
    // A flush posted earlier runs ahead of the clearing job, so the rows it writes are deleted
    // too.
    m_writer->discardPending();
    QPointer<DatabaseEvents> events = m_events.get();
    DatabaseReply<void> clearing = m_server->post<void>([](Connection &connection) {
        connection.transaction([&] {
            for (const TableDefinition *table : allTables())
                connection.run(QStringLiteral("DELETE FROM \"%1\"").arg(table->name));
        });
    });
    co_await clearing;
    QStringList names;
    for (const TableDefinition *table : allTables())
        names.append(table->name);
    if (events)
        Q_EMIT events->tablesChanged(names);
}

QCoro::Task<> AppDatabase::writeCacheEntries(QList<CacheEntry> entries)
{
    std::shared_ptr<CacheWriter> writer = m_writer;
    if (!writer->accept(entries))
        co_return;
    auto flushing = CacheWriter::flush(writer);
    co_await flushing;
}

QCoro::Task<QList<CacheEntry>> AppDatabase::readCacheEntries(QStringList keys)
{
    // Taken now: a flush started after this call is queued behind the read, so what it
    // takes out of the pending list is not yet in the file the read sees.
    const QHash<QString, QString> pending = m_writer->pendingTexts(keys);
    DatabaseReply<QList<CacheEntry>> reading = m_server->post<QList<CacheEntry>>(
        [keys](Connection &connection) { return loadCacheEntries(connection, keys); });
    QList<CacheEntry> stored = co_await reading;
    if (pending.isEmpty())
        co_return stored;
    // A pending text stands in for the stored one, as the file will hold it once written:
    // an empty text removes the entry, except for "pref".
    QHash<QString, QString> found;
    for (const CacheEntry &entry : std::as_const(stored))
        found.insert(entry.key, entry.value);
    QList<CacheEntry> entries;
    // With keys a, b, c, a file holding a=1 and c=3, and pending texts a="" and b=2, the result is
    // b=2, c=3.
    for (const QString &key : std::as_const(keys)) {
        if (const auto it = pending.constFind(key); it != pending.cend()) {
            if (!it->isEmpty() || key == kWholeValueKey)
                entries.append({key, *it});
        } else if (const auto at = found.constFind(key); at != found.cend()) {
            entries.append({key, *at});
        }
    }
    co_return entries;
}

QCoro::Task<> AppDatabase::flushCacheEntries()
{
    std::shared_ptr<CacheWriter> writer = m_writer;
    auto flushing = CacheWriter::flush(writer);
    co_await flushing;
}

void AppDatabase::flushCacheEntriesBlocking()
{
    m_writer->flushBlocking();
}

qsizetype AppDatabase::pendingCacheEntryCount() const
{
    return m_writer->pendingCount();
}

QCoro::Task<> AppDatabase::upsertColumns(const TableDefinition &table, QList<QList<std::pair<QString, SqlValue>>> rows)
{
    QPointer<DatabaseEvents> events = m_events.get();
    // Copied because the job runs on another thread and `table` is only a reference.
    const QString name = table.name;
    const QString primaryKey = table.primaryKey;
    DatabaseReply<void> running = m_server->post<void>([rows = std::move(rows), name, primaryKey](Connection &connection) {
        connection.transaction([&] {
            QStringList lastColumns;
            Statement *statement = nullptr;
            for (const auto &row : rows) {
                QStringList columns;
                columns.reserve(row.size());
                for (const auto &column : row)
                    columns.append(column.first);
                // Neighbouring rows with the same columns in the same order share a statement:
                // column lists (id, a), (id, a), (id, b) build the SQL twice.
                if (!statement || columns != lastColumns) {
                    // Identifiers come from the table definition, never from values.
                    QStringList quoted;
                    QStringList placeholders;
                    QStringList updates;
                    for (const QString &column : columns) {
                        quoted.append(u'"' + column + u'"');
                        placeholders.append(QStringLiteral("?"));
                        updates.append(u'"' + column + QStringLiteral("\" = excluded.\"") + column + u'"');
                    }
                    // Columns missing from a row are not named in the SQL, so on a conflict the
                    // existing row keeps its values for them.
                    const QString sql =
                        QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(\"%4\") DO UPDATE SET %5")
                            .arg(name, quoted.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")),
                                 primaryKey, updates.join(QStringLiteral(", ")));
                    statement = &connection.cached(sql);
                    lastColumns = columns;
                } else {
                    // SQLite refuses new bindings on a statement that has been stepped and not
                    // reset.
                    statement->reset();
                }
                // SQLite numbers parameters from 1, the list from 0.
                for (qsizetype i = 0; i < row.size(); ++i)
                    statement->bind(int(i + 1), row[i].second);
                statement->step();
            }
            if (statement)
                statement->reset();
        });
    });
    co_await running;
    if (events)
        Q_EMIT events->tablesChanged({name});
}

namespace detail {

QString selectAllSql(const TableDefinition &table)
{
    return QStringLiteral("SELECT * FROM \"%1\"").arg(table.name);
}

QString selectByIdsSql(const TableDefinition &table, qsizetype count)
{
    QStringList placeholders;
    placeholders.reserve(count);
    // A count of 3 gives "IN (?, ?, ?)"; the caller must bind exactly that many values.
    for (qsizetype i = 0; i < count; ++i)
        placeholders.append(QStringLiteral("?"));
    return QStringLiteral("SELECT * FROM \"%1\" WHERE \"%2\" IN (%3)")
        .arg(table.name, table.primaryKey, placeholders.join(QStringLiteral(", ")));
}

} // namespace detail

} // namespace quorin::db
