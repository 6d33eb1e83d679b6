// Task figures beside their limits, printed as ratios at the end:
// - decoding 2,000 backend rows (four encrypted texts each) beside a raw JSON parse of
//   the same bytes plus a raw EVP loop (base64, key derivation, AES) over the same texts;
// - expanding 1,000 tasks with 100 recurring masters (40 daily for five years) into 300
//   day sections beside libical's raw iterator over the same rules and window, and
//   against one 16.7 ms frame.
//   quorin_task_bench --benchmark_repetitions=5

#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/features/task/data/task_entity.h"
#include "app/core/time/recurrence.h"
#include "app/features/task/data/task_expansion.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <libical/ical.h>
#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

using namespace quorin;

namespace {

// backendRows installs this as the encrypting passphrase and the raw EVP loop derives its keys
// from it, so both decode benchmarks open the same texts. A change here reaches both sides; a
// separate literal in either place would make the raw loop derive wrong keys.
const QString kPassphrase = QStringLiteral("bench-passphrase");

// Built on the first call and kept, so both decode benchmarks receive identical bytes and neither
// pays for the encryption. That first call also sets the process-wide passphrase, which has to
// happen before taskToJson runs.
QByteArray backendRows()
{
    static const QByteArray rows = [] {
        setEncryptionPassphrase(kPassphrase);
        QJsonArray array;
        for (int i = 0; i < 2000; ++i) {
            TaskEntity task;
            task.id = QStringLiteral("task-%1").arg(i);
            task.ownerId = QStringLiteral("owner");
            task.title = QStringLiteral("Follow up on the quarterly numbers %1").arg(i);
            task.description = QStringLiteral("Check the churn table, then send the summary to finance and the team.");
            // Starts are one hour apart: row 0 is 2025-09-01 09:00 UTC and row 1999 is 1,999 hours
            // later, 2025-11-23 16:00 UTC.
            task.startAt = QDateTime(QDate(2025, 9, 1), QTime(9, 0), Qt::UTC).addSecs(3600 * i);
            task.endAt = task.startAt->addSecs(1800);
            task.recurrenceEndAt = task.endAt;
            LinkedMailEntity mail;
            mail.hostMail = QStringLiteral("me@example.com");
            mail.fromName = QStringLiteral("Dana Finance");
            mail.title = QStringLiteral("Re: numbers");
            mail.messageId = QStringLiteral("m%1").arg(i);
            mail.threadId = mail.messageId;
            mail.date = *task.startAt;
            // Exactly one linked mail per row: its title and from_name, with the task's title and
            // description, make up the four encrypted texts. The raw loop reads index 0 of
            // linked_mails and relies on this entry being there.
            task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{mail});
            array.append(taskToJson(task, false));
        }
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }();
    return rows;
}

void BM_DecodeBackendRows(benchmark::State &state)
{
    // Fetched ahead of the loop so that building the rows stays out of the timing; the JSON parse
    // is inside it, as in the raw loop.
    const QByteArray rows = backendRows();
    for (auto _ : state) {
        const QJsonArray array = QJsonDocument::fromJson(rows).array();
        QList<TaskEntity> tasks;
        tasks.reserve(array.size());
        for (const QJsonValue &row : array)
            tasks.append(taskFromJson(row.toObject(), false));
        // Keeps the compiler from dropping the decoded list, whose contents nothing else reads.
        benchmark::DoNotOptimize(tasks.data());
    }
}

