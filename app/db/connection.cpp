/*
 * Wraps SQLite's C API so that failing result codes become DatabaseError and handles are released
 * by destructors. SQL text with parameters goes through the connection's cache of prepared
 * statements: fetch, bind, step until no row is left, then reset, so that the next user finds the
 * statement idle. Text without parameters can skip the cache and run directly. Statements are
 * shared per SQL text, so two uses of the same text must not overlap, and they must all be gone
 * before the connection closes.
 */
#include "app/db/connection.h"

#include "app/db/database_error.h"

#include <sqlite3.h>

namespace quorin::db {

const SqlValue *SqlRow::find(const QString &name, const QString &prefix) const
{
    // With prefix "a" and name "id" the column looked up is "a.id". When two columns share a name,
    // the first one wins.
    const qsizetype index = prefix.isEmpty() ? m_columns.indexOf(name)
                                             : m_columns.indexOf(QString(prefix + u'.' + name));
    // nullptr means there is no such column; a column holding NULL gives a pointer to a
    // std::monostate value. The pointer refers to the row's own storage, so it must not outlive
    // the row.
    return index < 0 || index >= m_values.size() ? nullptr : &m_values[index];
}

Statement::~Statement()
{
    sqlite3_finalize(m_handle);
}

void Statement::bind(int index, const SqlValue &value)
{
    // Only the null, integer and real branches leave their result in rc; text and bytes report
    // their own failures and return early.
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(m_handle, index);
    } else if (const auto *integer = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_handle, index, *integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_handle, index, *real);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        bindText(index, *text);
        return;
    } else {
        const auto &bytes = std::get<QByteArray>(value);
        bindBlob(index, bytes.constData(), bytes.size());
        return;
    }
    if (rc != SQLITE_OK)
        m_connection.fail(QStringLiteral("binding a parameter"), rc);
}

void Statement::bindAll(const QList<SqlValue> &values)
{
    // SQLite treats an unbound parameter as NULL, so without this check a list that is too short
    // would quietly store or compare NULLs.
    const int expected = sqlite3_bind_parameter_count(m_handle);
    if (expected != values.size()) {
        throw DatabaseError(QStringLiteral("The statement takes %1 parameters but %2 were given: %3")
                                .arg(expected)
                                .arg(values.size())
                                .arg(QString::fromUtf8(sqlite3_sql(m_handle))));
    }
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

void Statement::bindText(int index, const QString &text)
{
    // The UTF-8 copy dies when this method returns, hence SQLITE_TRANSIENT, which makes SQLite
    // take its own copy. The explicit size keeps embedded NUL characters.
    const QByteArray utf8 = text.toUtf8();
    const int rc = sqlite3_bind_text64(m_handle, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        m_connection.fail(QStringLiteral("binding a text"), rc);
}

void Statement::bindBlob(int index, const char *data, qsizetype size)
{
    // A zero-length blob must still be a BLOB, not NULL: SQLite binds NULL for a null pointer.
    static const char kEmpty = 0;
    const int rc = sqlite3_bind_blob64(m_handle, index, size == 0 ? &kEmpty : data, sqlite3_uint64(size),
                                       SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        m_connection.fail(QStringLiteral("binding bytes"), rc);
}

void Statement::bindBlobUntilStep(int index, const char *data, qsizetype size)
{
    static const char kEmpty = 0;
    // SQLITE_STATIC makes SQLite keep the bare pointer, which saves copying each chunk. The caller
    // may refill or free the buffer only after reset(), as writeChunks does between chunks.
    const int rc = sqlite3_bind_blob64(m_handle, index, size == 0 ? &kEmpty : data, sqlite3_uint64(size),
                                       SQLITE_STATIC);
    if (rc != SQLITE_OK)
        m_connection.fail(QStringLiteral("binding bytes"), rc);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString sql = QString::fromUtf8(sqlite3_sql(m_handle));
    // Ends the failed run before the exception leaves, so the statement is no longer active when
    // transaction() rolls back. SQLite's error message survives the reset for fail() to read.
    sqlite3_reset(m_handle);
    m_connection.fail(QStringLiteral("running \"%1\"").arg(sql.left(200)), rc);
}

void Statement::reset()
{
    // The result is ignored because sqlite3_reset repeats the error of the last step, which step()
    // has already thrown. Resetting alone would keep the bindings, including pointers from
    // bindBlobUntilStep.
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_handle);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_handle, index));
}

bool Statement::columnIsNull(int index) const
{
    return sqlite3_column_type(m_handle, index) == SQLITE_NULL;
}

QByteArray Statement::columnBytes(int index) const
{
    // The pointer is null both for NULL and for a zero-length blob; both come back as an empty
    // array, so callers who must tell them apart need columnIsNull(). The bytes are copied because
    // SQLite's pointer dies at the next step or reset.
    const void *data = sqlite3_column_blob(m_handle, index);
    const int size = sqlite3_column_bytes(m_handle, index);
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
}

