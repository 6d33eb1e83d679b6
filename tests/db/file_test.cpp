/*
 * Exercises the database layer against real files in temporary folders: failed opens, file modes,
 * replies across threads, work left at process end, the move to a new folder, start-up and
 * recovery from damage. The tests mostly prepare a file with RawSqlite or raw bytes, drive it
 * through AppDatabase or a free function with await, then check bytes, modes or rows on disk. A
 * cache write takes two steps: writeCacheEntries leaves the entry pending, and flushCacheEntries
 * takes it to the file and reports failure. Two tests may start this same program as a child,
 * picking a test by name, so renaming those tests means changing the filters too.
 */
#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "app/db/database_recovery.h"
#include "app/db/database_server.h"
#include "app/db/tables.h"
#include "tests/db/db_test_helpers.h"
#include "tests/db/raw_sqlite.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorin::test::await;
using quorin::test::RawSqlite;
namespace db = quorin::db;

// A missing or unreadable file gives the same empty array as an empty one, so a match with
// non-empty bytes also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or truncates an existing one. A failed assertion returns from this helper only,
// so the calling test still runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every statement of the process fails with the same clear error, and the file is kept.
void expectEveryStatementFails(db::AppDatabase &database, const QString &expectedText)
{
    // Only DatabaseError is caught; any other exception leaves the helper and ends the calling
    // test as a failure. The text is matched as a part of the message, so the wording around it
    // may vary.
    auto expectFailure = [&](const char *what, auto run) {
        try {
            run();
            ADD_FAILURE() << what << " should fail";
        } catch (const db::DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(expectedText)) << what << ": " << error.what();
        }
    };
    expectFailure("a read", [&] { await(database.readCacheEntries({QStringLiteral("pref")})); });
    expectFailure("a statement", [&] { await(database.execute(QStringLiteral("DELETE FROM drift_model"))); });
    // Not wrapped in expectFailure: queuing an entry must succeed even when the file cannot be
    // opened, and the error comes out of the flush that follows.
    await(database.writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{}")}}));
    expectFailure("a cache flush", [&] { await(database.flushCacheEntries()); });
}

TEST(DatabaseFile, ACorruptFileFailsEveryStatementAndIsLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    // SQLite knows its files by a fixed text at the start; 8192 times 'Z' lacks it, which gives
    // the "not a database" error.
    const QByteArray garbage = QByteArray(8192, 'Z');
    writeAll(path, garbage);
    {
        db::AppDatabase database(path);
        expectEveryStatementFails(database, QStringLiteral("not a database"));
    }
    // Checked after the database has closed, so a change made on closing would show as well. The
    // listing also rules out a leftover journal or a copy set aside.
    EXPECT_EQ(readAll(path), garbage);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("quorin.sqlite")});
}

TEST(DatabaseFile, AFolderThatCannotBeCreatedFailsEveryStatement)
{
    QTemporaryDir dir;
    // A plain file holds the name the folder needs, so creating the folder fails even for root,
    // whom permission bits would not stop.
    const QString blocker = dir.filePath(QStringLiteral("support"));
    writeAll(blocker, "a file where the folder should be");
    db::AppDatabase database(QDir(blocker).filePath(QStringLiteral("quorin.sqlite")));
    expectEveryStatementFails(database, QStringLiteral("cannot be created"));
    EXPECT_EQ(readAll(blocker), QByteArray("a file where the folder should be"));
}

TEST(DatabaseFile, TryingAgainAfterTheFolderIsMendedOpensTheFile)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("support"));
    writeAll(blocker, "a file where the folder should be");
    db::AppDatabase database(QDir(blocker).filePath(QStringLiteral("quorin.sqlite")));
    // Constructing the database on a bad path does not throw; the failure comes with the first
    // statement.
    EXPECT_THROW(await(database.select(QStringLiteral("SELECT 1"))), db::DatabaseError);
    // The user mends it and presses "Try again": the same database opens now.
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_EQ(await(database.select(QStringLiteral("SELECT 1"))).size(), 1);
    await(database.writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{}")}}));
    // The read above proves that the file opens; the flush proves that it can be written too.
    EXPECT_NO_THROW(await(database.flushCacheEntries()));
}

