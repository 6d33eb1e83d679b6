/*
 * Tests the cache store of the application database: how texts are split into rows, joined again,
 * held back for a while and written. Entries go in through writeCacheEntries, may wait as pending,
 * and reach the file on a flush, on a later request, on a timer or when the database object is
 * destroyed; reads combine pending entries with the file. The tests check the rows directly
 * through a separate raw SQLite connection, which also plants damaged rows and triggers that make
 * writes fail. Free functions for chunk names, decoding and batching are tested on their own, and
 * the last test kills a writing process to show that a value is replaced whole or not at all.
 */
#include "app/db/app_database.h"
#include "app/db/cache_store.h"
#include "tests/db/db_test_helpers.h"
#include "tests/db/raw_sqlite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using quorin::test::await;
using quorin::test::RawSqlite;
namespace db = quorin::db;
using namespace std::chrono_literals;

// The count is in bytes only because the fill is ASCII, where one character is one byte in UTF-8.
QString textOfBytes(qsizetype bytes, char fill = 'x')
{
    return QString(bytes, QChar::fromLatin1(fill));
}

// Every test gets its own folder and database file. read() goes through the long-lived database
// object and so sees pending entries, while readFile(), rowKeys() and RawSqlite look at the file
// itself; choose by which of the two a test is about.
class CacheTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("quorin.sqlite")); }
    // Created on first use, so a test that resets m_database gets a new object on the same file at
    // the next call, with nothing pending from the old one.
    db::AppDatabase &database()
    {
        if (!m_database)
            m_database = std::make_unique<db::AppDatabase>(path());
        return *m_database;
    }
    // Writes and waits until the entries are in the file.
    void store(const QList<db::CacheEntry> &entries)
    {
        await(database().writeCacheEntries(entries));
        await(database().flushCacheEntries());
    }
    std::optional<QString> read(const QString &key) { return readThrough(database(), key); }
    // What the file holds, through a second database object, which has no pending entries.
    std::optional<QString> readFile(const QString &key)
    {
        db::AppDatabase fileReader(path());
        return readThrough(fileReader, key);
    }
    // Turns "no entry" into an empty optional, which keeps a missing key apart from an entry whose
    // text is empty. A failed read leaves as the exception that await throws.
    static std::optional<QString> readThrough(db::AppDatabase &database, const QString &key)
    {
        const auto entries = await(database.readCacheEntries({key}));
        return entries.isEmpty() ? std::nullopt : std::optional(entries.first().value);
    }
    // An underscore in a LIKE pattern matches any one character and the prefix is open-ended, so
    // "tasks%" would also list the rows of a longer key such as "tasks_between_dates". Tests that
    // count rows therefore store no such key beside it.
    QStringList rowKeys(const QString &like)
    {
        RawSqlite file(path());
        return file.column(QStringLiteral("SELECT key FROM drift_model WHERE key LIKE '%1' ORDER BY key").arg(like));
    }

    // Declared before the database, so the folder is removed only after the database object has
    // gone and written what it still held.
    QTemporaryDir m_dir;
    std::unique_ptr<db::AppDatabase> m_database;
};

