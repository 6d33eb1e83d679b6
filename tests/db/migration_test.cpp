/*
 * Checks that opening a database file with db::AppDatabase brings an earlier build's schema up to
 * user_version 22 while keeping its readable rows. buildSchema and fillRows write a file at a
 * chosen version through RawSqlite, which closes before AppDatabase opens the same path. Awaited
 * reads then show what the application sees, and a raw connection inspects the version, schema and
 * stored bytes. The parameterised suites cover filled files, one of them newer than 22, and
 * half-finished upgrades; two single tests cover a failing step and a damaged cache value.
 */
#include "app/db/app_database.h"
#include "tests/db/db_test_helpers.h"
#include "tests/db/raw_sqlite.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using quorin::test::await;
using quorin::test::RawSqlite;
namespace db = quorin::db;

// The non-ASCII letter makes a wrong text encoding show up in the byte comparisons. The text must
// stay free of single quotes, because one interrupted case splices it into an SQL literal.
const QString kPref = QStringLiteral(R"({"timezone":"Europe/Berlin","accounts":["ü"]})");
const QString kTasks = QStringLiteral(R"([{"id":"t1","title":"Write"}])");
constexpr qint64 kDueDate = 1700000000;

// The schema an earlier build left at `version`, built the way that build grew it.
void buildSchema(RawSqlite &file, int version)
{
    // Up to version 11 the cache values are TEXT; from 12 on the column is BLOB.
    if (version <= 11)
        file.exec("CREATE TABLE drift_model (\"key\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"key\"));");
    else
        file.exec("CREATE TABLE drift_model (\"key\" TEXT NOT NULL, \"value\" BLOB NOT NULL, PRIMARY KEY (\"key\"));");
    // The version checks are cumulative and must run in ascending order, since later ones alter
    // tables made by earlier ones. Version 15, for example, gets this table with due_date and
    // without summary.
    if (version >= 13) {
        file.exec("CREATE TABLE inbox_suggestion_model (\"id\" TEXT NOT NULL, \"reason\" TEXT NOT NULL, "
                  "\"reasoned_body\" TEXT NULL, \"due_date\" INTEGER NULL, PRIMARY KEY (\"id\"));");
    }
    if (version >= 16)
        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"summary\" TEXT NULL;");
    if (version >= 17) {
        file.exec("ALTER TABLE inbox_suggestion_model RENAME COLUMN due_date TO target_date;");
        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"duration\" INTEGER NULL;");
        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"is_asap\" INTEGER NULL CHECK (\"is_asap\" IN (0, 1));");
        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"is_date_only\" INTEGER NULL CHECK (\"is_date_only\" IN (0, 1));");
        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"date_type\" TEXT NULL;");
    }
    if (version >= 18) {
        file.exec("CREATE TABLE message_channel_model (\"id\" TEXT NOT NULL, \"team_id\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"id\"));");
        file.exec("CREATE TABLE message_team_model (\"id\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"id\"));");
        for (const char *table : {"message_member_model", "message_emoji_model", "message_group_model"})
            file.exec(QStringLiteral("CREATE TABLE %1 (\"id\" TEXT NOT NULL, \"team_id\" TEXT NOT NULL, \"value\" TEXT NOT NULL, PRIMARY KEY (\"id\"));").arg(QLatin1String(table)));
    }
    if (version >= 19) {
        for (const char *table : {"message_member_model", "message_group_model", "message_emoji_model"})
            file.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN \"name\" TEXT NULL;").arg(QLatin1String(table)));
    }
    // This table and the next come from the application's current definitions, so a change to
    // either model also changes what these older files look like.
    if (version >= 21)
        file.exec(db::ConnectionModel::definition().createSql());
    if (version >= 22)
        file.exec(db::ChatDraftModel::definition().createSql());
    if (version >= 23) {
        // Whatever a newer build added: it must survive untouched.
        file.exec("CREATE TABLE future_model (\"id\" TEXT NOT NULL PRIMARY KEY);");
        // An extra column on a known table, next to the unknown table above, checks that both
        // kinds of addition survive.
        file.exec("ALTER TABLE chat_draft_model ADD COLUMN \"pinned\" INTEGER NULL;");
    }
    file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Expects a file that buildSchema made with the same version, because table names, column names
