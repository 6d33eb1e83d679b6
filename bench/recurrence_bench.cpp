// Expanding ten years of a daily rule and of a weekly rule on three weekdays, beside
// libical's own iterator loop over the same rule (the floor our expansion stands on).

#include "app/core/time/recurrence.h"

#include <libical/ical.h>

#include <QTimeZone>

#include <benchmark/benchmark.h>

using namespace quorin;

namespace {

const QDateTime kStart(QDate(2024, 1, 1), QTime(9, 0), QTimeZone("Europe/Berlin"));

void expandTenYears(benchmark::State &state, const char *rule)
{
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

void libicalTenYears(benchmark::State &state, const char *rule)
{
    const icalrecurrencetype parsed = icalrecurrencetype_from_string(rule);
    const icaltimetype start = icaltime_from_string("20240101T090000");
    const icaltimetype end = icaltime_from_string("20340101T090000");
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        icalrecur_iterator *iterator = icalrecur_iterator_new(parsed, start);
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

BENCHMARK(BM_Expand_Daily10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libical_Daily10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Expand_Weekly3Days10y)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libical_Weekly3Days10y)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
