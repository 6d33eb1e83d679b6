// Reading a 5 MB, 100-part batch answer of event listings beside reading the same JSON
// with QJsonDocument::fromJson. Prints the ratio of the two times at the end.

#include "app/core/google/batch_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kParts = 100;
constexpr qsizetype kTargetBytes = 5 * 1024 * 1024;
const QByteArray kBoundary = "batch_0123456789abcdef";

QByteArray partBody(int part)
{
    QJsonArray items;
    // About 830 bytes an item once indented.
    for (int i = 0; i * 830 < kTargetBytes / kParts; ++i) {
        items.append(QJsonObject{{"kind", "calendar#event"},
                                 {"id", QStringLiteral("evt%1x%2").arg(part).arg(i)},
                                 {"status", "confirmed"},
                                 {"summary", QStringLiteral("Planning meeting %1 — café ☕").arg(i)},
                                 {"description", QString(120, QLatin1Char('d'))},
                                 {"start", QJsonObject{{"dateTime", "2024-03-05T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                                 {"end", QJsonObject{{"dateTime", "2024-03-05T09:30:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                                 {"attendees", QJsonArray{QJsonObject{{"email", "ada@example.com"}, {"responseStatus", "accepted"}}}},
                                 {"reminders", QJsonObject{{"useDefault", true}}}});
    }
    return QJsonDocument(QJsonObject{{"kind", "calendar#events"}, {"items", items}, {"nextPageToken", "page/250"}})
        .toJson(QJsonDocument::Indented);
}

struct Fixture {
    QByteArray batch;
    QByteArray json;
    QList<QByteArray> bodies;
    Fixture()
    {
        for (int part = 0; part < kParts; ++part)
            bodies << partBody(part);
        // The answer names its parts last first, as the service may.
        for (int part = kParts - 1; part >= 0; --part) {
            batch += "--" + kBoundary + "\r\nContent-Type: application/http\r\nContent-ID: <response-cal" + QByteArray::number(part)
                     + ">\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nVary: Origin\r\n\r\n"
                     + bodies.at(part) + "\r\n";
        }
        batch += "--" + kBoundary + "--\r\n";
        json = "[" + bodies.join(",") + "]";
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

void BM_ParseBatchAnswer(benchmark::State &state)
{
    const QByteArray contentType = "multipart/mixed; boundary=" + kBoundary;
    for (auto _ : state) {
        const QList<quorin::BatchResponsePart> parts = quorin::parseBatchResponse(fixture().batch, contentType);
        if (parts.size() != kParts)
            state.SkipWithError("wrong number of parts");
        benchmark::DoNotOptimize(parts);
    }
    state.SetBytesProcessed(state.iterations() * fixture().batch.size());
}
BENCHMARK(BM_ParseBatchAnswer)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FromJsonSameBytes(benchmark::State &state)
{
    for (auto _ : state) {
        const QJsonDocument document = QJsonDocument::fromJson(fixture().json);
        if (!document.isArray() || document.array().size() != kParts)
            state.SkipWithError("not the array");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * fixture().json.size());
}
BENCHMARK(BM_FromJsonSameBytes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The JSON reading alone, one document per part: what any batch reader must pay.
void BM_FromJsonPerPart(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QByteArray &body : fixture().bodies) {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetBytesProcessed(state.iterations() * fixture().json.size());
}
BENCHMARK(BM_FromJsonPerPart)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("batch answer %.2f MB in %d parts; JSON %.2f MB\n", fixture().batch.size() / 1048576.0, kParts,
                fixture().json.size() / 1048576.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The medians when the run was repeated, else the single runs.
    auto timeOf = [&](const std::string &name) {
        const auto median = reporter.times.find(name + "_median");
        return median != reporter.times.end() ? median : reporter.times.find(name);
    };
    const auto batch = timeOf("BM_ParseBatchAnswer/min_time:1.000");
    const auto json = timeOf("BM_FromJsonSameBytes/min_time:1.000");
    if (batch != reporter.times.end() && json != reporter.times.end() && json->second > 0)
        std::printf("batch answer / fromJson = %.2f (limit 1.50)\n", batch->second / json->second);
    benchmark::Shutdown();
    return 0;
}