// and value encoding all depend on it.
void fillRows(RawSqlite &file, int version)
{
    const QString insertCache = QStringLiteral("INSERT INTO drift_model (\"key\", \"value\") VALUES (?, ?)");
    if (version <= 11) {
        file.insert(insertCache, {QStringLiteral("pref"), kPref});
        file.insert(insertCache, {QStringLiteral("tasks"), kTasks});
    } else if (version == 12) {
        // Version 12 holds gzip-compressed JSON, while the branch below stores plain UTF-8 bytes
        // and puts the tasks under a chunk key.
        file.insert(insertCache, {QStringLiteral("pref"), quorin::test::gzipCompress(kPref.toUtf8())});
        file.insert(insertCache, {QStringLiteral("tasks"), quorin::test::gzipCompress(kTasks.toUtf8())});
    } else {
        file.insert(insertCache, {QStringLiteral("pref"), kPref.toUtf8()});
        file.insert(insertCache, {QStringLiteral("tasks___0"), kTasks.toUtf8()});
    }
    if (version >= 13) {
        // The date column was renamed at version 17, so the insert has to pick the name that
        // exists in this file.
        const QString date = version >= 17 ? QStringLiteral("target_date") : QStringLiteral("due_date");
        file.exec(QStringLiteral("INSERT INTO inbox_suggestion_model (id, reason, reasoned_body, %1) VALUES ('s1', 'meeting', 'body', %2)")
                      .arg(date)
                      .arg(kDueDate));
    }
    if (version >= 16)
        file.exec("UPDATE inbox_suggestion_model SET summary = 'sum'");
    // Leaves out name, which version 18 does not have yet. It is therefore NULL whether the column
    // was already there or is added by the upgrade.
    if (version >= 18)
        file.exec("INSERT INTO message_member_model (id, team_id, value) VALUES ('T1-U1', 'T1', '{}')");
    if (version >= 21)
        file.exec("INSERT INTO connection_model VALUES ('g_a@b.c_x@y.z', 'x@y.z', 'X', 'g_a@b.c')");
}

struct MigrationCase {
    int version;
    bool tasksReadable;  // chunked "tasks" rows exist only from version 13 on
    // Files below 22 end at 22, but the one at 23 must keep its number rather than be lowered.
    int expectedVersion;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter, in
// place of the raw bytes of the struct.
void PrintTo(const MigrationCase &c, std::ostream *os)
{
    *os << "version " << c.version;
}

class MigrationTest : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(MigrationTest, BringsAFilledFileToTheCurrentSchemaKeepingItsRows)
{
    const MigrationCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    std::map<QString, std::set<QString>> before;
    {
        RawSqlite file(path);
        buildSchema(file, c.version);
        fillRows(file, c.version);
        // Taken after filling and used only for the version above 22, where the schema must come
        // out identical.
        before = file.schema();
    }

    {
        db::AppDatabase database(path);
        // The list comparison below is order-sensitive, so the expected entries follow the order
        // of the requested keys.
        const auto entries = await(database.readCacheEntries({QStringLiteral("pref"), QStringLiteral("tasks")}));
        QList<db::CacheEntry> expected{{QStringLiteral("pref"), kPref}};
        // Files at 11 and 12 keep their row under the plain key "tasks", which the read does not
        // return, so only "pref" is expected there.
        if (c.tasksReadable)
            expected.append({QStringLiteral("tasks"), kTasks});
        EXPECT_EQ(entries, expected);

        if (c.version >= 13) {
            const auto suggestion = await(db::selectRowById(database, db::inboxSuggestionModel, QStringLiteral("s1")));
            // ASSERT stops the test here, since the following lines dereference the optional.
            ASSERT_TRUE(suggestion.has_value());
            EXPECT_EQ(suggestion->reason, QStringLiteral("meeting"));
            // At version 15 the value was inserted as due_date, so this also proves that the
            // rename carried the data over.
            EXPECT_EQ(suggestion->target_date, QDateTime::fromSecsSinceEpoch(kDueDate));
            EXPECT_EQ(suggestion->summary, c.version >= 16 ? std::optional(QStringLiteral("sum")) : std::nullopt);
        }
        if (c.version >= 18) {
            const auto members = await(db::selectAllRows(database, db::messageMemberModel));
            // Guards the members[0] accesses below against an empty list.
            ASSERT_EQ(members.size(), 1);
            EXPECT_EQ(members[0].teamId, QStringLiteral("T1"));
            EXPECT_EQ(members[0].name, std::nullopt);
        }
    }