TEST(DatabaseFile, TheFolderAndTheFilesArePrivate)
{
    QTemporaryDir dir;
    // Under this mask an ordinary create gives folders 0755 and files at most 0644, so the 0700
    // and 0600 expected below cannot come from a strict mask in the environment. The mask belongs
    // to the whole process, hence the restore at the end.
    const mode_t savedMask = ::umask(022);
    // Keeps the nine permission bits and drops the file type. A path that stat cannot read gives
    // -1, which equals no mode, so a missing file fails the comparison.
    const auto modeOf = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    const QString folder = dir.filePath(QStringLiteral("share/Quorin"));
    const QString path = QDir(folder).filePath(QStringLiteral("quorin.sqlite"));
    {
        db::AppDatabase database(path);
        await(database.writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{\"token\":\"t\"}")}}));
        await(database.flushCacheEntries());
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("share"))), 0700);
        // The empty suffix is the database itself. The other two files belong to an open
        // connection in WAL mode, so this has to run before the scope closes the database.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600);
        }
        // With the value 1, SQLite overwrites deleted content with zeros, so a replaced token does
        // not linger in free pages. The exact comparison also rejects 2, the "fast" mode, which
        // may leave traces there.
        const auto secure = await(database.select(QStringLiteral("PRAGMA secure_delete")));
        ASSERT_EQ(secure.size(), 1);
        EXPECT_TRUE(secure.first().values().value(0) == db::SqlValue(qint64(1)));
    }
    // What an older build left open to others is closed at the next open.
    const QString older = dir.filePath(QStringLiteral("older"));
    ASSERT_TRUE(QDir().mkpath(older));
    // Folder and file get their open modes explicitly, so the checks below show that opening the
    // database tightened them.
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0755), 0);
    const QString olderFile = QDir(older).filePath(QStringLiteral("quorin.sqlite"));
    {
        RawSqlite raw(olderFile);
        raw.exec("CREATE TABLE t (x)");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(olderFile).constData(), 0644), 0);
    {
        db::AppDatabase database(olderFile);
        await(database.select(QStringLiteral("SELECT 1")));
        EXPECT_EQ(modeOf(older), 0700);
        EXPECT_EQ(modeOf(olderFile), 0600);
    }
    ::umask(savedMask);
}