// The same bytes parsed, and each encrypted text opened with EVP alone.
void BM_DecodeLimit_RawParseAndEvp(benchmark::State &state)
{
    const QByteArray rows = backendRows();
    const QByteArray pass = kPassphrase.toUtf8();
    // One context serves every text, since EVP_DecryptInit_ex starts it afresh each time. The loop
    // thus measures key derivation and AES rather than allocation.
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    // Both buffers are reused without growing, so a text has to fit in 4096 bytes once its base64
    // is decoded. Longer bench texts would need larger buffers here.
    QByteArray decoded(4096, Qt::Uninitialized);
    QByteArray opened(4096, Qt::Uninitialized);
    const auto open = [&](const QJsonValue &value) {
        const QByteArray text = value.toString().toLatin1();
        // EVP_DecodeBlock counts the bytes that stand for '=' padding as data, so size can exceed
        // the real length by one or two. A 32-byte message becomes 44 base64 characters and comes
        // back as 33.
        const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
                                         reinterpret_cast<const unsigned char *>(text.constData()), int(text.size()));
        unsigned char key[32], iv[16];
        // Decoded layout: 8 bytes of header, 8 bytes of salt, then the ciphertext from byte 16.
        // The salt and passphrase go through one MD5 iteration count to give the 32-byte key and
        // 16-byte IV together, so both differ from text to text.
        EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), reinterpret_cast<const unsigned char *>(decoded.constData()) + 8,
                       reinterpret_cast<const unsigned char *>(pass.constData()), int(pass.size()), 1, key, iv);
        int written = 0, tail = 0;
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv);
        // The mask rounds the ciphertext length down to whole AES blocks, which removes the
        // surplus padding count from size: for 33 decoded bytes, (33 - 16) & ~15 is 16. Without it
        // a partial block would reach the cipher and the final step would fail.
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(opened.data()), &written,
                          reinterpret_cast<const unsigned char *>(decoded.constData()) + 16, (size - 16) & ~15);
        // With padding on, the update call holds back the last block; this call releases it
        // without its padding, so it has to write at the offset the update reached.
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(opened.data()) + written, &tail);
        benchmark::DoNotOptimize(opened.data());
    };
    for (auto _ : state) {
        const QJsonArray array = QJsonDocument::fromJson(rows).array();
        for (const QJsonValue &row : array) {
            const QJsonObject object = row.toObject();
            open(object.value(QStringLiteral("title")));
            open(object.value(QStringLiteral("description")));
            const QJsonObject mail = object.value(QStringLiteral("linked_mails")).toArray().at(0).toObject();
            open(mail.value(QStringLiteral("title")));
            open(mail.value(QStringLiteral("from_name")));
        }
    }
    EVP_CIPHER_CTX_free(context);
}

// ---- expansion ------------------------------------------------------------------------

const QDate kToday(2025, 9, 13);

// One group of recurring masters: count series share the rule, and each starts yearsBack years
// before kToday.
struct MasterShape {
    const char *rule;
    int yearsBack;
    int count;
};
// The counts add up to the 100 masters, and their order fixes the ids: benchTasks numbers them in
// sequence, so m0000 to m0039 are the daily ones.
const MasterShape kMasters[] = {{"FREQ=DAILY", 5, 40}, {"FREQ=WEEKLY;BYDAY=MO,TH", 2, 30}, {"FREQ=MONTHLY;BYMONTHDAY=15", 1, 30}};

// Gives 302 sections: one without a date, the overdue one, then 300 local midnights from
// 2025-09-13 to 2026-07-09.
QList<std::optional<QDateTime>> benchSections()
{
    QList<std::optional<QDateTime>> dates{std::nullopt, overdueSectionDate()};
    for (int i = 0; i < 300; ++i)
        dates.append(kToday.addDays(i).startOfDay(Qt::LocalTime));
    return dates;
}

