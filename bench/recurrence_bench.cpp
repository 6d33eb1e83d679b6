// Expanding ten years of a daily rule and of a weekly rule on three weekdays, beside
// libical's own iterator loop over the same rule (the floor our expansion stands on):
// seven interleaved runs each unless told otherwise, printed at the end as medians and
// ratios.

#include "app/core/time/recurrence.h"
#include "bench/bench_ratio_reporter.h"

#include <libical/ical.h>

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <vector>

using namespace quorin;

namespace {

// A Monday, so the first day fits both the daily rule and BYDAY=MO,WE,FR. The libical side repeats
// this date and the end date as strings, so change them together.
const QDateTime kStart(QDate(2024, 1, 1), QTime(9, 0), QTimeZone("Europe/Berlin"));

void expandTenYears(benchmark::State &state, const char *rule)
{
    // Parsed once outside the timed loop, so the figure covers only the expansion.
    const RecurrenceRule parsed = RecurrenceRule::fromString(QString::fromLatin1(rule));
    RecurrenceWindow window;
    window.before = kStart.addYears(10);
    size_t count = 0;
    for (auto _ : state) {
        const QList<QDateTime> occurrences = expandRecurrence(parsed, kStart, window);
        count = occurrences.size();
        benchmark::DoNotOptimize(occurrences.constData());
    }
    state.counters["occurrences"] = double(count);
}

// Walks the iterator one occurrence at a time and keeps no list, so it does no work for storing
// results.
void libicalTenYears(benchmark::State &state, const char *rule)
{
    const icalrecurrencetype parsed = icalrecurrencetype_from_string(rule);
    // Without a trailing Z or a zone this is a floating time, so libical steps through plain
    // calendar dates, while kStart carries a real zone.
    const icaltimetype start = icaltime_from_string("20240101T090000");
    const icaltimetype end = icaltime_from_string("20340101T090000");
    size_t count = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports one expansion and not the sum of all passes.
        count = 0;
        icalrecur_iterator *iterator = icalrecur_iterator_new(parsed, start);
        // The rules have no COUNT or UNTIL, so the end date stops the loop. It is exclusive: the
        // daily rule gives 3650 days plus the leap days of 2024, 2028 and 2032, 3653 in all.
        for (icaltimetype next = icalrecur_iterator_next(iterator);
             !icaltime_is_null_time(next) && icaltime_compare(next, end) < 0;
             next = icalrecur_iterator_next(iterator)) {
            benchmark::DoNotOptimize(next);
            ++count;
        }
        icalrecur_iterator_free(iterator);
    }
    state.counters["occurrences"] = double(count);
}

void BM_Expand_Daily10y(benchmark::State &state) { expandTenYears(state, "FREQ=DAILY"); }
void BM_Libical_Daily10y(benchmark::State &state) { libicalTenYears(state, "FREQ=DAILY"); }
void BM_Expand_Weekly3Days10y(benchmark::State &state) { expandTenYears(state, "FREQ=WEEKLY;BYDAY=MO,WE,FR"); }
void BM_Libical_Weekly3Days10y(benchmark::State &state) { libicalTenYears(state, "FREQ=WEEKLY;BYDAY=MO,WE,FR"); }

} // namespace

// The function names become the run names that main looks up as strings, so a rename has to be
// made there too.
BENCHMARK(BM_Expand_Daily10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libical_Daily10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Expand_Weekly3Days10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libical_Weekly3Days10y)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    const std::pair<const char *, const char *> pairs[] = {{"BM_Expand_Daily10y", "BM_Libical_Daily10y"},
                                                         {"BM_Expand_Weekly3Days10y", "BM_Libical_Weekly3Days10y"}};
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    std::printf("%-26s %12s %12s %8s\n", "", "Quorin us", "libical us", "ratio");
    for (const auto &[ours, plain] : pairs) {
        const double quorin = reporter.realMedian(ours);
        const double reference = reporter.realMedian(plain);
        // A pair lacking a positive median gets no row, which also rules out dividing by zero.
        // Adding 3 to the name skips "BM_", leaving "Expand_Daily10y".
        if (quorin > 0 && reference > 0)
            std::printf("%-26s %12.1f %12.1f %8.2f\n", ours + 3, quorin, reference, quorin / reference);
    }
    benchmark::Shutdown();
    return 0;
}
