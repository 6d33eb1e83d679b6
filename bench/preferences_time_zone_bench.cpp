// The time-zone picker of the settings: building its entries from the zone database
// (the limit is 50 ms) beside the plainest list of zone names, and narrowing the list for
// one typed character (the limit is 2 ms per keystroke) beside a plain case-insensitive
// QStringList filter over the same names and cities.

#include "bench/bench_ratio_reporter.h"
#include "app/features/preferences/application/time_zone_entries.h"
#include "app/features/preferences/ui/time_zone_picker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quorin;
using namespace quorin::preferences;

namespace {

// What a person types, one keystroke at a time, then erases again.
const QStringList &keystrokes()
{
    static const QStringList typed = [] {
        const QString text = QStringLiteral("new york");
        QStringList out;
        for (qsizetype i = 1; i <= text.size(); ++i)
            out << text.left(i);
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            out << text.left(i);
        return out;
    }();
    return typed;
}

void BM_BuildTimeZoneEntries(benchmark::State &state)
{
    loadTimeZoneDatabase();
    const QDateTime at = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTimeZoneEntries(at));
}
BENCHMARK(BM_BuildTimeZoneEntries)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainZoneNameList(benchmark::State &state)
{
    for (auto _ : state) {
        QStringList names;
        for (const QByteArray &id : QTimeZone::availableTimeZoneIds())
            names << QString::fromLatin1(id);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_PlainZoneNameList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One keystroke through the picker's model: the filter and the list's reset.
void BM_PickerKeystroke(benchmark::State &state)
{
    TimeZoneListModel model(buildTimeZoneEntries(), std::nullopt);
    const QStringList &typed = keystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        model.setSearch(typed.at(next));
        benchmark::DoNotOptimize(model.rowCount());
        next = (next + 1) % typed.size();
    }
}
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainQStringListFilter(benchmark::State &state)
{
    QStringList texts;
    for (const TimeZoneEntry &entry : buildTimeZoneEntries())
        texts << entry.city + u'\n' + entry.region + u'\n' + entry.offsetLabel + u'\n' + entry.name;
    const QStringList &typed = keystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.filter(typed.at(next), Qt::CaseInsensitive));
        next = (next + 1) % typed.size();
    }
}
BENCHMARK(BM_PlainQStringListFilter)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The first reading of the zone rules, as the module's start does it once.
    QElapsedTimer cold;
    cold.start();
    loadTimeZoneDatabase();
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto timeOf = [&](const std::string &name) {
        const auto found = reporter.times.find(name + "/min_time:1.000");
        return found == reporter.times.end() ? -1.0 : found->second;
    };
    const double build = timeOf("BM_BuildTimeZoneEntries");
    const double names = timeOf("BM_PlainZoneNameList");
    const double keystroke = timeOf("BM_PickerKeystroke");
    const double plainFilter = timeOf("BM_PlainQStringListFilter");
    std::printf("first reading of the zone rules: %.1f ms\n", coldMs);
    if (build > 0 && names > 0)
        std::printf("picker entries: %.2f ms (limit 50 ms, %.2f of it); entries / plain name list = %.1f\n", build,
                    build / 50.0, build / names);
    if (keystroke > 0 && plainFilter > 0)
        std::printf("one keystroke: %.3f ms (limit 2 ms, %.2f of it); picker / plain QStringList filter = %.2f\n",
                    keystroke, keystroke / 2.0, keystroke / plainFilter);
    benchmark::Shutdown();
    return 0;
}