TEST(DatabaseFile, AReadOnlyFolderFailsEveryStatement)
{
    if (geteuid() == 0) {
        // Root writes into read-only folders: run this test again as an ordinary user.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "root writes into read-only folders, and setpriv is missing";
        // The child has a non-zero user id, so it passes over this branch and runs the real test
        // below instead of starting yet another child.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                              QCoreApplication::applicationFilePath(),
                              QStringLiteral("--gtest_filter=DatabaseFile.AReadOnlyFolderFailsEveryStatement")});
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QByteArray output = child.readAll();
        // A normal exit with a permission error and no started test means that the other user
        // could not even launch the program, for example because its folder is closed to that
        // user. This counts as a skip, not a failure.
        if (child.exitStatus() == QProcess::NormalExit && output.contains("Permission denied") && !output.contains("[ RUN"))
            GTEST_SKIP() << "the test program cannot run as an ordinary user here";
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        // Exit code 0 is not enough: gtest also returns it when the test was skipped or when the
        // filter matched nothing, as after a rename. The count of passed tests tells these apart.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.") && !output.contains("SKIPPED")) << output.constData();
        return;
    }
    QTemporaryDir dir;
    // The folder exists and can be entered, but no file can be created in it. So the expected
    // error is about opening the file, not about creating the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    db::AppDatabase database(dir.filePath(QStringLiteral("quorin.sqlite")));
    expectEveryStatementFails(database, QStringLiteral("cannot be opened"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DatabaseFile, AFullDiskFailsTheWriteAndKeepsTheOldValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    db::AppDatabase database(path);
    // The old value must be in the file before the limit is set, so that there is something to
    // find after the failed write.
    await(database.writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("old")}}));
    await(database.flushCacheEntries());
    // The connection may not grow the file any further: SQLite's "disk is full".
    auto server = db::DatabaseServer::forPath(path);
    // The page limit holds for one connection only, so this works because forPath gives the server
    // that the AppDatabase above uses for the same path. SQLite does not lower the limit below the
    // current size, so asking for 1 freezes the file at its present page count.
    auto pages = server->post<qint64>([](db::Connection &connection) {
        connection.exec(QStringLiteral("PRAGMA max_page_count = 1"));
        return std::get<qint64>(connection.query(QStringLiteral("PRAGMA page_count")).first().values().at(0));
    });
    // Taking the result also waits for the job, so the limit is in force before the large value is
    // flushed.
    ASSERT_GT(pages.result(), 1);

    // 200,000 one-byte characters need about 49 pages of 4096 bytes, which the frozen file cannot
    // supply.
    await(database.writeCacheEntries({{QStringLiteral("tasks"), QString(200'000, u'n')}}));
    try {
        await(database.flushCacheEntries());
        ADD_FAILURE() << "the write should fail";
    } catch (const db::DatabaseError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("full"))) << error.what();
    }
    // The file keeps the old text; the new one stays pending for the next flush.
    db::AppDatabase fileReader(path);
    // The second AppDatabase has no pending entries of its own, so its answer has to come from the
    // file.
    EXPECT_EQ(await(fileReader.readCacheEntries({QStringLiteral("tasks")})).value(0).value, QStringLiteral("old"));
    EXPECT_EQ(database.pendingCacheEntryCount(), 1);
}

// ---- replies of the server ----------------------------------------------------------

// Awaits one job's answer and notes the thread it resumed on.
QCoro::Task<> awaitAnswer(std::shared_ptr<db::DatabaseServer> server, std::shared_ptr<std::atomic<QThread *>> resumedOn,
                          std::shared_ptr<std::atomic<qint64>> answer)
{
    // The three shared pointers are parameters taken by value: the coroutine frame owns them, so
    // they stay valid after the lambda that started the coroutine has returned.
    auto reply = server->post<qint64>([](db::Connection &connection) {
        return std::get<qint64>(connection.query(QStringLiteral("SELECT 6 * 7")).first().values().at(0));
    });
    const qint64 value = co_await reply;
    // Stored before the thread, because the test waits for resumedOn to become non-null and then
    // reads the answer at once. In the other order it could still see 0.
    answer->store(value);
    resumedOn->store(QThread::currentThread());
}

TEST(DatabaseServerReply, ResumesTheAwaitingCoroutineOnTheThreadThatAwaits)
{
    QTemporaryDir dir;
    auto server = db::DatabaseServer::forPath(dir.filePath(QStringLiteral("quorin.sqlite")));
    QThread other;
    other.start();
    QObject onOther;
    // An object living in the other thread serves as the address for invokeMethod: what is sent to
    // it runs in that thread's event loop.
    onOther.moveToThread(&other);
    for (QObject *context : {static_cast<QObject *>(QCoreApplication::instance()), &onOther}) {
        SCOPED_TRACE(context == &onOther ? "a thread of its own" : "the UI thread");
        auto resumedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        auto answer = std::make_shared<std::atomic<qint64>>(0);
        auto task = std::make_shared<std::optional<QCoro::Task<>>>();
        // For the application object the coroutine starts right here, and it can resume while
        // spinUntil waits. For onOther the call is queued, so the coroutine starts and awaits on
        // the other thread.
        QMetaObject::invokeMethod(context, [=] { task->emplace(awaitAnswer(server, resumedOn, answer)); });
        EXPECT_TRUE(quorin::test::spinUntil([&] { return resumedOn->load() != nullptr; }));
        EXPECT_EQ(resumedOn->load(), context->thread());
        EXPECT_EQ(answer->load(), 42);
        // Destroys the task on the thread that runs it. There the queued reset can only start
        // after the coroutine has returned to the event loop, which may be later than the store to
        // resumedOn. Blocking makes sure it is done before the thread is stopped; on the current
        // thread a blocking call would deadlock, so that case is direct.
        QMetaObject::invokeMethod(context, [task] { task->reset(); },
                                  context == &onOther ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
    }
    // Destroying a QThread that still runs aborts the program, so the thread is stopped and waited
    // for first.
    other.quit();
    other.wait();
}

// Carries the database path from the parent test to its child. In an ordinary run it is unset, and
// the child test skips itself.
const char *kLeftServerVariable = "QUORIN_DB_LEFT_SERVER_CHILD";

// Runs only as the child of TheProgramsEndWaitsForWhatWasPostedToAServerLeftRunning: it
// leaves a server running with work queued, as an answer nobody awaits any more does, and
// ends the process at once.
TEST(DatabaseServerAtExit, Child)
{
    const QString path = qEnvironmentVariable(kLeftServerVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // The shared pointer itself lies on the heap and is not deleted, so leaving the test does not
    // release the server and it is still running when the process starts to end.
    auto *left = new std::shared_ptr<db::DatabaseServer>(db::DatabaseServer::forPath(path));
    // Holds up the queue for 300 ms, so the next job is still waiting when the test returns.
    std::ignore = (*left)->post<int>([](db::Connection &) {
        QThread::msleep(300);
        return 0;
    });
    // Reads the table definitions after the process has begun to end.
    std::ignore = (*left)->post<int>([path](db::Connection &connection) {
        QString sql;
        for (const db::TableDefinition *table : db::allTables())
            sql += table->createSql();
        // The row exists only if this job ran to its end. The length of the joined SQL is enough
        // for the parent to compare, and it needs no quoting inside the statement.
        connection.exec(QStringLiteral("CREATE TABLE left_running (sql TEXT)"));
        connection.exec(QStringLiteral("INSERT INTO left_running VALUES ('%1')").arg(sql.size()));
        return 0;
    });
}

TEST(DatabaseServerAtExit, TheProgramsEndWaitsForWhatWasPostedToAServerLeftRunning)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kLeftServerVariable), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DatabaseServerAtExit.Child")});
    ASSERT_TRUE(child.waitForFinished(20'000));
    // A crash during the child's shutdown, for instance in a job using something already
    // destroyed, would show here as a crash exit.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();

    QString expected;
    for (const db::TableDefinition *table : db::allTables())
        expected += table->createSql();
    RawSqlite file(path);
    // The parent builds the same SQL from its own table definitions. An equal length shows that
    // the child's job saw them all, although its process was already ending.
    EXPECT_EQ(file.column(QStringLiteral("SELECT sql FROM left_running")), QStringList{QString::number(expected.size())});
}

// ---- moving the file out of the documents folder ------------------------------------

class MoveTest : public ::testing::Test {
protected:
    QString documents() const { return m_root.filePath(QStringLiteral("Documents")); }
    QString support() const { return m_root.filePath(QStringLiteral("support")); }
    // Only the documents folder is made here. Tests that need something in the support folder
    // create it themselves; otherwise the move has to create it.
    void SetUp() override { QDir().mkpath(documents()); }
    QTemporaryDir m_root;
};

TEST_F(MoveTest, MovesTheFileWithItsJournalAndKeepsRowsThatAreOnlyInTheJournal)
{
    const QString name = db::databaseFileName(false);
    {
        // A file whose last rows live only in its write-ahead log, as a process that
        // died without closing it leaves behind.
        QTemporaryDir scratch;
        const QString live = scratch.filePath(name);
        {
            // One open and close through AppDatabase gives the file its real tables, so that the
            // raw connection below only has to add a row.
            db::AppDatabase database(live);
            await(database.select(QStringLiteral("SELECT 1")));
        }
        RawSqlite file(live);
        // Without automatic checkpoints the new row stays in the log. This connection must also
        // stay open during the copy, since closing the last one would fold the log into the
        // database and delete it.
        file.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("pref"), QByteArray("{\"in\":\"wal\"}")});
        ASSERT_TRUE(QFile::exists(live + "-wal"));
        for (const QString suffix : {"", "-wal", "-shm"})
            ASSERT_TRUE(QFile::copy(live + suffix, QDir(documents()).filePath(name) + suffix));
    }
    // A journal with no database beside it, as a crash elsewhere may leave.
    QDir().mkpath(support());
    writeAll(QDir(support()).filePath(name) + "-journal", "stray");
    await(db::moveDatabaseFromDocuments(documents(), support(), name));
    // Left beside the moved database, a stray journal could be taken by SQLite for that database's
    // own rollback journal.
    EXPECT_FALSE(QFile::exists(QDir(support()).filePath(name) + "-journal"));
    EXPECT_TRUE(QDir(documents()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(support()).filePath(name)));
    // Has to be checked before the database is opened below, because SQLite may delete the log
    // once it is in use.
    EXPECT_TRUE(QFile::exists(QDir(support()).filePath(name) + "-wal"));
    db::AppDatabase database(QDir(support()).filePath(name));
    // The row was only in the log, so reading it here proves that the log arrived and still fits
    // its database.
    EXPECT_EQ(await(database.readCacheEntries({QStringLiteral("pref")})),
              (QList<db::CacheEntry>{{QStringLiteral("pref"), QStringLiteral("{\"in\":\"wal\"}")}}));
}

TEST_F(MoveTest, NeverReplacesADatabaseAlreadyAtTheNewPlace)
{
    const QString name = db::databaseFileName(true);
    QDir().mkpath(support());
    // The two files hold different texts, so replacing either one with the other would show in the
    // checks.
    writeAll(QDir(documents()).filePath(name), "old one");
    writeAll(QDir(support()).filePath(name), "current one");
    await(db::moveDatabaseFromDocuments(documents(), support(), name));
    EXPECT_EQ(readAll(QDir(support()).filePath(name)), QByteArray("current one"));
    EXPECT_EQ(readAll(QDir(documents()).filePath(name)), QByteArray("old one"));
}

TEST_F(MoveTest, OnlyTheFileOfTheChosenNameMoves)
{
    writeAll(QDir(documents()).filePath("quorin.sqlite"), "production");
    writeAll(QDir(documents()).filePath("quorin_debug.sqlite"), "debug");
    // The argument true selects quorin_debug.sqlite. The support folder does not exist yet, so
    // this also shows that the move creates it.
    await(db::moveDatabaseFromDocuments(documents(), support(), db::databaseFileName(true)));
    EXPECT_EQ(QDir(support()).entryList(QDir::Files), QStringList{QStringLiteral("quorin_debug.sqlite")});
    EXPECT_EQ(QDir(documents()).entryList(QDir::Files), QStringList{QStringLiteral("quorin.sqlite")});
    EXPECT_EQ(db::databaseFileName(false), QStringLiteral("quorin.sqlite"));
}

// The start-up steps as bootstrap runs them, in a private home, checked with the
// sqlite3 tool.
TEST(DatabaseStart, LeavesAMigratedFileInTheApplicationSupportFolder)
{
    // The program's database is opened once per process, so a repeated run has no start left to check.
    static bool started = false;
    // The exchange returns the old value: false on the first run, true on a repeated one, which
    // then skips.
    if (std::exchange(started, true))
        GTEST_SKIP() << "the program's database was already opened in this process";
    // Has to stand before the first question for a folder, so that documents and support both lie
    // in the private home and not in the real one.
    quorin::test::TempHome home;
    const QString documents = db::documentsFolder();
    QDir().mkpath(documents);
    {
        RawSqlite old(QDir(documents).filePath("quorin.sqlite"));
        old.exec("CREATE TABLE drift_model (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"key\"));");
        // Version 11 with a single table is the starting point; the start must bring it to 22 and
        // add the other tables. The scope then closes this connection before the file is moved.
        old.exec("INSERT INTO drift_model VALUES ('pref', '{}'); PRAGMA user_version = 11;");
    }
    await(db::initAppDatabase(false));
    EXPECT_EQ(db::appDatabase().filePath(), QDir(db::applicationSupportFolder()).filePath("quorin.sqlite"));
    EXPECT_TRUE(db::applicationSupportFolder().startsWith(home.path()));
    EXPECT_FALSE(QFile::exists(QDir(documents).filePath("quorin.sqlite")));

    QProcess sqlite;
    // A separate process sees only what was committed to the file, not what this program holds in
    // memory.
    sqlite.start(QStringLiteral(SQLITE3_PROGRAM),
                 {db::appDatabase().filePath(),
                  QStringLiteral("PRAGMA user_version; SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name; "
                                 "SELECT key FROM drift_model;")});
    ASSERT_TRUE(sqlite.waitForFinished(10'000));
    // One line per value: the version, the nine table names in order, then the single key, which
    // shows that the old row survived the migration.
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"22", "chat_draft_model", "connection_model", "drift_model", "inbox_suggestion_model",
                           "message_channel_model", "message_emoji_model", "message_group_model",
                           "message_member_model", "message_team_model", "pref"}));

    // A preference written just before the application quits still reaches the file.
    await(db::appDatabase().writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{\"last\":true}")}}));
    // Proves that the new value has not been flushed yet; otherwise the last check could pass
    // without the quit having written anything.
    ASSERT_EQ(db::appDatabase().pendingCacheEntryCount(), 1);
    // A quit called before exec would have no effect, so the timer delivers it once the event loop
    // is running.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec(); // emits aboutToQuit on the way out
    EXPECT_EQ(RawSqlite(db::appDatabase().filePath()).blob("SELECT value FROM drift_model WHERE key = 'pref'"),
              QByteArray("{\"last\":true}"));
}

} // namespace