SqlValue Statement::column(int index) const
{
    switch (sqlite3_column_type(m_handle, index)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_handle, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_handle, index);
    case SQLITE_TEXT: {
        // Text is fetched before its size, so that the byte count belongs to the UTF-8 form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_handle, index));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_handle, index));
    }
    case SQLITE_BLOB:
        return columnBytes(index);
    default:
        return std::monostate{};
    }
}

Connection::Connection(const QString &path) : m_path(path)
{
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message. It has to be closed
        // here, since the destructor does not run when a constructor throws.
        const QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                         : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_handle);
        m_handle = nullptr;
        throw DatabaseError(QStringLiteral("The database file %1 cannot be opened: %2").arg(path, message), rc);
    }
    // From here on error codes are the extended ones: a unique violation is 2067, not 19. Code
    // that wants the primary code must mask it, as in 2067 & 0xFF = 19.
    sqlite3_extended_result_codes(m_handle, 1);
}

Connection::~Connection()
{
    // sqlite3_close refuses to close while prepared statements exist, and members are destroyed
    // only after this body, so the cache is emptied first.
    m_statements.clear();
    sqlite3_close(m_handle);
}

void Connection::fail(const QString &what, int code) const
{
    // The message describes the latest failed call on the handle, so fail() must come before other
    // SQLite calls that could replace it.
    const QString message = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle))
                                     : QString::fromUtf8(sqlite3_errstr(code));
    throw DatabaseError(QStringLiteral("Database error while %1 in %2: %3 (code %4)")
                            .arg(what, m_path, message)
                            .arg(code),
                        code);
}

void Connection::exec(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_handle, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("running \"%1\"").arg(sql.left(200)), rc);
}

Statement &Connection::cached(const QString &sql)
{
    // Asking again for the same text resets the one shared statement, which would restart a loop
    // still stepping through it.
    auto found = m_statements.constFind(sql);
    if (found != m_statements.constEnd()) {
        (*found)->reset();
        return **found;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *handle = nullptr;
    // Only the first statement in the text is compiled; several statements belong in exec().
    const int rc = sqlite3_prepare_v3(m_handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &handle, nullptr);
    if (rc != SQLITE_OK)
        fail(QStringLiteral("preparing \"%1\"").arg(sql.left(200)), rc);
    // Text holding only blanks or comments prepares successfully but yields no handle.
    if (!handle)
        throw DatabaseError(QStringLiteral("The statement is empty: \"%1\"").arg(sql));
    auto statement = std::make_shared<Statement>(*this, handle);
    m_statements.insert(sql, statement);
    return *statement;
}

qint64 Connection::run(const QString &sql, const QList<SqlValue> &parameters)
{
    Statement &statement = cached(sql);
    statement.bindAll(parameters);
    while (statement.step()) {
    }
    statement.reset();
    return changes();
}

qint64 Connection::changes() const
{
    // Counts only INSERT, UPDATE and DELETE; other statements leave the previous count standing.
    // An UPDATE that matches no row gives 0, which is how writeChunks knows to insert.
    return sqlite3_changes64(m_handle);
}

QList<SqlRow> Connection::query(const QString &sql, const QList<SqlValue> &parameters)
{
    Statement &statement = cached(sql);
    statement.bindAll(parameters);
    QStringList columns;
    const int count = statement.columnCount();
    for (int i = 0; i < count; ++i)
        columns.append(statement.columnName(i));
    QList<SqlRow> rows;
    // Rows are copied out in full and the statement is reset before returning, so the caller may
    // run the same SQL again while walking the result.
    while (statement.step()) {
        QList<SqlValue> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(statement.column(i));
        rows.append(SqlRow(columns, std::move(values)));
    }
    statement.reset();
    return rows;
}

void Connection::transaction(const std::function<void()> &body)
{
    // IMMEDIATE takes the write lock now, so a competing writer is met before the body does any
    // work. It stands outside the try because a failed BEGIN leaves nothing to roll back. SQLite
    // refuses a nested BEGIN, so the body must not call transaction() itself.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT may already have ended the transaction; ROLLBACK then has nothing to do.
        if (!sqlite3_get_autocommit(m_handle))
            sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
        // ROLLBACK bypasses exec() so that a failure there cannot replace the error rethrown here.
        throw;
    }
}

bool Connection::tableExists(const QString &table)
{
    return !query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isEmpty();
}

QStringList Connection::columnNames(const QString &table)
{
    QStringList names;
    const auto rows = query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    for (const SqlRow &row : rows)
        names.append(std::get<QString>(row.values().at(0)));
    return names;
}

int Connection::userVersion()
{
    const auto rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : int(std::get<qint64>(rows.first().values().at(0)));
}

void Connection::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the version is our own integer, never outside text.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace quorin::db