    RawSqlite file(path);
    EXPECT_EQ(file.userVersion(), c.expectedVersion);
    // A file from a newer build must be left alone, so it is compared with its own earlier schema
    // and the checks for upgraded files are skipped.
    if (c.version > 22) {
        EXPECT_EQ(file.schema(), before);
        return;
    }
    // Columns are compared as sets, so those appended by ALTER TABLE may sit at another position
    // than in a newly created table.
    EXPECT_EQ(file.schema(), quorin::test::freshSchema());
    EXPECT_TRUE(file.column("SELECT name FROM sqlite_master WHERE name = 'drift_model_backup_3'").isEmpty());
    // Old values are stored as bytes now, whatever form they had.
    EXPECT_EQ(file.column("SELECT DISTINCT typeof(value) FROM drift_model"), QStringList{QStringLiteral("blob")});
    // Version 11 starts from text and version 12 from gzip, yet both must end as the same plain
    // UTF-8 bytes.
    EXPECT_EQ(file.blob("SELECT value FROM drift_model WHERE key = 'pref'"), kPref.toUtf8());
    // The unchunked row is converted and kept in the table even though readCacheEntries does not
    // return it.
    if (c.version <= 12) {
        EXPECT_EQ(file.blob("SELECT value FROM drift_model WHERE key = 'tasks'"), kTasks.toUtf8());
    }
}

// The versions sit on both sides of schema changes: 11 has text values and 12 gzip, 15 lacks
// summary and 16 has it, 18 lacks the name columns, and 21 lacks the chat draft table.
INSTANTIATE_TEST_SUITE_P(EveryEarlierVersion, MigrationTest,
                         ::testing::Values(MigrationCase{11, false, 22}, MigrationCase{12, false, 22},
                                           MigrationCase{15, true, 22}, MigrationCase{16, true, 22},
                                           MigrationCase{18, true, 22}, MigrationCase{21, true, 22},
                                           MigrationCase{23, true, 23}));

// Files that an interrupted upgrade of an earlier build left half-way, with user_version
// still at the old value.
struct PartialCase {
    const char *name;
    int version;
    // Runs on the filled file and does not touch user_version, so the upgrade starts again from
    // `version` and meets work that is already done.
    std::function<void(RawSqlite &)> interrupt;
};

void PrintTo(const PartialCase &c, std::ostream *os)
{
    *os << c.name;
}

class PartlyUpgradedTest : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartlyUpgradedTest, OpensOnTheNextStart)
{
    const PartialCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    {
        RawSqlite file(path);
        buildSchema(file, c.version);
        fillRows(file, c.version);
        c.interrupt(file);
    }
    {
        db::AppDatabase database(path);
        // Only "pref" is read, because some cases leave "tasks" copied or deleted.
        const auto entries = await(database.readCacheEntries({QStringLiteral("pref")}));
        EXPECT_EQ(entries, (QList<db::CacheEntry>{{QStringLiteral("pref"), kPref}}));
    }
    RawSqlite file(path);
    EXPECT_EQ(file.userVersion(), 22);
    EXPECT_EQ(file.schema(), quorin::test::freshSchema());
    EXPECT_TRUE(file.column("SELECT name FROM sqlite_master WHERE name = 'drift_model_backup_3'").isEmpty());
    EXPECT_EQ(file.blob("SELECT value FROM drift_model WHERE key = 'pref'"), kPref.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Interrupted, PartlyUpgradedTest,
    ::testing::Values(
        PartialCase{"BackupLeftBesideAHalfCopiedTable", 12,
                    [](RawSqlite &file) {
                        // Both gzip rows now sit in the backup and only "tasks" reaches the new
                        // table, so "pref" can be recovered only from the backup. Dropping the
                        // backup because the new table exists would lose it.
                        file.exec("ALTER TABLE drift_model RENAME TO drift_model_backup_3");
                        file.exec(db::DriftModel::definition().createSql());
                        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("tasks"), kTasks.toUtf8()});
                    }},
        PartialCase{"RenamedButNewTableMissing", 11,
                    [](RawSqlite &file) { file.exec("ALTER TABLE drift_model RENAME TO drift_model_backup_3"); }},
        PartialCase{"CacheCopyDoneButVersionUnchanged", 12,
                    [](RawSqlite &file) {
                        // The value is already plain bytes while the version still says gzip, so a
                        // repeated conversion must keep it and not discard it as undecodable.
                        file.exec("UPDATE drift_model SET value = CAST('" + kPref + "' AS BLOB) WHERE key = 'pref'");
                        file.exec("DELETE FROM drift_model WHERE key = 'tasks'");
                        // Creates the table in its current form, so the later steps that add or
                        // rename columns find their result already in place.
                        file.exec(db::InboxSuggestionModel::definition().createSql());
                    }},
        PartialCase{"SummaryAddedAndDueDateRenamed", 15,
                    [](RawSqlite &file) {
                        // Stops partway through the version 17 changes: duration exists, but
                        // is_asap, is_date_only and date_type still have to be added.
                        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"summary\" TEXT NULL;");
                        file.exec("ALTER TABLE inbox_suggestion_model RENAME COLUMN due_date TO target_date;");
                        file.exec("ALTER TABLE inbox_suggestion_model ADD COLUMN \"duration\" INTEGER NULL;");
                    }},
        PartialCase{"OneNameColumnAdded", 18, [](RawSqlite &file) {
                        // The group and emoji tables still need their name column, so each table
                        // has to be checked separately.
                        file.exec("ALTER TABLE message_member_model ADD COLUMN \"name\" TEXT NULL;");
                        file.exec(db::ConnectionModel::definition().createSql());
                    }}));

