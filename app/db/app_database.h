#pragma once

// The local SQLite database of the application.
//
// One background server per database file and process owns the SQLite connection on a
// worker thread (see database_server.h). Every method here returns a QCoro::Task that
// UI-thread code awaits; none of them blocks the calling thread on the file. Statements
// run one at a time in the order they were started; a batch runs in one transaction.
//
// The file opens on the first statement: a new file gets the nine tables of tables.h,
// an older one is migrated (migration.h), both in one transaction with user_version 22.
// When the open fails (a corrupt file, a folder that cannot be written) that statement
// fails with a DatabaseError and the next statement tries the open again; the file is
// never deleted or overwritten. The folder is private (0700), the file and its -wal and
// -shm companions too (0600).
//
// Every value reaches SQLite as a bound parameter. SQL passed to select/execute/batch
// must be constant text with "?" placeholders; never build it from values.
//
// g++ 12: start a call into a named Task first (`auto t = db.select(sql); co_await t;`):
// temporaries inside a co_await expression, such as a QString argument, die twice.
//
// Use, inside a coroutine on the UI thread:
//   db::AppDatabase &database = db::appDatabase();
//   auto reading = database.readCacheEntries({QStringLiteral("tasks")});
//   const QList<db::CacheEntry> cached = co_await reading;          // absent key: no entry
//   auto saving = db::upsertRows(database, db::inboxSuggestionModel, {suggestion.toCompanion()});
//   co_await saving;
//   const QString sql = QStringLiteral("SELECT * FROM message_member_model WHERE team_id = ?");
//   auto query = database.select(sql, {teamId});
//   const QList<db::SqlRow> rows = co_await query;
//   for (const db::SqlRow &row : rows)
//       members.append(db::MessageMemberModel::fromRow(row));

#include "app/db/database_error.h"
#include "app/db/migration.h"
#include "app/db/sql_value.h"
#include "app/db/tables.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin::db {

class CacheWriter;
class DatabaseServer;

// One entry of the key-value cache: a key and its text.
struct CacheEntry {
    QString key;
    QString value;

    bool operator==(const CacheEntry &) const = default;
    QString toString() const; // CacheEntry(key: ..., value: ...)
};

// Tells listeners which tables a finished statement changed (upsertRows, clearAllTables,
// cache flushes, and batches that name their tables). Lives on the thread that created
// the AppDatabase.
class DatabaseEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void tablesChanged(const QStringList &tables);
};

class AppDatabase {
public:
    // A database object over the file at `filePath`; objects over the same path share one
    // server and connection. Nothing touches the file until the first statement.
    explicit AppDatabase(const QString &filePath);
    // Writes the cache entries still pending (waiting for the write to finish), then lets
    // go of the server; the server closes the connection after its last job.
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    QString filePath() const;
    // The schema version this build writes: 22.
    int schemaVersion() const { return kSchemaVersion; }

    DatabaseEvents *events() const;

    // ---- statements ----------------------------------------------------------------
    // Rows of a query, in SQLite's order.
    QCoro::Task<QList<SqlRow>> select(QString sql, QList<SqlValue> parameters = {});
    // Runs one statement; returns the number of rows it changed.
    QCoro::Task<qint64> execute(QString sql, QList<SqlValue> parameters = {});
    // Runs the statements in order in one transaction: all of them or none. When it
    // commits, `changedTables` (if any) are announced on events().
    QCoro::Task<> batch(QList<SqlStatement> statements, QStringList changedTables = {});

    // Deletes every row of the nine tables in one transaction (sign-out, account
    // deletion). Cache entries still pending are discarded first, so nothing written
    // before the clearing lands after it.
    QCoro::Task<> clearAllTables();

    // ---- key-value cache (table drift_model) ---------------------------------------
    // Values are stored as UTF-8 in chunks of at most 10,000 bytes under key + "___" + n;
    // only "pref" is stored whole. A value's chunks, and the removal of its old surplus
    // chunks, are written in one transaction: a reader sees the old or the new text.

