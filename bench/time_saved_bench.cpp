// The time-saved figures, each beside the plainest way to do the same work, with the
// ratio printed at the end:
//   publishing 200 pairs (sort, drop unattributable, hours) / a plain sort by count;
//   aggregating 60 buckets of 14 pairs / summing the counts in a plain hash;
//   counting one switch into a period's list (id, JSON, count, publish) / appending a record;
//   painting the chart with 60 bars / filling 60 rectangles;
//   the share picture at 1,200 px / filling and scaling the background alone;
//   and the PNG encoding of that picture, which runs off the UI thread.
//   quorin_time_saved_bench

#include "app/core/asset_bundle.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/ui/savings_picture.h"
#include "app/features/time_saved/ui/savings_trend_chart.h"
#include "app/ui/app_fonts.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>

#include "bench/bench_ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace quorin;

// Even indices give a Slack message and odd ones a Google mail, so any two neighbouring indices
// form a switch between different kinds of action. Start times step by 30 s from 09:00: index 200
// lands at 10:40.
UserActionEntity contextNumber(int index)
{
    UserActionEntity action;
    action.type = index % 2 ? UserActionType::mail : UserActionType::message;
    action.oAuthType = index % 2 ? QStringLiteral("google") : QStringLiteral("slack");
    action.identifier = QStringLiteral("context-%1").arg(index);
    action.id = QStringLiteral("id-%1").arg(index);
    action.createdAt = QDateTime(QDate(2026, 3, 16), QTime(9, 0)).addSecs(index * 30);
    return action;
}

// Pair i joins contexts i and i+1, so each context but the first and last appears in two pairs.
// The counts are scattered to give the sort real work: i = 0, 1, 2 yield 1, 420, 339. Since 7919
// and 500 share no factor, the first 500 counts are all different and lie between 1 and 500.
SwitchCounts pairs(int count)
{
    SwitchCounts list;
    for (int index = 0; index < count; ++index)
        list.append({(index * 7919) % 500 + 1, contextNumber(index), contextNumber(index + 1), double(index * 13)});
    return list;
}

void BM_PublishTwoHundredPairs(benchmark::State &state)
{
    state::ProviderContainer container;
    // The notifier is fetched once, outside the loop, so looking up the provider is not part of
    // the measured time.
    const auto controller = container.notifier(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
    const SwitchCounts list = pairs(200);
    for (auto _ : state) {
        controller->publish(list);
        // The figures are read back in the same iteration, so any work left until somebody asks
        // for them is timed along with the publish.
        benchmark::DoNotOptimize(container.read(timeSavedFiguresProvider)->periodHoursSaved.value());
    }
}
BENCHMARK(BM_PublishTwoHundredPairs)->Unit(benchmark::kMicrosecond);

void BM_PlainSortTwoHundredPairs(benchmark::State &state)
{
    const SwitchCounts list = pairs(200);
    for (auto _ : state) {
        // Sorting needs a fresh copy each time: sorting in place would hand every later iteration
        // an already ordered list. The copying therefore counts towards this reference time.
        SwitchCounts sorted = list;
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.count > b.count; });
        benchmark::DoNotOptimize(sorted.constData());
    }
}
BENCHMARK(BM_PlainSortTwoHundredPairs)->Unit(benchmark::kMicrosecond);

// All sixty buckets hold the same 14 pairs, so the 840 entries repeat the same ids and merging has
// to add counts up rather than just join lists. The pair at index 1, for example, sums to 60 * 420
// = 25,200.
QList<SwitchCounts> sixtyBuckets()
{
    QList<SwitchCounts> buckets;
    for (int bucket = 0; bucket < 60; ++bucket)
        buckets.append(pairs(14));
    return buckets;
}

void BM_AggregateSixtyBuckets(benchmark::State &state)
{
    const QList<SwitchCounts> buckets = sixtyBuckets();
    for (auto _ : state) {
        const SwitchCounts merged = aggregateCounts(buckets);
        benchmark::DoNotOptimize(merged.constData());
    }
}
BENCHMARK(BM_AggregateSixtyBuckets)->Unit(benchmark::kMicrosecond);

void BM_PlainHashSumSixtyBuckets(benchmark::State &state)
{
    const QList<SwitchCounts> buckets = sixtyBuckets();
    for (auto _ : state) {
        // The hash starts empty in each iteration, so its growth is timed too, and a key met for
        // the first time starts from zero.
        QHash<QString, qint64> sums;
        for (const SwitchCounts &bucket : buckets) {
            for (const UserActionSwitchCountEntity &entry : bucket)
                sums[entry.id()] += entry.count;
        }
        benchmark::DoNotOptimize(sums.size());
    }
}
BENCHMARK(BM_PlainHashSumSixtyBuckets)->Unit(benchmark::kMicrosecond);

void BM_CountOneSwitch(benchmark::State &state)
{
    state::ProviderContainer container;
    const auto controller = container.notifier(userActionSwitchListControllerProvider(TimeSavedViewType::last7days));
    // The seed list already holds the switch from context 3 to context 4, with a count of 258, so
    // the loop measures counting a known pair rather than adding a new one.
    controller->publish(pairs(14));
    const UserActionEntity previous = contextNumber(3);
    const UserActionEntity next = contextNumber(4);
    for (auto _ : state) {
        // The record is built inside the loop because its id and its time stamp are part of what
        // one switch costs.
        UserActionSwitchEntity entity{userActionSwitchId(previous, next), QStringLiteral("user"), QDateTime::currentDateTime(), previous, next};
        // Taking the size gives the JSON a use, so the work of producing it is kept; the text
        // itself is not stored anywhere.
        benchmark::DoNotOptimize(userActionSwitchToJson(entity).size());
        // The new list is worked out from the current state before publish replaces it, so each
        // iteration continues from the previous one's result.
        controller->publish(withSwitchCounted(controller->state(), previous, next, lowFocusSeconds(previous, next)));
    }
}
BENCHMARK(BM_CountOneSwitch)->Unit(benchmark::kMicrosecond);

