// The database's cache and table writes beside a plain sqlite3 loop that moves the same
// bytes in one transaction (the limit; the written bytes come already encoded). Pairs:
// BM_Cache*/BM_PlainCache* and BM_UpsertRows/BM_PlainUpsertRows, seven interleaved runs
// each unless told otherwise, printed at the end as medians and ratios.

#include "app/db/app_database.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/support/async_test.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace db = quorin::db;

// Generous enough for a run under valgrind, where a 20 MiB step takes many seconds.
template<typename Task>
auto runAsync(Task task)
{
    return quorin::test::runAsync(std::move(task), std::chrono::minutes(10));
}

// The text is pure ASCII, so its length in characters equals its length in UTF-8 bytes and one
// number serves both sides of a pair. Every 97th character becomes a letter: position 0 gets 'a',
// position 97 gets 't' (97 % 26 = 19), and the rest stay 'x'.
QString valueOfBytes(qsizetype bytes)
{
    QString text(bytes, u'x');
    for (qsizetype i = 0; i < bytes; i += 97)
        text[i] = QChar(u'a' + char(i % 26));
    return text;
}

// The database file is made (its tables created) by the first job; like the raw
// connection's set-up, that happens before the timed loop.
void openBeforeTiming(db::AppDatabase &database)
{
    runAsync(database.select(QStringLiteral("SELECT 1")));
}