TEST_F(CacheTest, StoresAValueInChunksOfTenThousandBytesAndReadsItBack)
{
    // 25,000 bytes fill two chunks of 10,000 and leave 5,000 for the third.
    const QString text = textOfBytes(25'000);
    store({{QStringLiteral("tasks"), text}});
    RawSqlite file(path());
    EXPECT_EQ(file.column("SELECT key || ':' || length(value) FROM drift_model ORDER BY key"),
              (QStringList{QStringLiteral("tasks___0:10000"), QStringLiteral("tasks___1:10000"),
                           QStringLiteral("tasks___2:5000")}));
    EXPECT_EQ(read(QStringLiteral("tasks")), text);
}

TEST_F(CacheTest, AShorterValueReplacesALongerOneExactly)
{
    store({{QStringLiteral("tasks"), textOfBytes(25'000, 'a')}});
    const QString shorter = textOfBytes(5'000, 'b');
    store({{QStringLiteral("tasks"), shorter}});
    // Three rows shrink to one. If the surplus rows stayed, the read would append old text to the
    // new.
    EXPECT_EQ(rowKeys(QStringLiteral("tasks%")), QStringList{QStringLiteral("tasks___0")});
    EXPECT_EQ(read(QStringLiteral("tasks")), shorter);
}

TEST_F(CacheTest, EmptyTexts)
{
    // 12,000 bytes make two rows for "tasks", so the empty write that follows has something to
    // delete.
    store({{QStringLiteral("tasks"), textOfBytes(12'000)}, {QStringLiteral("pref"), QString()}});
    store({{QStringLiteral("tasks"), QString()}});
    // An empty text has no chunks, so a chunked key with an empty text cannot be told from one
    // that was never written and reads as absent.
    EXPECT_TRUE(rowKeys(QStringLiteral("tasks%")).isEmpty());
    EXPECT_EQ(read(QStringLiteral("tasks")), std::nullopt);
    // "pref" is stored whole, and an empty one is still an entry.
    EXPECT_EQ(read(QStringLiteral("pref")), QString());
    // Checks that the empty text is bound as a blob of no bytes; a NULL would give the type "null"
    // here.
    EXPECT_EQ(RawSqlite(path()).column("SELECT typeof(value) FROM drift_model WHERE key = 'pref'"),
              QStringList{QStringLiteral("blob")});
}

TEST_F(CacheTest, PrefIsStoredWholeHoweverLong)
{
    // As a chunked key this length would take three rows; "pref" keeps one row under its bare
    // name, without a number.
    const QString text = textOfBytes(30'000);
    store({{QStringLiteral("pref"), text}});
    EXPECT_EQ(rowKeys(QStringLiteral("pref%")), QStringList{QStringLiteral("pref")});
    EXPECT_EQ(read(QStringLiteral("pref")), text);
}

TEST_F(CacheTest, KeysWithACommonBeginningKeepTheirOwnChunks)
{
    const QString tasks = textOfBytes(15'000, 't');
    const QString between = textOfBytes(25'000, 'b');
    const QString underscore = QStringLiteral("inbox state");
    // The key "inbox_config_" ends in the character that the separator is made of. Its row
    // "inbox_config____0" begins with "inbox_config___", the row prefix of the shorter key, so
    // matching rows by prefix alone would hit both keys.
    store({{QStringLiteral("tasks"), tasks},
           {QStringLiteral("tasks_between_dates"), between},
           {QStringLiteral("inbox_config_"), underscore},
           {QStringLiteral("inbox_config"), QStringLiteral("other")}});
    // Rewriting the shorter keys must not touch the rows of the longer ones.
    store({{QStringLiteral("tasks"), QStringLiteral("t")}, {QStringLiteral("inbox_config"), QStringLiteral("o")}});
    EXPECT_EQ(read(QStringLiteral("tasks")), QStringLiteral("t"));
    EXPECT_EQ(read(QStringLiteral("tasks_between_dates")), between);
    EXPECT_EQ(read(QStringLiteral("inbox_config_")), underscore);
    EXPECT_EQ(read(QStringLiteral("inbox_config")), QStringLiteral("o"));
}

TEST_F(CacheTest, ChunksJoinInNumericOrderAcrossSplitCharacters)
{
    // 9,999 ASCII bytes then a three-byte character: every boundary falls inside one.
    QString text;
    // Each round adds 9,999 + 3 = 10,002 bytes, 100,020 in all, which makes ten full chunks and
    // one of 20 bytes. The first euro sign takes bytes 9,999 to 10,001, so the first chunk ends
    // after one of its three bytes.
    for (int i = 0; i < 10; ++i)
        text += textOfBytes(9'999, char('a' + i)) + QStringLiteral("€");
    store({{QStringLiteral("calendar_events"), text}});
    // More than ten chunks are needed here: sorted as text, chunk 10 would come between 1 and 2,
    // and the join would be in the wrong order.
    EXPECT_EQ(rowKeys(QStringLiteral("calendar_events%")).size(), 11);
    EXPECT_EQ(read(QStringLiteral("calendar_events")), text);
}

TEST_F(CacheTest, ChunksHoldExactlyTheUtf8BytesOfTheText)
{
    // Code units and bytes count differently: after 9,998 ASCII characters this pair takes bytes
    // 9,998 to 10,001 and is cut in half by the chunk boundary, while after 9,999 it is the code
    // units that are split at ten thousand.
    const QString pair = QStringLiteral("\U0001F600"); // four bytes, two code units
    const QChar high(0xd83d);
    const QChar low(0xde00);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"a pair straddles the first chunk boundary", textOfBytes(9'998) + pair + textOfBytes(20'000)},
        {"a pair ends the first ten thousand code units", textOfBytes(9'999) + pair + textOfBytes(10)},
        {"pairs only", QString(pair).repeated(7'000)},
        {"two- and three-byte characters", QStringLiteral("é€").repeated(9'000)},
        {"accented letters inside ASCII runs", QString(textOfBytes(21) + QStringLiteral("éü")).repeated(1'500)},
        {"lone surrogates inside and at the end", textOfBytes(9'999) + high + textOfBytes(3) + low + textOfBytes(9'995) + high},
        {"exactly two chunks", textOfBytes(20'000)},
        {"the same length in another letter", textOfBytes(20'000, 'y')},
        {"megabytes of mixed text", QString(textOfBytes(97) + QStringLiteral("€é")).repeated(52'000)},
        {"a short text after megabytes", QStringLiteral("é")},
    };
    // All cases write the same key, so each one also replaces the rows of the case before. The
    // order matters: the mixed text of 102 * 52,000 = 5,304,000 bytes takes 531 rows, and the
    // short text after it must bring them down to one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store({{QStringLiteral("tasks"), c.text}});
        const QByteArray expected = c.text.toUtf8();
        RawSqlite file(path());
        // Division rounded up: the 28,000 bytes of "pairs only" give (28,000 + 9,999) / 10,000 = 3
        // chunks.
        const qsizetype chunks = (expected.size() + db::kChunkBytes - 1) / db::kChunkBytes;
        ASSERT_EQ(rowKeys(QStringLiteral("tasks%")).size(), chunks);
        QByteArray stored;
        for (qsizetype i = 0; i < chunks; ++i) {
            const QByteArray chunk = file.blob(QStringLiteral("SELECT value FROM drift_model WHERE key = 'tasks___%1'").arg(i));
            // Every chunk but the last is full, and the last holds the rest: 10,000, 10,000 and
            // 8,000 for 28,000 bytes.
            EXPECT_EQ(chunk.size(), std::min(db::kChunkBytes, expected.size() - i * db::kChunkBytes)) << "chunk " << i;
            stored += chunk;
        }
        // Compared whole without printing megabytes on a failure.
        EXPECT_TRUE(stored == expected) << stored.size() << " bytes stored of " << expected.size();
        // Compared with the decoded bytes and not with the original text, because a lone surrogate
        // has no UTF-8 form and does not come back as it went in.
        EXPECT_TRUE(read(QStringLiteral("tasks")) == QString::fromUtf8(expected));
    }
}

TEST_F(CacheTest, StrayRowsOfAKeyAreIgnoredAndRemovedOnTheNextWrite)
{
    store({{QStringLiteral("tasks"), QStringLiteral("one")}});
    {
        RawSqlite file(path());
        // Neither suffix is a chunk number the store would write: "abc" is no number and "01" has
        // a leading zero. Taking "01" for 1 would add junk to the end of the text.
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("tasks___abc"), QByteArray("junk")});
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("tasks___01"), QByteArray("junk")});
    }
    EXPECT_EQ(read(QStringLiteral("tasks")), QStringLiteral("one"));
    store({{QStringLiteral("tasks"), QStringLiteral("two")}});
    EXPECT_EQ(rowKeys(QStringLiteral("tasks%")), QStringList{QStringLiteral("tasks___0")});
}

TEST_F(CacheTest, ReadsReturnFoundKeysInTheRequestedOrder)
{
    store({{QStringLiteral("tasks"), QStringLiteral("T")}, {QStringLiteral("calendars"), QStringLiteral("C")}});
    // The request is in the opposite order to the store above, and the unknown key is left out
    // without a gap or an error.
    const auto entries = await(database().readCacheEntries(
        {QStringLiteral("calendars"), QStringLiteral("unknown"), QStringLiteral("tasks")}));
    EXPECT_EQ(entries, (QList<db::CacheEntry>{{QStringLiteral("calendars"), QStringLiteral("C")},
                                              {QStringLiteral("tasks"), QStringLiteral("T")}}));
}

TEST_F(CacheTest, AValueThatIsNotUtf8FailsTheWholeRead)
{
    store({{QStringLiteral("tasks"), QStringLiteral("T")}});
    {
        RawSqlite file(path());
        // The row has a valid chunk name, so it is read as the value of "calendars", but neither
        // byte can occur in UTF-8. The good value of "tasks" is not returned on its own.
        file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("calendars___0"), QByteArray("\xff\xfe")});
    }
    EXPECT_THROW(await(database().readCacheEntries({QStringLiteral("tasks"), QStringLiteral("calendars")})),
                 db::DatabaseError);
}

TEST_F(CacheTest, ACharacterMayContinueInTheNextChunkButMustEndInIt)
{
    // The euro sign is E2 82 AC, so a chunk ending in E2 82 is complete only if the next one
    // starts with AC. In the third case "x" comes instead, and in the last there is no next chunk.
    const struct {
        const char *name;
        QList<QByteArray> chunks;
        std::optional<QString> text; // none: the read fails
    } cases[] = {
        {"three bytes split two and one", {"ab\xE2\x82", "\xAC" "cd"}, QStringLiteral("ab€cd")},
        {"four bytes split one and three", {"\xF0", "\x9F\x98\x80"}, QStringLiteral("\U0001F600")},
        {"continued by a character of its own", {"ab\xE2\x82", "xy"}, std::nullopt},
        {"never ended", {"ab", "cd\xE2\x82"}, std::nullopt},
    };
    store({{QStringLiteral("calendars"), QStringLiteral("C")}}); // creates the file
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            RawSqlite file(path());
            // Clears the rows of the previous case, which may have had more chunks; "calendars"
            // stays and keeps the table in use.
            file.exec("DELETE FROM drift_model WHERE key LIKE 'tasks%'");
            for (qsizetype i = 0; i < c.chunks.size(); ++i)
                file.insert("INSERT INTO drift_model VALUES (?, ?)", {QStringLiteral("tasks___%1").arg(i), c.chunks[i]});
        }
        // Nothing is pending for "tasks" in this test, so the read has to take the planted rows.
        if (c.text)
            EXPECT_EQ(read(QStringLiteral("tasks")), *c.text);
        else
            EXPECT_THROW(read(QStringLiteral("tasks")), db::DatabaseError);
    }
}

TEST_F(CacheTest, PendingWritesCoalesceAndTheLatestTextWins)
{
    // The first request of a quiet second waits; a second one opens the gate and
    // writes both requests' keys, with the newer text of a key written twice.
    await(database().writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("old")},
                                        {QStringLiteral("calendars"), QStringLiteral("C")}}));
    // The write's future is finished although nothing is in the file yet: awaiting a write does
    // not mean that the entries were stored.
    EXPECT_EQ(database().pendingCacheEntryCount(), 2);
    await(database().writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("new")}}));
    EXPECT_EQ(database().pendingCacheEntryCount(), 0);
    // The older text was never worth a write of its own; what counts is that one row is left and
    // that it holds the newer text.
    EXPECT_EQ(rowKeys(QStringLiteral("tasks%")), QStringList{QStringLiteral("tasks___0")});
    EXPECT_EQ(read(QStringLiteral("tasks")), QStringLiteral("new"));
    EXPECT_EQ(read(QStringLiteral("calendars")), QStringLiteral("C"));
}

TEST_F(CacheTest, ReadsSeeTheNewestTextWhileItWaitsToBeWritten)
{
    // A preference record saved and read back within the quiet second must not come
    // back as it was before the save.
    store({{QStringLiteral("pref"), QStringLiteral("old")},
           {QStringLiteral("tasks"), QStringLiteral("T")},
           {QStringLiteral("calendars"), QStringLiteral("C")}});
    // Three kinds of pending entry at once: one that replaces a stored text, one that empties a
    // stored key and one for a key the file does not have.
    await(database().writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("new")},
                                        {QStringLiteral("tasks"), QString()},
                                        {QStringLiteral("labels"), QStringLiteral("L")}}));
    // The checks below mean nothing if the entries have already been written, hence an ASSERT.
    ASSERT_EQ(database().pendingCacheEntryCount(), 3);
    const auto keys = QStringList{QStringLiteral("labels"), QStringLiteral("tasks"), QStringLiteral("calendars"),
                                  QStringLiteral("pref"), QStringLiteral("absent")};
    // "tasks" is missing although the file still holds "T", because its pending text is empty. The
    // order is that of the request, with pending and stored entries mixed.
    const QList<db::CacheEntry> expected{{QStringLiteral("labels"), QStringLiteral("L")},
                                         {QStringLiteral("calendars"), QStringLiteral("C")},
                                         {QStringLiteral("pref"), QStringLiteral("new")}};
    EXPECT_EQ(await(database().readCacheEntries(keys)), expected);
    // A flush started right after the read is queued behind it; the answer is the same.
    auto reading = database().readCacheEntries(keys);
    auto flushing = database().flushCacheEntries();
    EXPECT_EQ(await(std::move(reading)), expected);
    await(std::move(flushing));
    EXPECT_EQ(await(database().readCacheEntries(keys)), expected);
    // An empty "pref" is still an entry.
    await(database().writeCacheEntries({{QStringLiteral("pref"), QString()}}));
    // The pending empty text must win over the stored "new" and still count as an entry, unlike an
    // empty text under a chunked key.
    EXPECT_EQ(read(QStringLiteral("pref")), QString());
}

TEST_F(CacheTest, TheQuietTimerWritesWhatIsPendingWithoutAnotherRequest)
{
    // Gate opened by the first two requests; the third stays pending until the quiet second.
    await(database().writeCacheEntries({{QStringLiteral("a"), QStringLiteral("1")}}));
    await(database().writeCacheEntries({{QStringLiteral("b"), QStringLiteral("2")}}));
    await(database().writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{}")}}));
    EXPECT_EQ(database().pendingCacheEntryCount(), 1);
    // Three seconds leave room for the quiet second on a slow machine. No further write or flush
    // is made, since either could do the timer's work.
    EXPECT_TRUE(quorin::test::spinUntil([&] { return database().pendingCacheEntryCount() == 0; }, 3s));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return read(QStringLiteral("pref")).has_value(); }, 2s));
}

TEST_F(CacheTest, PendingEntriesAreWrittenWhenTheDatabaseObjectGoes)
{
    await(database().writeCacheEntries({{QStringLiteral("pref"), QStringLiteral("{\"a\":1}")}}));
    EXPECT_EQ(database().pendingCacheEntryCount(), 1);
    // The destructor has to write the entry itself. The read below creates a new object, which can
    // know the text only from the file.
    m_database.reset();
    EXPECT_EQ(read(QStringLiteral("pref")), QStringLiteral("{\"a\":1}"));
}

TEST_F(CacheTest, AFailedFlushReportsItsErrorAndKeepsItsEntries)
{
    // The first store creates the file and its table, without which the trigger could not be
    // attached.
    store({{QStringLiteral("x"), QStringLiteral("warm up")}});
    RawSqlite(path()).exec("CREATE TRIGGER refuse BEFORE INSERT ON drift_model WHEN NEW.key = 'tasks___0' "
                           "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    await(database().writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("T")}}));
    EXPECT_THROW(await(database().flushCacheEntries()), db::DatabaseError);
    // The entry must still be pending after the failure, or its text would be lost.
    EXPECT_EQ(database().pendingCacheEntryCount(), 1);
    RawSqlite(path()).exec("DROP TRIGGER refuse");
    // No new write request is made: with the trigger gone, the flush succeeds on the entry that
    // was kept.
    await(database().flushCacheEntries());
    EXPECT_EQ(read(QStringLiteral("tasks")), QStringLiteral("T"));
}

TEST_F(CacheTest, AnInterruptedWriteLeavesTheOldValueWhole)
{
    const QString old = textOfBytes(25'000, 'o');
    store({{QStringLiteral("tasks"), old}});
    // The new text is one chunk: its two surplus old chunks are deleted before chunk 0
    // is rewritten, and that rewrite fails. Everything must roll back together.
    RawSqlite(path()).exec("CREATE TRIGGER refuse BEFORE UPDATE ON drift_model WHEN NEW.key = 'tasks___0' "
                           "BEGIN SELECT RAISE(ABORT, 'interrupted'); END;");
    await(database().writeCacheEntries({{QStringLiteral("tasks"), QStringLiteral("new")}}));
    EXPECT_THROW(await(database().flushCacheEntries()), db::DatabaseError);
    // Read through a second object on purpose: the failed entry is still pending in the first one,
    // which would answer "new" and hide the state of the file.
    EXPECT_EQ(readFile(QStringLiteral("tasks")), old);
}

TEST_F(CacheTest, ClearingAllTablesEmptiesThemAndDropsPendingEntries)
{
    store({{QStringLiteral("tasks"), QStringLiteral("T")}, {QStringLiteral("pref"), QStringLiteral("P")}});
    // Puts a row in a table outside the cache, so the clearing is seen to reach further than the
    // cache rows.
    await(db::upsertRows(database(), db::connectionModel,
                         {db::ConnectionModelData{QStringLiteral("k_a@b"), QStringLiteral("a@b"), QStringLiteral("A"),
                                                  QStringLiteral("k")}
                              .toCompanion()}));
    await(database().writeCacheEntries({{QStringLiteral("calendars"), QStringLiteral("C")}}));
    // Connected after the inserts, so only the signals of the clearing are counted.
    QSignalSpy changed(database().events(), &db::DatabaseEvents::tablesChanged);
    await(database().clearAllTables());
    EXPECT_EQ(database().pendingCacheEntryCount(), 0);
    // Had the pending "calendars" entry survived the clearing, this flush would put it back and
    // the count below would not be 0.
    await(database().flushCacheEntries());
    RawSqlite file(path());
    for (const db::TableDefinition *table : db::allTables())
        EXPECT_EQ(file.column(QStringLiteral("SELECT count(*) FROM %1").arg(table->name)), QStringList{QStringLiteral("0")});
    ASSERT_EQ(changed.size(), 1);
    // One signal carries all nine names, so a listener is told once and not table by table.
    EXPECT_EQ(changed[0][0].toStringList().size(), 9);
}

TEST(CacheChunkNames, ChunkNumbersAreReadAfterTheKeyAndItsSeparator)
{
    struct Case {
        const char *row;
        const char *key;
        std::optional<int> index;
    };
    // The name must be the key, three underscores and a plain number. For key "inbox_config_" the
    // row "inbox_config____3" leaves "3"; for "inbox_config" it leaves "_3", which is no number,
    // so a row belongs to one key only. "tasks___1___0" leaves "1___0" and is refused for the same
    // reason.
    const Case cases[] = {
        {"tasks___0", "tasks", 0},         {"tasks___10", "tasks", 10},
        {"inbox_config____3", "inbox_config_", 3}, {"inbox_config____3", "inbox_config", std::nullopt},
        {"tasks___abc", "tasks", std::nullopt},   {"tasks___01", "tasks", std::nullopt},
        {"tasks__0", "tasks", std::nullopt},      {"tasks___1___0", "tasks", std::nullopt},
        {"tasks", "tasks", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::chunkIndexOf(QString::fromLatin1(c.row), QString::fromLatin1(c.key)), c.index) << c.row << " / " << c.key;
}

// Pieces decode as their joined bytes would in one strict decode: the same text, or a
// failure for the same malformed bytes, wherever the pieces are cut.
TEST(CacheUtf8Pieces, DecodeAsTheJoinedBytesWhereverThePiecesAreCut)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"two-, three- and four-byte characters", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
        {"the last code point", "\xF4\x8F\xBF\xBFq"},
        {"a stored replacement character", "x\xEF\xBF\xBDy"},
        {"a leading byte-order mark", "\xEF\xBB\xBF" "ab"},
        {"a byte-order mark inside", "a\xEF\xBB\xBF" "b"},
        {"ends inside a character", "ab\xE2\x82"},
        {"a four-byte character cut short", "\xF0\x9F\x98"},
        {"a character cut short by another", "\xE2\x82\xE2\x82\xAC"},
        {"a character cut short by ASCII", "\xE2\x82" "A"},
        {"a lone continuation byte", "a\x80" "b"},
        {"overlong forms", "\xC0\x80\xE0\x80\x80"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"beyond the last code point", "\xF4\x90\x80\x80"},
        {"a byte that never occurs", "ab\xFF"},
        {"characters between long ASCII runs",
         "0123456789abcdefghij\xC3\xA9" "0123456789abcdefghij\xE2\x82\xAC\xF0\x9F\x98\x80" "0123456789abcdefghij"},
        {"a byte-order mark before a long ASCII run", "\xEF\xBB\xBF" "0123456789abcdefghij0123456789"},
        {"a character cut short between long ASCII runs", "0123456789abcdefghij\xE2\x82" "0123456789abcdefghij"},
        {"a lone continuation byte in a long ASCII run", "0123456789abcdefghij\x80" "0123456789abcdefghij"},
        {"a character resumed after ASCII", "0123456789abcdefghij\xE2\x82" "0123456789abcdefghij\xAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Stateless makes the decoder report an unfinished character at the end as an error
        // instead of keeping it for a next call. Its result is the reference, so the cases need
        // not state the expected text or which of them are malformed.
        QStringDecoder whole(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString expected = whole.decode(c.bytes);
        const bool malformed = whole.hasError();
        const QByteArrayView bytes(c.bytes);
        // For n bytes there are n + 1 cuts into two pieces, the first and last of which have an
        // empty piece, and one cut into single bytes. The four bytes of "ab\xE2\x82" thus give six
        // cuts.
        QList<QList<QByteArrayView>> cuts;
        for (qsizetype at = 0; at <= bytes.size(); ++at)
            cuts.append({bytes.first(at), bytes.sliced(at)});
        QList<QByteArrayView> single;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            single.append(bytes.sliced(i, 1));
        // Single bytes spread one character over up to four pieces, so the decoder must carry its
        // state over more than one boundary.
        cuts.append(single);
        for (const QList<QByteArrayView> &pieces : cuts) {
            SCOPED_TRACE(testing::Message() << pieces.size() << " pieces, the first " << pieces.first().size() << " bytes");
            if (malformed)
                EXPECT_THROW(db::decodeUtf8(pieces, QStringLiteral("tasks")), db::DatabaseError);
            else
                EXPECT_EQ(db::decodeUtf8(pieces, QStringLiteral("tasks")), expected);
        }
    }
}

TEST(CacheBatches, GroupByRunningSumWithOversizedItemsAlone)
{
    // 10 + 20 = 30 fits in 50 but 30 more would make 60, so a new batch starts there and takes 30
    // + 5 = 35. The results are numbers of items, not sums.
    EXPECT_EQ(db::batchSizes({10, 20, 30, 5}, 50), (QList<qsizetype>{2, 2}));
    // 80 is over the limit by itself and still gets a batch, so no item is dropped; 10 cannot
    // share with 90, as 100 is too much.
    EXPECT_EQ(db::batchSizes({80, 10, 90}, 50), (QList<qsizetype>{1, 1, 1}));
    EXPECT_EQ(db::batchSizes({}, 50), QList<qsizetype>{});
}

// ---- a writer killed part-way -------------------------------------------------------

const char *kChildPathVariable = "QUORIN_DB_WRITER_CHILD";

// The chunk counts differ so that both directions are covered: going from four rows to two deletes
// some, and going back adds them.
QString childValue(int round)
{
    // Alternating 4-chunk and 2-chunk texts, each made of one letter, so any mix shows.
    return round % 2 == 0 ? textOfBytes(35'000, 'A') : textOfBytes(12'000, 'B');
}

// Runs only as the child of KilledWriterLeavesOldOrNewValueWhole.
TEST(CacheWriterChild, WritesUntilKilled)
{
    // The parent passes the file's path in the environment. Without it the test skips itself,
    // since in an ordinary run the loop below would never end.
    const QString path = qEnvironmentVariable(kChildPathVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    db::AppDatabase database(path);
    for (int round = 0;; ++round) {
        await(database.writeCacheEntries({{QStringLiteral("tasks"), childValue(round)}}));
        await(database.flushCacheEntries());
        // Reported only after the first flush, so from then on the file holds a complete value and
        // the parent may kill at any time.
        if (round == 0) {
            std::puts("ready");
            // Output to a pipe is buffered, so without the flush the parent could wait for the
            // word until its time runs out.
            std::fflush(stdout);
        }
    }
}

TEST(CacheWriterChild, KilledWriterLeavesOldOrNewValueWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorin.sqlite"));
    // All attempts use the same file, so each child after the first also starts on what a killed
    // one left behind. Several attempts with random delays raise the chance of hitting the middle
    // of a write.
    for (int attempt = 0; attempt < 6; ++attempt) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildPathVariable), path);
        child.setProcessEnvironment(environment);
        // Starts this same test program again, with a filter that runs nothing but the writing
        // test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CacheWriterChild.WritesUntilKilled")});
        ASSERT_TRUE(child.waitForStarted());
        QByteArray output;
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            // Collected over several reads, because the test framework prints to the same stream
            // and the word may arrive late or in parts.
            output += child.readAllStandardOutput();
            return output.contains("ready");
        }, 10s));
        // The upper bound is exclusive, so the child goes on writing for 20 to 199 milliseconds.
        quorin::test::spin(std::chrono::milliseconds(QRandomGenerator::global()->bounded(20, 200)));
        child.kill(); // SIGKILL: no clean-up of any kind
        // The process must be gone, and its locks on the file with it, before this process opens
        // the database.
        child.waitForFinished();

        db::AppDatabase database(path);
        const auto entries = await(database.readCacheEntries({QStringLiteral("tasks")}));
        ASSERT_EQ(entries.size(), 1);
        const QString value = entries.first().value;
        // Rounds alternate between two texts, so these two cover every value the child can have
        // written. EXPECT_TRUE with letter counts keeps a failure from printing up to 35,000
        // characters.
        EXPECT_TRUE(value == childValue(0) || value == childValue(1))
            << "attempt " << attempt << ": a mix of " << value.count(u'A') << " A and " << value.count(u'B') << " B";
    }
}

} // namespace