void BM_PlainAppendOneRecord(benchmark::State &state)
{
    SwitchCounts list = pairs(14);
    const UserActionEntity previous = contextNumber(3);
    const UserActionEntity next = contextNumber(4);
    for (auto _ : state) {
        // Appending to a copy keeps the source at 14 records; otherwise the list would grow with
        // every iteration and the time would depend on how many were run.
        SwitchCounts copy = list;
        copy.append({1, previous, next, 0});
        benchmark::DoNotOptimize(copy.constData());
    }
}
BENCHMARK(BM_PlainAppendOneRecord)->Unit(benchmark::kMicrosecond);

// One bar a day from 1 January to 1 March 2026. Values run from 0 to 89 without repeating: indices
// 0 to 3 give 0, 37, 74 and 21, so the first bar is an empty one.
QList<TrendBar> sixtyBars()
{
    QList<TrendBar> bars;
    for (int index = 0; index < 60; ++index)
        bars.append(TrendBar{QDateTime(QDate(2026, 1, 1).addDays(index), QTime(0, 0)), double((index * 37) % 90), false, false});
    return bars;
}

void BM_PaintChartSixtyBars(benchmark::State &state)
{
    SavingsTrendChart chart;
    chart.resize(528, 156);
    chart.setBars(sixtyBars(), TimeSavedViewType::total, 400);
    QImage frame(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        // The chart is never shown; its drawing routine is called directly, which leaves widget
        // events and window composition out of the time.
        chart.paintChart(painter, chart.size());
        // Painting must be finished before the pixels are read on the next line.
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintChartSixtyBars)->Unit(benchmark::kMicrosecond);

void BM_PlainFillSixtyRects(benchmark::State &state)
{
    QImage frame(528, 156, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        // Each bar is 5 px wide in an 8 px step, so the last ends at x = 513, inside the 528 px
        // frame. Top and height always add up to 150: index 3 starts at 31 and is 119 high.
        for (int index = 0; index < 60; ++index)
            painter.fillRect(QRectF(36 + index * 8, 20 + (index * 37) % 100, 5, 130 - (index * 37) % 100), Qt::blue);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PlainFillSixtyRects)->Unit(benchmark::kMicrosecond);

// The figures are fixed, so the rendering and the PNG benchmark work on the same picture in every
// run.
SavingsPicture samplePicture()
{
    SavingsPicture picture;
    picture.periodCaption = QStringLiteral("Last 7 days");
    picture.showStatistics = true;
    picture.hours = 1.1;
    picture.money = 56.1;
    picture.episodes = 2.2;
    picture.burgers = 11.2;
    picture.switches = 181;
    picture.lowFocusHours = 5.8;
    picture.reclaimedPercent = 2.8;
    picture.topFromIcon = QStringLiteral("assets/logos/icon_gmail_transition.png");
    picture.topToIcon = QStringLiteral("assets/logos/icon_slack_transition.png");
    return picture;
}

void BM_SharePictureAt1200(benchmark::State &state)
{
    const SavingsPicture picture = samplePicture();
    for (auto _ : state) {
        const QImage image = renderSavingsPicture(picture, 1200);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SharePictureAt1200)->Unit(benchmark::kMillisecond);

void BM_PlainBackgroundAt1200(benchmark::State &state)
{
    // The background is fetched before the loop, so reading and decoding the file stay out of the
    // reference, which covers only the fill and the scaling.
    const QImage &background = timeSavedAsset(QStringLiteral("assets/images/saved_background.jpg"));
    for (auto _ : state) {
        QImage image(1200, 1200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(QRectF(0, 0, 1200, 1200), background);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainBackgroundAt1200)->Unit(benchmark::kMillisecond);

// What the worker thread does with the picture; the UI thread only paints it.
void BM_SharePngEncodingOffTheUiThread(benchmark::State &state)
{
    // Rendered once up front, so only the encoding is timed. It runs here on the benchmark's own
    // thread.
    const QImage image = renderSavingsPicture(samplePicture(), 1200);
    for (auto _ : state) {
        QByteArray bytes;
        // The buffer writes into the byte array, so the array is declared first and outlives it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_SharePngEncodingOffTheUiThread)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    // The final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    // The root has to be set before the benchmarks run, because the pictures are named by paths
    // relative to it.
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names must match the registered functions exactly, as they are the keys used to look
    // up the times. PNG encoding has no plain counterpart here and is reported only by its own
    // time.
    const std::pair<const char *, const char *> ratios[] = {
        {"BM_PublishTwoHundredPairs", "BM_PlainSortTwoHundredPairs"},
        {"BM_AggregateSixtyBuckets", "BM_PlainHashSumSixtyBuckets"},
        {"BM_CountOneSwitch", "BM_PlainAppendOneRecord"},
        {"BM_PaintChartSixtyBars", "BM_PlainFillSixtyRects"},
        {"BM_SharePictureAt1200", "BM_PlainBackgroundAt1200"},
    };
    for (const auto &[ours, plain] : ratios) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(plain);
        // A pair is skipped when either side did not run, as with a benchmark filter, or when the
        // divisor is zero. Times of 30 and 12 would print 2.50 (30.000 / 12.000).
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("%s / %s = %.2f (%.3f / %.3f)\n", ours, plain, a->second / b->second, a->second, b->second);
    }
    benchmark::Shutdown();
    return 0;
}
