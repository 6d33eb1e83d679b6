/*
 * Exercises the local SQLite layer from three sides: the schema a fresh file gets, the generic
 * upsert, select, batch and execute calls, and the conversion of rows to and from records,
 * companions and JSON. The table tests run on a fixture that gives each test its own file in a
 * temporary folder; they write through awaited calls and read back through the same layer or,
 * where the stored form matters, through a separate raw SQLite handle. The record tests need no
 * database. The closing test opens two database objects on one path and checks that work started
 * on both arrives.
 */
#include "app/db/app_database.h"
#include "tests/db/db_test_helpers.h"
#include "tests/db/raw_sqlite.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using quorin::test::await;
using quorin::test::RawSqlite;
namespace db = quorin::db;

// Compares three views of the schema: the columns and checks found in a fresh database, the CREATE
// statement generated for one table, and the order in which allTables() lists the tables.
TEST(Schema, ANewFileHoldsExactlyTheNineTables)
{
    const std::map<QString, std::set<QString>> expected{
        {"drift_model", {"key TEXT NOT NULL pk", "value BLOB NOT NULL"}},
        {"inbox_suggestion_model",
         {"id TEXT NOT NULL pk", "summary TEXT NULL", "reason TEXT NOT NULL", "reasoned_body TEXT NULL",
          "target_date INTEGER NULL", "duration INTEGER NULL", "is_asap INTEGER NULL", "is_date_only INTEGER NULL",
          "date_type TEXT NULL", "CHECK (\"is_asap\" IN (0, 1))", "CHECK (\"is_date_only\" IN (0, 1))"}},
        {"message_team_model", {"id TEXT NOT NULL pk", "value TEXT NOT NULL"}},
        {"message_channel_model", {"id TEXT NOT NULL pk", "team_id TEXT NOT NULL", "value TEXT NOT NULL"}},
        {"message_member_model", {"id TEXT NOT NULL pk", "team_id TEXT NOT NULL", "value TEXT NOT NULL", "name TEXT NULL"}},
        {"message_emoji_model", {"id TEXT NOT NULL pk", "team_id TEXT NOT NULL", "value TEXT NOT NULL", "name TEXT NULL"}},
        {"message_group_model", {"id TEXT NOT NULL pk", "team_id TEXT NOT NULL", "value TEXT NOT NULL", "name TEXT NULL"}},
        {"connection_model", {"id TEXT NOT NULL pk", "email TEXT NOT NULL", "name TEXT NOT NULL", "provider TEXT NOT NULL"}},
        {"chat_draft_model",
         {"id TEXT NOT NULL pk", "team_id TEXT NOT NULL", "channel_id TEXT NOT NULL", "thread_id TEXT NULL",
          "content TEXT NOT NULL", "editing_message_id TEXT NULL"}},
    };
    // Map and set equality also fails on a table or column too many, so an addition to the schema
    // has to be entered in the list above.
    EXPECT_EQ(quorin::test::freshSchema(), expected);
    // The text is compared whole, with the primary key as a clause of its own at the end. The
    // CHECK on the boolean columns still admits NULL: SQLite rejects a row only when the check is
    // false, and NULL IN (0, 1) is NULL.
    EXPECT_EQ(db::InboxSuggestionModel::definition().createSql(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS \"inbox_suggestion_model\" (\"id\" TEXT NOT NULL, "
                             "\"summary\" TEXT NULL, \"reason\" TEXT NOT NULL, \"reasoned_body\" TEXT NULL, "
                             "\"target_date\" INTEGER NULL, \"duration\" INTEGER NULL, \"is_asap\" INTEGER NULL "
                             "CHECK (\"is_asap\" IN (0, 1)), \"is_date_only\" INTEGER NULL CHECK (\"is_date_only\" "
                             "IN (0, 1)), \"date_type\" TEXT NULL, PRIMARY KEY (\"id\"));"));
    // A list, unlike the sorted map above, so the order counts here: message_channel_model has to
    // come before message_team_model.
    QStringList order;
    for (const db::TableDefinition *table : db::allTables())
        order.append(table->name);
    EXPECT_EQ(order, (QStringList{"drift_model", "inbox_suggestion_model", "message_channel_model", "message_team_model",
                                  "message_member_model", "message_emoji_model", "message_group_model",
                                  "connection_model", "chat_draft_model"}));
}

class TableTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("quorin.sqlite")); }
    // Must stay declared before database. Members are built in order and destroyed in reverse, so
    // the folder exists when path() is called for the database and is removed after the database
    // has gone.
    QTemporaryDir m_dir;
    db::AppDatabase database{path()};
};