// A raw connection with the same settings as the database server's.
struct Plain {
    explicit Plain(const QString &path)
    {
        // The temporary from toUtf8() lives until the call ends, which is long enough for
        // sqlite3_open.
        sqlite3_open(path.toUtf8().constData(), &handle);
        sqlite3_exec(handle, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                             "CREATE TABLE IF NOT EXISTS drift_model (\"key\" TEXT NOT NULL, \"value\" BLOB NOT NULL, PRIMARY KEY (\"key\"));",
                     nullptr, nullptr, nullptr);
        // The suggestion table's SQL comes from the app's own model, so the raw side gets the same
        // columns without a second copy of the definition to keep in step.
        sqlite3_exec(handle, db::InboxSuggestionModel::definition().createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses while prepared statements are still open, so the functions using this
    // handle finalize theirs first. The benchmarks declare a Plain after its QTemporaryDir, so the
    // connection closes before the directory is removed.
    ~Plain() { sqlite3_close(handle); }
    sqlite3 *handle = nullptr;
};

// The bytes come already encoded: the reference does no more than sqlite3 itself must.
void plainWriteChunks(sqlite3 *handle, const QByteArray &bytes)
{
    // One transaction spans the loop; without it each step would commit on its own and the commits
    // would dominate the time. IMMEDIATE takes the write lock here rather than at the first
    // insert.
    sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *upsert = nullptr;
    // Prepared once per call and reused for the chunks. Repeated calls produce the same keys, so
    // the first call inserts and later ones update those rows, which keeps the table from growing
    // with the iterations.
    sqlite3_prepare_v2(handle,
                       "INSERT INTO drift_model (\"key\", \"value\") VALUES (?, ?) ON CONFLICT(\"key\") DO UPDATE SET "
                       "\"key\" = excluded.\"key\", \"value\" = excluded.\"value\"",
                       -1, &upsert, nullptr);
    // Offset walks the bytes while i numbers the chunks. For 1 MiB (1,048,576 bytes) that gives
    // 105 chunks: 104 full ones and a last one of 8,576 bytes starting at offset 1,040,000. An
    // empty array binds nothing and commits an empty transaction.
    for (qsizetype offset = 0, i = 0; offset < bytes.size(); offset += 10'000, ++i) {
        const QByteArray key = "tasks___" + QByteArray::number(i);
        // SQLITE_TRANSIENT makes sqlite3 take its own copy during the bind, so the key may go out
        // of scope at the end of the pass.
        sqlite3_bind_text(upsert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(upsert, 2, bytes.constData() + offset, int(std::min<qsizetype>(10'000, bytes.size() - offset)),
                          SQLITE_TRANSIENT);
        sqlite3_step(upsert);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
}

QString plainReadChunks(sqlite3 *handle)
{
    sqlite3_stmt *select = nullptr;
    // The backtick is the character right after the underscore in ASCII, so this half-open range
    // holds exactly the keys that begin with "tasks___", and the primary key's index can serve it.
    sqlite3_prepare_v2(handle, "SELECT \"key\", \"value\" FROM drift_model WHERE \"key\" >= 'tasks___' AND \"key\" < 'tasks__`'",
                       -1, &select, nullptr);
    QList<std::pair<int, QByteArray>> chunks;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const QByteArray key(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
        // The prefix has eight characters, so mid(8) leaves the chunk number: "tasks___12" gives
        // 12. The bytes are copied because the column pointers are valid only until the next step.
        chunks.append({key.mid(8).toInt(),
                       QByteArray(static_cast<const char *>(sqlite3_column_blob(select, 1)), sqlite3_column_bytes(select, 1))});
    }
    sqlite3_finalize(select);
    // Keys come back in text order at best, where "tasks___10" stands before "tasks___2", so the
    // chunks are put in numeric order before joining.
    std::sort(chunks.begin(), chunks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray joined;
    for (const auto &chunk : chunks)
        joined += chunk.second;
    // Decoding waits until the chunks are joined, since a cut at a fixed byte count may fall
    // inside a multi-byte character.
    return QString::fromUtf8(joined);
}

void BM_CacheWrite(benchmark::State &state)
{
    // Declared before the database so that it is destroyed after it; the files are removed once
    // the database object is gone.
    QTemporaryDir dir;
    db::AppDatabase database(dir.filePath("bench.sqlite"));
    openBeforeTiming(database);
    const QString text = valueOfBytes(state.range(0));
    for (auto _ : state) {
        // The write and the flush are both awaited inside the loop, so an iteration's time
        // includes the flush.
        runAsync(database.writeCacheEntries({{QStringLiteral("tasks"), text}}));
        runAsync(database.flushCacheEntries());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainCacheWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    Plain plain(dir.filePath("plain.sqlite"));
    // The conversion to UTF-8 happens before the loop, so it is not part of the reference's time,
    // while BM_CacheWrite hands over a QString.
    const QByteArray bytes = valueOfBytes(state.range(0)).toUtf8();
    for (auto _ : state)
        plainWriteChunks(plain.handle, bytes);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CacheRead(benchmark::State &state)
{
    QTemporaryDir dir;
    db::AppDatabase database(dir.filePath("bench.sqlite"));
    openBeforeTiming(database);
    const QString text = valueOfBytes(state.range(0));
    runAsync(database.writeCacheEntries({{QStringLiteral("tasks"), text}}));
    runAsync(database.flushCacheEntries());
    for (auto _ : state) {
        const auto entries = runAsync(database.readCacheEntries({QStringLiteral("tasks")}));
        // Only the length is compared, which costs next to nothing inside the timed loop but would
        // not notice changed characters.
        if (entries.value(0).value.size() != text.size())
            state.SkipWithError("read back the wrong text");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainCacheRead(benchmark::State &state)
{
    QTemporaryDir dir;
    Plain plain(dir.filePath("plain.sqlite"));
    const QString text = valueOfBytes(state.range(0));
    plainWriteChunks(plain.handle, text.toUtf8());
    for (auto _ : state) {
        if (plainReadChunks(plain.handle).size() != text.size())
            state.SkipWithError("read back the wrong text");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Distinct i give distinct ids, so 10,000 calls make 10,000 separate rows. The optional fields
// that the plain benchmark dereferences must be set here; is_date_only is left alone, and the
// plain statement writes NULL for it.
db::InboxSuggestionModelData row(int i)
{
    db::InboxSuggestionModelData data;
    data.id = QStringLiteral("suggestion-%1").arg(i);
    data.reason = QStringLiteral("meeting");
    data.summary = QStringLiteral("Summary of item %1").arg(i);
    data.target_date = QDateTime::fromSecsSinceEpoch(1'700'000'000 + i);
    data.duration = 30;
    data.is_asap = i % 2 == 0;
    return data;
}

void BM_UpsertRows(benchmark::State &state)
{
    QTemporaryDir dir;
    db::AppDatabase database(dir.filePath("bench.sqlite"));
    openBeforeTiming(database);
    QList<db::InboxSuggestionModelCompanion> rows;
    // The companions are made before the loop, so building them is not timed.
    for (int i = 0; i < state.range(0); ++i)
        rows.append(row(i).toCompanion());
    for (auto _ : state)
        runAsync(db::upsertRows(database, db::inboxSuggestionModel, rows));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainUpsertRows(benchmark::State &state)
{
    QTemporaryDir dir;
    Plain plain(dir.filePath("plain.sqlite"));
    QList<db::InboxSuggestionModelData> rows;
    for (int i = 0; i < state.range(0); ++i)
        rows.append(row(i));
    for (auto _ : state) {
        sqlite3_exec(plain.handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *upsert = nullptr;
        // The statement is prepared anew in each iteration, inside the timed part. The first
        // iteration inserts the rows; later ones meet the same ids and take the update branch.
        sqlite3_prepare_v2(plain.handle,
                           "INSERT INTO inbox_suggestion_model (id, summary, reason, target_date, duration, is_asap, is_date_only) "
                           "VALUES (?, ?, ?, ?, ?, ?, NULL) ON CONFLICT(id) DO UPDATE SET id = excluded.id, summary = excluded.summary, "
                           "reason = excluded.reason, target_date = excluded.target_date, duration = excluded.duration, "
                           "is_asap = excluded.is_asap, is_date_only = excluded.is_date_only",
                           -1, &upsert, nullptr);
        for (const auto &data : rows) {
            // These conversions run inside the timed loop, unlike the cache reference's. The byte
            // arrays are named so that their pointers stay valid through the binds.
            const QByteArray id = data.id.toUtf8(), summary = data.summary->toUtf8(), reason = data.reason.toUtf8();
            sqlite3_bind_text(upsert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 2, summary.constData(), int(summary.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 3, reason.constData(), int(reason.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(upsert, 4, data.target_date->toSecsSinceEpoch());
            sqlite3_bind_int64(upsert, 5, *data.duration);
            sqlite3_bind_int64(upsert, 6, *data.is_asap ? 1 : 0);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        sqlite3_finalize(upsert);
        sqlite3_exec(plain.handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One statement's trip to the worker thread and back: the fixed cost of every call.
void BM_RoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    db::AppDatabase database(dir.filePath("bench.sqlite"));
    openBeforeTiming(database);
    const QString sql = QStringLiteral("SELECT 1");
    for (auto _ : state)
        runAsync(database.select(sql));
}

constexpr int64_t kMiB = 1024 * 1024;

// With a fixed iteration count (`--iterations=N`) two runs under callgrind differ by
// exactly the cost of the extra iterations, set-up excluded:
//   valgrind --tool=callgrind quorin_db_bench --iterations=20 --benchmark_filter=...
void registerBenchmarks(int64_t iterations)
{
    const auto add = [iterations](const char *name, void (*function)(benchmark::State &), benchmark::TimeUnit unit,
                                  std::initializer_list<int64_t> args) {
        benchmark::internal::Benchmark *bench = benchmark::RegisterBenchmark(name, function);
        for (int64_t arg : args)
            bench->Arg(arg);
        // Real time is needed because the statements run on a worker thread, whose work the
        // calling thread's CPU time would miss. It also adds "/real_time" to the benchmark's name,
        // which main relies on when it looks up medians.
        bench->Unit(unit)->UseRealTime();
        if (iterations > 0)
            bench->Iterations(iterations);
    };
    // The sizes become part of the names (20 * kMiB gives "/20971520"), so a change here needs the
    // same change in main's pairs.
    add("BM_CacheWrite", BM_CacheWrite, benchmark::kMillisecond, {kMiB, 20 * kMiB});
    add("BM_PlainCacheWrite", BM_PlainCacheWrite, benchmark::kMillisecond, {kMiB, 20 * kMiB});
    add("BM_CacheRead", BM_CacheRead, benchmark::kMillisecond, {kMiB, 20 * kMiB});
    add("BM_PlainCacheRead", BM_PlainCacheRead, benchmark::kMillisecond, {kMiB, 20 * kMiB});
    add("BM_RoundTrip", BM_RoundTrip, benchmark::kMicrosecond, {});
    add("BM_UpsertRows", BM_UpsertRows, benchmark::kMillisecond, {10'000});
    add("BM_PlainUpsertRows", BM_PlainUpsertRows, benchmark::kMillisecond, {10'000});
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator runs glibc's own policy, as in the program.
    QCoreApplication application(argc, argv);
    int64_t iterations = 0;
    const QByteArray iterationsFlag = "--iterations=";
    for (int i = 1; i < argc; ++i) {
        // The flag is the program's own, so it is removed before the library sees the arguments.
        // With {program, --iterations=20, --benchmark_filter=X}, the filter moves to index 1 and
        // argc drops to 2. Text that is no number gives 0, which leaves the iteration count to the
        // library.
        if (QByteArray(argv[i]).startsWith(iterationsFlag)) {
            iterations = QByteArray(argv[i]).mid(iterationsFlag.size()).toLongLong();
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    registerBenchmarks(iterations);
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    struct Pair {
        const char *what;
        std::string ours;
        std::string plain;
    };
    const std::string suffix = "/real_time";
    const Pair pairs[] = {
        {"cache write, 1 MiB", "BM_CacheWrite/1048576", "BM_PlainCacheWrite/1048576"},
        {"cache write, 20 MiB", "BM_CacheWrite/20971520", "BM_PlainCacheWrite/20971520"},
        {"cache read, 1 MiB", "BM_CacheRead/1048576", "BM_PlainCacheRead/1048576"},
        {"cache read, 20 MiB", "BM_CacheRead/20971520", "BM_PlainCacheRead/20971520"},
        {"upsert 10,000 rows", "BM_UpsertRows/10000", "BM_PlainUpsertRows/10000"},
    };
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    std::printf("%-22s %12s %12s %8s\n", "", "Quorin ms", "sqlite3 ms", "ratio");
    for (const Pair &pair : pairs) {
        // The lookup name must match the library's spelling part by part: with --iterations=20 the
        // first pair becomes "BM_CacheWrite/1048576/iterations:20/real_time", without it
        // "BM_CacheWrite/1048576/real_time".
        const std::string ours = pair.ours + (iterations > 0 ? "/iterations:" + std::to_string(iterations) : "") + suffix;
        const std::string plain = pair.plain + (iterations > 0 ? "/iterations:" + std::to_string(iterations) : "") + suffix;
        const double quorin = reporter.realMedian(ours);
        const double reference = reporter.realMedian(plain);
        // A pair is printed only when both medians are positive, which also keeps the ratio from
        // dividing by zero. BM_RoundTrip has no plain counterpart and so no row here.
        if (quorin > 0 && reference > 0)
            std::printf("%-22s %12.3f %12.3f %8.2f\n", pair.what, quorin, reference, quorin / reference);
    }
    benchmark::Shutdown();
    return 0;
}