    // Accepts the entries (a key given again moves to the end; its newest text wins).
    // Writes are coalesced: the entries are written within about a second after the
    // last request (the quiet timer), also when no further request comes, and at exit.
    // A request that opens the write gate (an earlier request started the quiet second
    // and no flush has started since) writes everything pending and completes when it is
    // written, with the flush's error if it fails; otherwise it completes at once. A
    // failed flush keeps its entries pending for the next one.
    QCoro::Task<> writeCacheEntries(QList<CacheEntry> entries);
    // The entries of the requested keys that hold a non-empty text ("pref" also when
    // empty), in the order of `keys`: the newest text written, so a pending entry stands
    // in for what the file holds. Fails as a whole on a database error or a stored value
    // that is not valid UTF-8.
    QCoro::Task<QList<CacheEntry>> readCacheEntries(QStringList keys);
    // Writes every pending entry now; completes when written.
    QCoro::Task<> flushCacheEntries();
    // The same, waiting on the calling thread: only for the exit path.
    void flushCacheEntriesBlocking();
    qsizetype pendingCacheEntryCount() const;

    // ---- used by the table operations below ----------------------------------------
    QCoro::Task<> upsertColumns(const TableDefinition &table, QList<QList<std::pair<QString, SqlValue>>> rows);

private:
    std::shared_ptr<DatabaseServer> m_server;
    std::shared_ptr<CacheWriter> m_writer;
    std::unique_ptr<DatabaseEvents> m_events;
};

// The process's database: the file "quorin.sqlite" (or "quorin_debug.sqlite", see
// setUseDebugDatabase) in the application-support folder, created on first access and
// never closed. Pending cache entries are written when the application quits. Use it
// from the UI thread.
AppDatabase &appDatabase();
// Whether appDatabase() was made in this process already.
bool appDatabaseIsOpen();

// ---- table operations --------------------------------------------------------------
// `table` is one of the descriptors of tables.h (inboxSuggestionModel, messageTeamModel, ...).

// Inserts each companion's present columns; on a conflict of the primary key, updates
// the existing row with the same columns. One transaction; a companion that lacks a
// NOT NULL column fails the call before any SQL runs.
template<typename T>
QCoro::Task<> upsertRows(AppDatabase &database, const T &table, QList<typename T::Companion> rows);

// The rows whose primary key is among `ids` (one IN list), in SQLite's order.
template<typename T>
QCoro::Task<QList<typename T::Data>> selectRowsByIds(AppDatabase &database, const T &table, QStringList ids);

// Every row of the table.
template<typename T>
QCoro::Task<QList<typename T::Data>> selectAllRows(AppDatabase &database, const T &table);

// The row whose primary key equals `id`, or none.
template<typename T>
QCoro::Task<std::optional<typename T::Data>> selectRowById(AppDatabase &database, const T &table, QString id);

namespace detail {
QString selectAllSql(const TableDefinition &table);
QString selectByIdsSql(const TableDefinition &table, qsizetype count);
} // namespace detail

template<typename T>
QCoro::Task<> upsertRows(AppDatabase &database, const T &, QList<typename T::Companion> rows)
{
    QList<QList<std::pair<QString, SqlValue>>> columns;
    columns.reserve(rows.size());
    for (const auto &row : rows) {
        T::requireInsertable(row);
        columns.append(T::toColumns(row));
    }
    auto writing = database.upsertColumns(T::definition(), std::move(columns));
    co_await writing;
}

template<typename T>
QCoro::Task<QList<typename T::Data>> selectRowsByIds(AppDatabase &database, const T &, QStringList ids)
{
    QList<typename T::Data> result;
    if (ids.isEmpty())
        co_return result;
    QString sql = detail::selectByIdsSql(T::definition(), ids.size());
    QList<SqlValue> parameters(ids.cbegin(), ids.cend());
    auto query = database.select(std::move(sql), std::move(parameters));
    const QList<SqlRow> rows = co_await query;
    for (const SqlRow &row : rows)
        result.append(T::fromRow(row));
    co_return result;
}

template<typename T>
QCoro::Task<QList<typename T::Data>> selectAllRows(AppDatabase &database, const T &)
{
    QString sql = detail::selectAllSql(T::definition());
    auto query = database.select(std::move(sql));
    const QList<SqlRow> rows = co_await query;
    QList<typename T::Data> result;
    for (const SqlRow &row : rows)
        result.append(T::fromRow(row));
    co_return result;
}

template<typename T>
QCoro::Task<std::optional<typename T::Data>> selectRowById(AppDatabase &database, const T &, QString id)
{
    QString sql = detail::selectByIdsSql(T::definition(), 1);
    QList<SqlValue> parameters{SqlValue(std::move(id))};
    auto query = database.select(std::move(sql), std::move(parameters));
    const QList<SqlRow> rows = co_await query;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return T::fromRow(rows.first());
}

} // namespace quorin::db
