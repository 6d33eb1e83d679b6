#pragma once

// The SQLite connection behind the database server. Only the server's worker thread
// touches it; nothing outside app/db includes this header (tests may).

#include "app/db/sql_value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace quorin::db {

class Connection;

// A prepared statement; reset and unbound when handed out again by the connection's
// statement cache.
class Statement {
public:
    Statement(Connection &connection, sqlite3_stmt *handle) : m_connection(connection), m_handle(handle) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const SqlValue &value); // index counts from 1
    void bindAll(const QList<SqlValue> &values);
    void bindText(int index, const QString &text);
    void bindBlob(int index, const char *data, qsizetype size);
    // Without a copy: `data` must stay valid until the statement is reset.
    void bindBlobUntilStep(int index, const char *data, qsizetype size);
    // Steps once: true when a row is ready, false when the statement is done.
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    SqlValue column(int index) const;
    QByteArray columnBytes(int index) const; // TEXT or BLOB as raw bytes
    bool columnIsNull(int index) const;

private:
    Connection &m_connection;
    sqlite3_stmt *m_handle;
};

class Connection {
public:
    // Opens (creating when missing) the file at `path`. Throws DatabaseError.
    explicit Connection(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_handle; }

    // Runs SQL text without parameters (may hold several statements).
    void exec(const QString &sql);
    // Runs one statement with bound parameters; returns the number of changed rows.
    qint64 run(const QString &sql, const QList<SqlValue> &parameters = {});
    QList<SqlRow> query(const QString &sql, const QList<SqlValue> &parameters = {});
    // Rows changed by the last statement that ran.
    qint64 changes() const;

    // A cached prepared statement for `sql`, reset and with its bindings cleared.
    Statement &cached(const QString &sql);

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows on error.
    void transaction(const std::function<void()> &body);

    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);
    int userVersion();
    void setUserVersion(int version);

    // Throws DatabaseError for a failing result code, with `what` and SQLite's message.
    [[noreturn]] void fail(const QString &what, int code) const;

private:
    QString m_path;
    sqlite3 *m_handle = nullptr;
    QHash<QString, std::shared_ptr<Statement>> m_statements;
};

} // namespace quorin::db
