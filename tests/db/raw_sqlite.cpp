/*
 * Wraps one sqlite3 connection for tests and turns failures to open, prepare or write into
 * std::runtime_error. exec and insert change the file, while column and blob read from it;
 * userVersion and schema are built on column. gzipCompress stands apart from the connection and
 * produces compressed cache values for the fixtures.
 */
#include "tests/db/raw_sqlite.h"

#include <QRegularExpression>
#include <QVariant>

#include <sqlite3.h>
#include <zlib.h>

#include <stdexcept>

namespace quorin::test {

RawSqlite::RawSqlite(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open test database");
}

RawSqlite::~RawSqlite()
{
    // SQLite refuses to close a connection that still has unfinalized statements, so the methods
    // here finalize what they prepare.
    sqlite3_close(m_db);
}

void RawSqlite::exec(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message, so it is copied before being freed; the pointer can be
        // null, hence the "?".
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("sql failed: " + message + " in " + sql.toStdString());
    }
}

void RawSqlite::insert(const QString &sql, const QList<QVariant> &values)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
    for (int i = 0; i < values.size(); ++i) {
        // The variant's type decides the storage class: a QByteArray becomes a BLOB and anything
        // else, numbers included, is bound as text.
        if (values[i].typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = values[i].toByteArray();
            // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which is
            // needed because the local buffer is gone before the statement runs.
            sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray text = values[i].toString().toUtf8();
            sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    // A statement that returns a row gives SQLITE_ROW and so counts as a failure here.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(m_db));
}

QStringList RawSqlite::column(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
    QStringList values;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            values.append(QStringLiteral("NULL"));
        else
            values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)),
                                            sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    return values;
}

// Reads the first column of the first row. No row, NULL and a zero-length value all give an empty
// array, and a TEXT value comes back as its bytes, so the storage class has to be checked
// separately with typeof.
QByteArray RawSqlite::blob(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(m_db));
    QByteArray bytes;
    if (sqlite3_step(statement) == SQLITE_ROW)
        bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)), sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    return bytes;
}

int RawSqlite::userVersion()
{
    return column(QStringLiteral("PRAGMA user_version")).value(0).toInt();
}

std::map<QString, std::set<QString>> RawSqlite::schema()
{
    std::map<QString, std::set<QString>> tables;
    for (const QString &table : column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
        auto &lines = tables[table];
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", -1, &statement, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The "key" column of drift_model, for example, becomes "key TEXT NOT NULL pk".
            QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))) + u' ' +
                           QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))) +
                           (sqlite3_column_int(statement, 2) ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL"));
            // pk is the column's 1-based position in the primary key, or 0 when it is not part of
            // it.
            if (sqlite3_column_int(statement, 3))
                line += QStringLiteral(" pk");
            lines.insert(line);
        }
        sqlite3_finalize(statement);
        const QString sql = column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table)).value(0);
        // Matches up to the first closing parenthesis and needs a second right after it, as in
        // CHECK ("is_asap" IN (0, 1)). A check without a nested list at its end would not be
        // captured.
        static const QRegularExpression check(QStringLiteral(R"(CHECK \([^)]*\)\))"));
        for (auto it = check.globalMatch(sql); it.hasNext();)
            lines.insert(it.next().captured(0));
    }
    return tables;
}

QByteArray gzipCompress(const QByteArray &plain)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream settings, so it is computed after initialisation. The buffer
    // must hold the entire result because deflate is called just once with Z_FINISH.
    QByteArray out(int(deflateBound(&stream, uLong(plain.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer from its upper bound to the bytes actually written.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace quorin::test