// Yields 100 masters followed by 900 single tasks. The order and values are fixed, so runs can be
// compared with each other.
QList<TaskEntity> benchTasks()
{
    QList<TaskEntity> tasks;
    // Runs on across the shapes instead of restarting with each, which keeps the master ids
    // unique.
    int n = 0;
    for (const MasterShape &shape : kMasters) {
        for (int i = 0; i < shape.count; ++i, ++n) {
            TaskEntity master;
            master.id = QStringLiteral("m%1").arg(n, 4, 10, QLatin1Char('0'));
            master.title = QStringLiteral("Series %1").arg(n);
            master.rrule = RecurrenceRule::fromString(QString::fromLatin1(shape.rule));
            // A daily series begins on 2020-09-13, so about five years of its occurrences lie
            // before the window and the expansion has to get past them.
            master.startAt = QDateTime(kToday.addYears(-shape.yearsBack), QTime(8 + i % 10, 0), Qt::LocalTime);
            master.endAt = master.startAt->addSecs(1800);
            tasks.append(master);
        }
    }
    // The 900 tasks wrap around the 300 days, three to a day. Every ninth, 100 in all, names a
    // master as its series: task 45 gets 45 % 40 = 5, hence m0005. The modulus of 40 keeps these
    // on daily masters, and the zero padding has to match the master ids above.
    for (int i = 0; i < 900; ++i) {
        TaskEntity task;
        task.id = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
        task.title = QStringLiteral("Task %1").arg(i);
        task.startAt = QDateTime(kToday.addDays(i % 300), QTime(9 + i % 8, 0), Qt::LocalTime);
        task.endAt = task.startAt->addSecs(3600);
        // A stored occurrence row now and then.
        if (i % 9 == 0)
            task.recurringTaskId = QStringLiteral("m%1").arg(i % 40, 4, 10, QLatin1Char('0'));
        task.backgroundColor = QColor(0xF4, 0x43, 0x36);
        tasks.append(task);
    }
    return tasks;
}

void BM_ExpandTasks(benchmark::State &state)
{
    signedInNotifier().setValue(true);
    const QList<TaskEntity> tasks = benchTasks();
    const QList<std::optional<QDateTime>> sections = benchSections();
    // Stays empty throughout, so each iteration gets the same arguments and none is handed the
    // result of the one before.
    QList<TaskEntity> previous;
    size_t shown = 0;
    for (auto _ : state) {
        const VisibleTaskList visible = rebuildVisibleTasks(tasks, sections, previous);
        shown = visible.tasks.size();
        benchmark::DoNotOptimize(visible.tasks.constData());
    }
    // Written once after the loop from the last iteration's size; a changed count shows that the
    // workload changed, not just the speed.
    state.counters["visible"] = double(shown);
}

// The shared recurrence iterator alone on the same masters and window: the part of the
// expansion that is not the task code's.
void BM_ExpandPart_SharedIterator(benchmark::State &state)
{
    signedInNotifier().setValue(true);
    const QList<TaskEntity> tasks = benchTasks();
    // The same bounds as the libical benchmark: from midnight of 2025-09-13 up to midnight of
    // 2026-07-09. Series start at 08:00 or later, so the last day's own occurrences fall outside
    // in both.
    RecurrenceWindow bounds;
    bounds.after = kToday.startOfDay(Qt::LocalTime);
    bounds.includeAfter = true;
    bounds.before = kToday.addDays(299).startOfDay(Qt::LocalTime);
    size_t count = 0;
    for (auto _ : state) {
        // Reset in each iteration so the counter reports one pass over the masters, not a total
        // that grows with the iteration count.
        count = 0;
        for (const TaskEntity &task : tasks) {
            if (task.rrule)
                count += expandRecurrence(*task.rrule, *task.startAt, bounds).size();
        }
    }
    state.counters["occurrences"] = double(count);
}