// A row with text, time, integer and both boolean values set, while reasoned_body and date_type
// stay null, so one round trip covers filled and empty columns.
db::InboxSuggestionModelData suggestion(const QString &id)
{
    db::InboxSuggestionModelData row;
    row.id = id;
    row.reason = QStringLiteral("meeting");
    row.summary = QStringLiteral("Lunch with Ana");
    // The 789 milliseconds show which form drops them: the SQL column holds 1700000000, while the
    // JSON form keeps 1700000000789.
    row.target_date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'789);
    row.duration = 45;
    row.is_asap = true;
    row.is_date_only = false;
    return row;
}

TEST_F(TableTest, SuggestionsRoundTripWithBooleansAsIntegersAndWholeSeconds)
{
    // The spy is connected before the upsert, so the signal of that write is counted at the end.
    QSignalSpy changed(database.events(), &db::DatabaseEvents::tablesChanged);
    await(db::upsertRows(database, db::inboxSuggestionModel, {suggestion("s1").toCompanion()}));
    RawSqlite file(path());
    // Reads the stored values without the layer's own conversion. date_type goes through typeof()
    // because joining a NULL with || would make the whole result NULL.
    EXPECT_EQ(file.column("SELECT is_asap || ',' || is_date_only || ',' || target_date || ',' || typeof(date_type) "
                          "FROM inbox_suggestion_model"),
              QStringList{QStringLiteral("1,0,1700000000,null")});

    const auto row = await(db::selectRowById(database, db::inboxSuggestionModel, QStringLiteral("s1")));
    ASSERT_TRUE(row.has_value());
    db::InboxSuggestionModelData expected = suggestion("s1");
    expected.target_date = QDateTime::fromSecsSinceEpoch(1'700'000'000); // milliseconds dropped
    EXPECT_EQ(*row, expected);
    // QDateTime equality compares the instant and not the time spec, so local time needs a check
    // of its own.
    EXPECT_EQ(row->target_date->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(changed.size(), 1);
}

// A companion field has three states, and each occurs here: reason holds a value, summary is
// present and null, duration is absent. The first two replace what is stored, while the absent
// duration keeps its 45.
TEST_F(TableTest, UpsertUpdatesOnlyThePresentColumnsOfAnExistingRow)
{
    await(db::upsertRows(database, db::inboxSuggestionModel, {suggestion("s1").toCompanion()}));
    db::InboxSuggestionModelCompanion update;
    update.id = QStringLiteral("s1");
    update.reason = QStringLiteral("deadline");
    update.summary = std::optional<QString>(); // present and null
    await(db::upsertRows(database, db::inboxSuggestionModel, {update}));
    const auto rows = await(db::selectAllRows(database, db::inboxSuggestionModel));
    // The same id matched the stored row, so the second upsert changed it instead of adding
    // another.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].reason, QStringLiteral("deadline"));
    EXPECT_EQ(rows[0].summary, std::nullopt);
    EXPECT_EQ(rows[0].duration, 45); // absent: left alone
}

TEST_F(TableTest, ACompanionWithoutARequiredColumnIsRefusedBeforeAnySql)
{
    db::MessageTeamModelCompanion missingValue;
    missingValue.id = QStringLiteral("T2");
    try {
        // The complete row T1 comes first in the list. If rows were checked one at a time while
        // writing, T1 would stay behind, so the empty table at the end shows that the whole list
        // is checked first.
        await(db::upsertRows(database, db::messageTeamModel,
                             {db::MessageTeamModelData{"T1", "{}"}.toCompanion(), missingValue}));
        // Reached only when nothing was thrown. The try block stands in for EXPECT_THROW because
        // the message, which names the table and column, is checked too.
        ADD_FAILURE() << "the upsert should be refused";
    } catch (const db::DatabaseError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("message_team_model.value: the value was required but is not present"));
    }
    EXPECT_TRUE(await(db::selectAllRows(database, db::messageTeamModel)).isEmpty());
}

TEST_F(TableTest, SelectsByIdsAndById)
{
    QList<db::MessageChannelModelCompanion> channels;
    for (const char *id : {"C1", "C2", "C3"})
        channels.append(db::MessageChannelModelData{id, "T1", "{}"}.toCompanion());
    await(db::upsertRows(database, db::messageChannelModel, channels));
    // An id without a row is left out of the result and is no error: three ids are asked for and
    // two rows come back.
    auto found = await(db::selectRowsByIds(database, db::messageChannelModel, {"C3", "C1", "nope"}));
    // Sorted before comparing, so the test does not depend on the order in which the select
    // returns the rows.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    EXPECT_EQ(found, (QList<db::MessageChannelModelData>{{"C1", "T1", "{}"}, {"C3", "T1", "{}"}}));
    // An empty id list means no rows, not all of them, although the table holds three at this
    // point.
    EXPECT_TRUE(await(db::selectRowsByIds(database, db::messageChannelModel, {})).isEmpty());
    EXPECT_EQ(await(db::selectAllRows(database, db::messageChannelModel)).size(), 3);
    // Nothing was written to this table, so a select by id that finds no row gives nullopt and
    // does not throw.
    EXPECT_EQ(await(db::selectRowById(database, db::chatDraftModel, QStringLiteral("T1-C1-null"))), std::nullopt);
}

TEST_F(TableTest, ValuesAreBoundNeverSpliced)
{
    // Pasted into a statement, the quote would close the literal and the rest would run as SQL.
    // Bound as a value it is an ordinary id, which the select below finds again unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE drift_model; --");
    db::ChatDraftModelData draft{hostile, "T1", "C1", std::nullopt, "it's \"quoted\"", std::nullopt};
    await(db::upsertRows(database, db::chatDraftModel, {draft.toCompanion()}));
    EXPECT_EQ(await(db::selectRowById(database, db::chatDraftModel, hostile)), draft);
    EXPECT_TRUE(RawSqlite(path()).column("SELECT name FROM sqlite_master WHERE name = 'drift_model'").size() == 1);
}

TEST_F(TableTest, ABatchIsAllOrNothingAndChecksRefuseOtherBooleans)
{
    // The second insert repeats the primary key T1 and fails. The first would be valid by itself,
    // so the empty table afterwards shows that it was rolled back with the other.
    EXPECT_THROW(await(database.batch({{"INSERT INTO message_team_model VALUES (?, ?)", {QStringLiteral("T1"), QStringLiteral("{}")}},
                                       {"INSERT INTO message_team_model VALUES (?, ?)", {QStringLiteral("T1"), QStringLiteral("{}")}}})),
                 db::DatabaseError);
    EXPECT_TRUE(await(db::selectAllRows(database, db::messageTeamModel)).isEmpty());
    // The required id and reason are filled in, which leaves the 2 in is_asap, outside the IN (0,
    // 1) check, as the cause of the failure.
    EXPECT_THROW(await(database.execute("INSERT INTO inbox_suggestion_model (id, reason, is_asap) VALUES ('a', 'r', 2)")),
                 db::DatabaseError);
}

TEST_F(TableTest, ANullInARequiredColumnFailsTheRead)
{
    // A SELECT without a table yields a row that the NOT NULL constraint would keep out of the
    // real one. fromRow() has to throw on it instead of turning the NULL into an empty string.
    const auto rows = await(database.select("SELECT 'T1' AS id, NULL AS value"));
    EXPECT_THROW(db::MessageTeamModel::fromRow(rows.first()), db::DatabaseError);
    // Columns behind a table prefix, as a join names them.
    const auto joined = await(database.select("SELECT 'T1' AS \"t.id\", '{}' AS \"t.value\""));
    EXPECT_EQ(db::MessageTeamModel::fromRow(joined.first(), QStringLiteral("t")), (db::MessageTeamModelData{"T1", "{}"}));
}

TEST_F(TableTest, HugeRealsInIntegerAndTimeColumnsAreRefusedNotWrapped)
{
    // The schema takes duration=1e300; reading it back must not convert out of range.
    await(database.execute("INSERT INTO inbox_suggestion_model (id, reason, duration, target_date) "
                           "VALUES ('big', 'r', 1e300, 1700000000)"));
    const auto stored = await(database.select("SELECT * FROM inbox_suggestion_model WHERE id = 'big'"));
    EXPECT_THROW(db::InboxSuggestionModel::fromRow(stored.first()), db::DatabaseError);

    // The text in select becomes the third column after id and reason. The other nullable columns
    // are missing from such a row altogether, and the readable cases show that fromRow() accepts
    // that.
    struct Case {
        const char *what;
        const char *select;
        bool readable;
    };
    // 2^63 is about 9.223e18, so 9.2e18 converts to a signed 64-bit integer and 9.3e18 does not.
    // 9223372036854775807 does fit as an integer, but as seconds it must be multiplied by 1000 for
    // milliseconds, which overflows.
    const Case cases[] = {
        {"an integer past 2^63", "9.3e18 AS duration", false},
        {"an integer below -2^63", "-9.3e18 AS duration", false},
        {"not a number", "(0.0 * 1e999) AS duration", true}, // SQLite turns NaN into NULL
        {"the largest whole real in range", "9.2e18 AS duration", true},
        {"a time too far for milliseconds", "9223372036854775807 AS target_date", false},
        {"a time as a huge real", "1e300 AS target_date", false},
        {"a boolean as a huge real", "1e300 AS is_asap", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = await(database.select(QStringLiteral("SELECT 'x' AS id, 'r' AS reason, %1").arg(QLatin1String(c.select))));
        if (c.readable)
            EXPECT_NO_THROW(db::InboxSuggestionModel::fromRow(rows.first()));
        else
            EXPECT_THROW(db::InboxSuggestionModel::fromRow(rows.first()), db::DatabaseError);
    }
    // A boolean is read as zero or not zero, without a conversion to an integer, so 1e300 is true
    // and 0.0 false. The table's CHECK would refuse 1e300, hence the bare SELECT.
    const auto truthy = await(database.select("SELECT 'x' AS id, 'r' AS reason, 1e300 AS is_asap, 0.0 AS is_date_only"));
    const db::InboxSuggestionModelData read = db::InboxSuggestionModel::fromRow(truthy.first());
    EXPECT_EQ(read.is_asap, true);
    EXPECT_EQ(read.is_date_only, false);
}

TEST(Records, EqualityHashPrintAndJson)
{
    QByteArray bytes("\x01\x02\x03", 3);
    const db::DriftModelData a{"pref", bytes};
    // Built from a buffer of its own, so equality and hash have to follow the bytes and not the
    // data that copies of one QByteArray share.
    const db::DriftModelData b{"pref", QByteArray("\x01\x02\x03", 3)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(a.toString(), QStringLiteral("DriftModelData(key: pref, value: [1, 2, 3])"));
    EXPECT_EQ(db::DriftModelData::fromJson(a.toJson()), a);

    db::ChatDraftModelCompanion companion;
    companion.id = QStringLiteral("T-C-null");
    companion.threadId = std::optional<QString>();
    // The text keeps absent and null apart: the unset fields print Value.absent(), while threadId,
    // which is present and null, prints Value(null).
    EXPECT_EQ(companion.toString(),
              QStringLiteral("ChatDraftModelCompanion(id: Value(T-C-null), teamId: Value.absent(), channelId: "
                             "Value.absent(), threadId: Value(null), content: Value.absent(), editingMessageId: "
                             "Value.absent(), rowid: Value.absent())"));

    const db::InboxSuggestionModelData row = suggestion("s1");
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared as
    // bytes.
    EXPECT_EQ(QJsonDocument(row.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"date_type":null,"duration":45,"id":"s1","is_asap":true,"is_date_only":false,)"
                         R"("reason":"meeting","reasoned_body":null,"summary":"Lunch with Ana","target_date":1700000000789})"));
    EXPECT_EQ(db::InboxSuggestionModelData::fromJson(row.toJson()), row);
    // team_id and value are required and missing here, which raises a type error instead of giving
    // a half-filled record.
    EXPECT_THROW(db::MessageMemberModelData::fromJson(QJsonObject{{"id", "x"}}), quorin::TypeError);

    // A row record written leaves its null columns out.
    db::MessageMemberModelData member{"T-U", "T", "{}", std::nullopt};
    // By the upsert rule tested above, an absent name leaves the one already stored as it is.
    EXPECT_FALSE(member.toCompanion().name.present());
}

} // namespace

namespace {

TEST(SharedServer, TwoDatabaseObjectsOverOneFileWriteThroughOneConnection)
{
    // Declared before both databases, so the folder is removed after they have been destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    db::AppDatabase main(path);
    db::AppDatabase worker(path);
    QList<db::ConnectionModelCompanion> contacts;
    // The ids differ, so the count read later equals the 500 contacts sent; equal ids would be
    // merged by the upsert.
    for (int i = 0; i < 500; ++i) {
        const QString email = QStringLiteral("p%1@example.com").arg(i);
        contacts.append(db::ConnectionModelData{"g_" + email, email, QStringLiteral("P"), "g"}.toCompanion());
    }
    // Both started before either is awaited.
    auto upserting = db::upsertRows(main, db::connectionModel, contacts);
    auto batching = worker.batch({{QStringLiteral("INSERT INTO message_team_model VALUES (?, ?)"), {QStringLiteral("T1"), QStringLiteral("{}")}}});
    // Awaited in the opposite order to their start, so neither result may depend on the other
    // being collected first. Each object then reads what the other one wrote.
    await(std::move(batching));
    await(std::move(upserting));
    EXPECT_EQ(await(db::selectAllRows(worker, db::connectionModel)).size(), 500);
    EXPECT_EQ(await(db::selectAllRows(main, db::messageTeamModel)).size(), 1);
}

} // namespace