namespace {

// A database file as an earlier run left it: the preference record, and enough cached
// rows after it to fill a few hundred pages.
void writeCachedDatabase(const QString &path, bool wal)
{
    RawSqlite file(path);
    // Closing the connection at the end folds the log into the database and removes it. The WAL
    // case therefore starts from a complete main file, and its garbage log is a newly written
    // file.
    if (wal)
        file.exec("PRAGMA journal_mode = WAL;");
    file.exec("CREATE TABLE drift_model (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"key\"));");
    file.exec("INSERT INTO drift_model VALUES ('pref', 'sealed:AAAA');");
    file.exec("CREATE TABLE message_member_model (id TEXT PRIMARY KEY, body TEXT);");
    // The recursion counts from 1 to 4000 and each body is 200 times 'x', about 800,000 bytes in
    // all. The preference row was written earlier and so lies near the front, away from damage
    // past the middle.
    file.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
              "INSERT INTO message_member_model SELECT 'm' || i, printf('%.200c', 'x') FROM n;");
}

// ReadWrite keeps the rest of the file, where the WriteOnly of writeAll would truncate it. Bytes
// written within the old size leave the size unchanged.
void overwrite(const QString &path, qint64 at, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    file.write(bytes);
}

} // namespace

// The four ways a file is found damaged: each is moved aside under a dated name (the bytes
// kept), the preference record comes along when it still reads, and a new file opens in
// its place. A WAL file of garbage is no damage: SQLite ignores it and the data stands.
TEST(DatabaseRecoveryTest, ADamagedFileIsSetAsideWithItsPreferenceRecordAndASoundOneIsKept)
{
    // A fixed UTC time makes the dated name predictable: this one gives 20261217-130800.
    const QDateTime now(QDate(2026, 12, 17), QTime(13, 8, 0), QTimeZone::utc());
    struct Shape {
        const char *name;
        bool wal;
        std::function<void(const QString &path)> damage;
        // When false, the call must return no recovery and leave the file usable where it is.
        bool setAside;
        // The record that must be rescued. An empty optional means that the test does not check
        // it, not that it must be missing.
        std::optional<QString> pref;
    };
    // The first 100 bytes are SQLite's file header. The truncation ends at half the size plus
    // 1000, so it cuts inside a page. The damaged pages start at three fifths, rounded down to a
    // page: for 1,000,000 bytes, 600,000 / 4096 is 146, giving offset 598,016, and 8192 bytes
    // cover two pages.
    const Shape shapes[] = {
        {"header overwritten", false, [](const QString &path) { overwrite(path, 0, QByteArray(100, '\x5a')); }, true,
         std::nullopt},
        {"truncated", false, [](const QString &path) { QFile::resize(path, QFileInfo(path).size() / 2 + 1000); }, true,
         std::nullopt},
        {"damaged pages", false,
         [](const QString &path) { overwrite(path, QFileInfo(path).size() * 3 / 5 / 4096 * 4096, QByteArray(8192, '\x7f')); },
         true, QStringLiteral("sealed:AAAA")},
        {"garbage WAL", true, [](const QString &path) { writeAll(path + "-wal", QByteArray(64 * 1024, '\x33')); }, false,
         std::nullopt},
        {"sound", false, [](const QString &) {}, false, std::nullopt},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
        writeCachedDatabase(path, shape.wal);
        shape.damage(path);
        // Read before the call, because the file may have a new name afterwards; the copy set
        // aside must match these bytes exactly.
        const QByteArray damaged = readAll(path);

        const std::optional<db::DatabaseRecovery> recovery = await(db::setAsideDamagedDatabase(path, now));
        ASSERT_EQ(recovery.has_value(), shape.setAside) << (recovery ? recovery->damage.toStdString() : "");
        if (recovery) {
            EXPECT_EQ(recovery->setAsidePath, path + QStringLiteral(".damaged-20261217-130800"));
            EXPECT_EQ(readAll(recovery->setAsidePath), damaged);
            EXPECT_FALSE(recovery->damage.isEmpty());
            if (shape.pref) {
                EXPECT_EQ(recovery->prefValue, shape.pref);
            }
            // The old path must be free, or the database opened below would meet the damaged file
            // again.
            EXPECT_FALSE(QFile::exists(path));
        }
        db::AppDatabase reopened(path);
        const QList<db::CacheEntry> entries = await(reopened.readCacheEntries({QStringLiteral("pref")}));
        if (shape.setAside) {
            EXPECT_TRUE(entries.isEmpty()); // a new, empty file: the start restores the record
        } else {
            // The garbage log has no valid header, so this row comes from the main file.
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries.at(0).value, QStringLiteral("sealed:AAAA"));
        }
    }
}

TEST(DatabaseRecoveryTest, ASecondDamageTheSameSecondKeepsTheFirstSetAside)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(13, 8, 0), QTimeZone::utc());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    writeAll(path, QByteArray(8192, 'Z'));
    ASSERT_TRUE(await(db::setAsideDamagedDatabase(path, now)));
    // Different filler bytes tell the two damaged files apart in the last check.
    writeAll(path, QByteArray(8192, 'Y'));
    const std::optional<db::DatabaseRecovery> second = await(db::setAsideDamagedDatabase(path, now));
    ASSERT_TRUE(second);
    // The same time gives the same dated name, which is already taken, so the second file gets
    // "-2" after it. A plain POSIX rename would have replaced the first one silently.
    EXPECT_EQ(second->setAsidePath, path + QStringLiteral(".damaged-20261217-130800-2"));
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged-20261217-130800")), QByteArray(8192, 'Z'));
}
