/*
 * Settles where the database file lies and brings it there, then owns the one AppDatabase of the
 * process. The start runs in a fixed order: the debug flag fixes the file name, an old file is
 * moved on a worker thread, a damaged one is set aside, and only then is the database opened.
 * Moving and checking work on the bare files, so they come before the first appDatabase() call.
 * From that call on, g_instance is set and the flag no longer changes.
 */
#include "app/db/database_file.h"

#include "app/db/app_database.h"
#include "app/db/database_error.h"
#include "app/db/database_recovery.h"
#include "app/core/desktop_paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quorin::db {

namespace {
bool g_useDebugDb = false;
// Created by the first appDatabase() call and not deleted here; non-null also means that the file
// name is fixed.
AppDatabase *g_instance = nullptr;

const QStringList kCompanionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
const QString kMovingSuffix = QStringLiteral(".moving");

void moveFiles(const QString &fromFolder, const QString &toFolder, const QString &fileName)
{
    const QDir from(fromFolder);
    const QDir to(toFolder);
    const QString oldPath = from.filePath(fileName);
    const QString newPath = to.filePath(fileName);
    // Without the database itself nothing is moved, even when companions are left in the old
    // folder.
    if (!QFile::exists(oldPath))
        return;
    if (QFile::exists(newPath)) {
        qWarning().noquote() << "A database already exists at" << newPath << "- the one at" << oldPath
                             << "is left where it is";
        return;
    }
    if (!makePrivateFolder(toFolder))
        throw DatabaseError(QStringLiteral("The folder %1 cannot be created").arg(toFolder));

    // Copy everything under temporary names, then rename the companions and, last, the
    // database itself into place: a database never appears without its journal.
    QStringList suffixes;
    for (const QString &suffix : kCompanionSuffixes) {
        if (QFile::exists(oldPath + suffix))
            suffixes.append(suffix);
    }
    // The empty suffix stands for the database and stays last, as the renames below depend on it.
    // With only a "-wal" present the list is {"-wal", ""}, so "quorin.sqlite-wal" is handled
    // before "quorin.sqlite".
    suffixes.append(QString());
    auto removeCopies = [&] {
        for (const QString &suffix : suffixes)
            QFile::remove(newPath + suffix + kMovingSuffix);
    };
    for (const QString &suffix : suffixes) {
        const QString temporary = newPath + suffix + kMovingSuffix;
        // QFile::copy refuses to overwrite, so a leftover would make each later attempt fail.
        QFile::remove(temporary); // left by an interrupted move
        if (!QFile::copy(oldPath + suffix, temporary)) {
            removeCopies();
            throw DatabaseError(QStringLiteral("%1 cannot be copied to %2").arg(oldPath + suffix, toFolder));
        }
    }
    // Companions at the new place belong to no database (there is none there yet); one
    // left beside the moved file would be taken for its journal.
    for (const QString &suffix : kCompanionSuffixes)
        QFile::remove(newPath + suffix);
    for (const QString &suffix : suffixes) {
        if (!QFile::rename(newPath + suffix + kMovingSuffix, newPath + suffix)) {
            // Companions renamed before the failure stay at the new place, but the next attempt
            // deletes them before its own renames. The old files are still complete.
            removeCopies();
            throw DatabaseError(QStringLiteral("%1 cannot be put in place").arg(newPath + suffix));
        }
    }
    for (const QString &suffix : suffixes)
        QFile::remove(oldPath + suffix);
}
} // namespace

QString databaseFileName(bool useDebugDb)
{
    return useDebugDb ? QStringLiteral("quorin_debug.sqlite") : QStringLiteral("quorin.sqlite");
}

QString applicationSupportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setUseDebugDatabase(bool useDebugDb)
{
    // A later call is ignored without an error, so useDebugDatabase() keeps naming the file in
    // use.
    if (!g_instance)
        g_useDebugDb = useDebugDb;
}

bool useDebugDatabase()
{
    return g_useDebugDb;
}

AppDatabase &appDatabase()
{
    if (!g_instance) {
        const QString folder = applicationSupportFolder();
        // Without a folder the path stays empty; a bare file name would be resolved against the
        // working directory.
        g_instance = new AppDatabase(folder.isEmpty() ? QString() : QDir(folder).filePath(databaseFileName(g_useDebugDb)));
        if (auto *application = QCoreApplication::instance()) {
            // The blocking flush is used because the event loop is ending and would not resume a
            // coroutine. When no application object exists at the first call, no flush is
            // connected.
            QObject::connect(application, &QCoreApplication::aboutToQuit, g_instance->events(),
                             [] { g_instance->flushCacheEntriesBlocking(); });
        }
    }
    return *g_instance;
}

bool appDatabaseIsOpen()
{
    // Tells that the object was created, not that its file could be opened.
    return g_instance != nullptr;
}

QCoro::Task<> moveDatabaseFromDocuments(QString fromFolder, QString toFolder, QString fileName)
{
    QFuture<void> moving = QtConcurrent::run(moveFiles, fromFolder, toFolder, fileName);
    co_await moving;
}

QCoro::Task<> initAppDatabase(bool useDebugDb)
{
    setUseDebugDatabase(useDebugDb);
    const QString supportFolder = applicationSupportFolder();
    if (supportFolder.isEmpty())
        throw DatabaseError(QStringLiteral("The application-support folder cannot be found"));
    // The flag is read back instead of using the argument: after a first start with false, a call
    // with true still gets "quorin.sqlite".
    const QString fileName = databaseFileName(useDebugDatabase());
    const QString documents = documentsFolder();
    if (!documents.isEmpty()) {
        auto moving = moveDatabaseFromDocuments(documents, supportFolder, fileName);
        co_await moving;
    }
    // A damaged file is checked at the process's first open only: later starts in the
    // same process (tests) find the database open already.
    if (!appDatabaseIsOpen()) {
        const QString path = QDir(supportFolder).filePath(fileName);
        // Runs after the move, so that a file just brought from the documents folder is checked
        // too.
        auto checking = setAsideDamagedDatabase(path, QDateTime::currentDateTimeUtc());
        std::optional<DatabaseRecovery> recovery = co_await checking;
        if (recovery) {
            if (recovery->prefValue) {
                // The first appDatabase() call on this path comes after the damaged file was
                // renamed, so the value goes into a new file.
                auto restoring = appDatabase().writeCacheEntries({{QStringLiteral("pref"), *recovery->prefValue}});
                co_await restoring;
                auto flushing = appDatabase().flushCacheEntries();
                co_await flushing;
            }
            // Set only after the value is written back: if that throws, takeStartRecovery() has
            // nothing to report.
            setStartRecovery(std::move(*recovery));
        }
    }
    // A trivial query forces the open now, so that its error is thrown here and not by the first
    // real query.
    auto opening = appDatabase().select(QStringLiteral("SELECT 1"));
    co_await opening;
}

} // namespace quorin::db
