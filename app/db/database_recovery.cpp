/*
 * Decides whether a database file is damaged and, if so, renames it out of the way while saving
 * what it can of the "pref" value. The check runs on a worker thread: inspect() opens a
 * short-lived SQLite connection of its own and reports, and setAside() turns a reported damage
 * into renames. This must happen before the process opens its lasting connection, which would
 * otherwise hold the renamed file. The outcome returns to the start-up code, which stores it
 * behind a mutex until one reader takes it.
 */
#include "app/db/database_recovery.h"

#include "app/db/database_error.h"

#include <QFile>
#include <QFuture>
#include <QLoggingCategory>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcRecovery, "quorin.db.recovery", QtInfoMsg)

namespace quorin::db {

namespace {

const QStringList kRecoveryCompanions{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

struct Inspection {
    QString damage; // empty when the file is sound
    std::optional<QString> prefValue;
};

// SQLite gives no handle when it cannot allocate one; the text then comes from the code alone.
// Call it before the statement is finalized or the handle closed, since the message belongs to the
// handle's latest call.
QString errorOf(sqlite3 *handle, int rc)
{
    return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
}

// The damage SQLite reports on the file, and the "pref" value if it still reads.
Inspection inspect(const QString &path)
{
    Inspection found;
    sqlite3 *handle = nullptr;
    const QByteArray file = path.toUtf8();
    // Without the CREATE flag a missing file is an error, not a new empty database. Read-write
    // access lets SQLite roll back a hot journal before the check; NOMUTEX suits a handle that
    // stays on one thread.
    int rc = sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        found.damage = errorOf(handle, rc);
        // A failed open can still leave a handle to release; closing null does nothing.
        sqlite3_close(handle);
        return found;
    }
    sqlite3_stmt *check = nullptr;
    // SQLite reads the file lazily, so one that is no database often opens without error and fails
    // only here. The argument 1 ends the check at the first problem, so a single row is enough.
    rc = sqlite3_prepare_v2(handle, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
        const QString verdict = text ? QString::fromUtf8(text) : QString();
        if (verdict != QLatin1String("ok"))
            found.damage = verdict.isEmpty() ? QStringLiteral("the quick check failed") : verdict;
    } else {
        found.damage = errorOf(handle, rc);
    }
    sqlite3_finalize(check);
    if (!found.damage.isEmpty()) {
        sqlite3_stmt *pref = nullptr;
        // The value is saved only if the table, the row and its page can be read and it is stored
        // as text; otherwise prefValue stays empty and the damage is reported all the same.
        if (sqlite3_prepare_v2(handle, "SELECT value FROM drift_model WHERE key = 'pref'", -1, &pref, nullptr)
                == SQLITE_OK
            && sqlite3_step(pref) == SQLITE_ROW && sqlite3_column_type(pref, 0) == SQLITE_TEXT) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(pref, 0));
            // The byte count is asked for after the text, as it then refers to the UTF-8 form. The
            // string is copied because the pointer dies with the statement.
            found.prefValue = QString::fromUtf8(text, sqlite3_column_bytes(pref, 0));
        }
        sqlite3_finalize(pref);
    }
    sqlite3_close(handle);
    return found;
}

std::optional<DatabaseRecovery> setAside(const QString &path, const QDateTime &now)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const Inspection found = inspect(path);
    if (found.damage.isEmpty())
        return std::nullopt;
    const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    // QFile::rename does not overwrite, so a free name is needed: a second damaged file within the
    // same second gets "-2", the next "-3".
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    // The companions first: a file at the old name never meets a journal that is not its own.
    for (const QString &suffix : kRecoveryCompanions) {
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix))
            throw DatabaseError(QStringLiteral("The damaged database %1 cannot be moved aside").arg(path + suffix));
    }
    // The database goes last, so a companion that cannot be renamed leaves it at its old name.
    if (!QFile::rename(path, aside))
        throw DatabaseError(QStringLiteral("The damaged database %1 cannot be moved aside").arg(path));
    qCWarning(lcRecovery).noquote() << "the database was damaged (" << found.damage << "); it was moved to" << aside
                                    << (found.prefValue ? "and its preference record is carried over" : "");
    return DatabaseRecovery{aside, found.damage, found.prefValue};
}

QMutex startRecoveryMutex;
std::optional<DatabaseRecovery> startRecovery;

} // namespace

QCoro::Task<std::optional<DatabaseRecovery>> setAsideDamagedDatabase(QString path, QDateTime now)
{
    QFuture<std::optional<DatabaseRecovery>> checking = QtConcurrent::run(setAside, path, now);
    co_return co_await checking;
}

std::optional<DatabaseRecovery> takeStartRecovery()
{
    QMutexLocker lock(&startRecoveryMutex);
    // The exchange empties the stored value; moving from an optional alone would leave it engaged,
    // and a second reader would get a hollow record.
    return std::exchange(startRecovery, std::nullopt);
}

void setStartRecovery(DatabaseRecovery recovery)
{
    QMutexLocker lock(&startRecoveryMutex);
    startRecovery = std::move(recovery);
}

} // namespace quorin::db