TEST(Migration, AFailingStepLeavesTheFileAsItWasAndFailsEveryStatement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    std::map<QString, std::set<QString>> before;
    {
        RawSqlite file(path);
        buildSchema(file, 15);
        fillRows(file, 15);
        // An index under a table's name makes "CREATE TABLE connection_model" fail late,
        // after the inbox columns were already changed.
        file.exec("CREATE INDEX connection_model ON drift_model (value)");
        before = file.schema();
    }
    {
        db::AppDatabase database(path);
        // The second read uses the same database object and must fail too, instead of running
        // against a half-upgraded file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                await(database.readCacheEntries({QStringLiteral("pref")}));
                ADD_FAILURE() << "the read should fail";
            } catch (const db::DatabaseError &error) {
                // Naming the planted index shows that the failure came from the intended step and
                // not from an earlier one.
                EXPECT_TRUE(error.message().contains(QStringLiteral("connection_model"))) << error.what();
            }
        }
    }
    {
        RawSqlite file(path);
        // The inbox changes made before the failure must be undone together with the version.
        // schema() lists tables only, so the planted index plays no part in the comparison.
        EXPECT_EQ(file.userVersion(), 15);
        EXPECT_EQ(file.schema(), before);
        EXPECT_EQ(file.blob("SELECT value FROM drift_model WHERE key = 'pref'"), kPref.toUtf8());
        file.exec("DROP INDEX connection_model");
    }
    // The next start runs the upgrade again over the untouched file.
    db::AppDatabase database(path);
    // The awaited read comes first, so the upgrade has finished before the raw connection reads
    // the version.
    EXPECT_EQ(await(database.readCacheEntries({QStringLiteral("pref")})).size(), 1);
    EXPECT_EQ(RawSqlite(path).userVersion(), 22);
}

TEST(Migration, ACacheValueThatIsNotGzipIsDroppedNotFatal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    {
        RawSqlite file(path);
        buildSchema(file, 12);
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("pref"), quorin::test::gzipCompress(kPref.toUtf8())});
        QByteArray broken = quorin::test::gzipCompress(kTasks.toUtf8());
        // A gzip stream ends in an 8-byte trailer, so cutting 6 bytes leaves a valid header and
        // whole compressed data but an incomplete checksum and no length.
        broken.chop(6);
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("tasks"), broken});
    }
    db::AppDatabase database(path);
    EXPECT_EQ(await(database.readCacheEntries({QStringLiteral("pref")})).size(), 1);
    // The damaged row must be gone from the table itself, not merely left out of the results.
    EXPECT_EQ(RawSqlite(path).column("SELECT key FROM drift_model"), QStringList{QStringLiteral("pref")});
}

} // namespace