// libical's iterator over the same rules and window, each series started a month before
// the window (libical's own set_start steps from the series' start, so it is no faster):
// the floor of producing these instances.
void BM_ExpandLimit_LibicalIterator(benchmark::State &state)
{
    struct Series {
        icalrecurrencetype rule;
        icaltimetype start;
    };
    // Rules are parsed here, ahead of the timed loop, so the floor covers iteration alone.
    std::vector<Series> series;
    int n = 0;
    for (const MasterShape &shape : kMasters) {
        for (int i = 0; i < shape.count; ++i, ++n) {
            const QDate day = kToday.addDays(-32);
            // The null time clears every field, leaving minutes, seconds and zone unset. The
            // window ends are built the same way, so the comparisons work on plain wall-clock
            // values with no zone conversion.
            icaltimetype start = icaltime_null_time();
            start.year = day.year();
            start.month = day.month();
            start.day = day.day();
            start.hour = 8 + i % 10;
            series.push_back({icalrecurrencetype_from_string(shape.rule), start});
        }
    }
    icaltimetype windowStart = icaltime_null_time();
    windowStart.year = kToday.year();
    windowStart.month = kToday.month();
    windowStart.day = kToday.day();
    const QDate last = kToday.addDays(299);
    icaltimetype windowEnd = icaltime_null_time();
    windowEnd.year = last.year();
    windowEnd.month = last.month();
    windowEnd.day = last.day();
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        for (const Series &one : series) {
            // An iterator runs forward once, so each pass needs a new one, freed after the inner
            // loop. The rules carry no COUNT or UNTIL, so it is the windowEnd test that stops
            // them.
            icalrecur_iterator *iterator = icalrecur_iterator_new(one.rule, one.start);
            for (icaltimetype next = icalrecur_iterator_next(iterator);
                 !icaltime_is_null_time(next) && icaltime_compare(next, windowEnd) < 0; next = icalrecur_iterator_next(iterator)) {
                // Skips the lead-in before the window. A daily series starting 2025-08-12 steps
                // through 331 instances: the first 32 are passed over and 299 are counted.
                if (icaltime_compare(next, windowStart) >= 0)
                    ++count;
                benchmark::DoNotOptimize(next);
            }
            icalrecur_iterator_free(iterator);
        }
    }
    state.counters["occurrences"] = double(count);
}

// Prints the table as usual and keeps the mean real time of every benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions, the single runs are stored first and overwrite one another, then
            // the mean, reported after them, replaces them. Median, deviation and the like are
            // skipped so they can't overwrite it. Without repetitions the one run stands.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean")
                continue;
            // The bare function name leaves out suffixes for arguments or repetitions, so main can
            // look results up by the plain benchmark name.
            const std::string name = run.run_name.function_name;
            // The adjusted time is in the benchmark's display unit; dividing by that unit's
            // multiplier stores seconds. 12.5 ms becomes 12.5 / 1000 = 0.0125.
            m_times[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    // Prints nothing when either benchmark did not run, for instance under a filter, or when the
    // limit's time is not positive and can't be divided by.
    void printRatio(const char *label, const std::string &measured, const std::string &limit) const
    {
        const auto a = m_times.find(measured);
        const auto b = m_times.find(limit);
        if (a == m_times.end() || b == m_times.end() || b->second <= 0)
            return;
        std::printf("%s: %.2fx its limit (%.3f ms vs %.3f ms)\n", label, a->second / b->second, a->second * 1e3, b->second * 1e3);
    }
    // Returns -1 for a benchmark with no recorded time, which main tests for before printing.
    double seconds(const std::string &name) const
    {
        const auto found = m_times.find(name);
        return found == m_times.end() ? -1 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

// The function names registered here are the keys main passes to the reporter. Renaming one
// without the other makes its ratio line silently disappear.
BENCHMARK(BM_DecodeBackendRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLimit_RawParseAndEvp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandTasks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandPart_SharedIterator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandLimit_LibicalIterator)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A pinned zone, as the tests have: without TZ the C library looks at /etc/localtime
    // on every local-time conversion.
    setenv("TZ", "Europe/Berlin", 0);
    tzset();
    QCoreApplication application(argc, argv);
    // Takes the benchmark flags out of argv, and has to run before the benchmarks so that filters
    // and repetitions apply.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("decode 2,000 backend rows", "BM_DecodeBackendRows", "BM_DecodeLimit_RawParseAndEvp");
    reporter.printRatio("expand 1,000 tasks into 300 sections", "BM_ExpandTasks", "BM_ExpandLimit_LibicalIterator");
    reporter.printRatio("the shared recurrence iterator alone", "BM_ExpandPart_SharedIterator", "BM_ExpandLimit_LibicalIterator");
    const double expand = reporter.seconds("BM_ExpandTasks");
    if (expand >= 0)
        std::printf("expansion: %.2f ms of a 16.7 ms frame\n", expand * 1e3);
    benchmark::Shutdown();
    return 0;
}
