// The backend's membership rows of 500 conversations in a workspace of 5,000 members
// (2.5 million rows): the first upload, an upload where nothing changed and one where a
// member was renamed, each through the program's uploads (built and encoded off the UI
// thread, diffed, in writes of 1,000 rows to a writer that takes them at once), beside the
// plainest way to make the same writes on one thread: a loop building every row as a
// JSON object and encoding each 1,000 of them. Beside each figure: the UI thread's own
// processor time and the whole process's.

#include "bench/bench_ratio_reporter.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/logic/chat_member_rows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace quorin;

namespace {

constexpr int kConversations = 500;
constexpr int kMembers = 5'000;
const QString kTeam = QStringLiteral("T01HARBOR");
const QString kUser = QStringLiteral("5b0c3a52-8d1e-4c7a-9f61-2f3e8a9d0c11");

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

MessageMemberEntity member(int n, const QString &suffix = {})
{
    MessageMemberEntity entity;
    entity.slackMember.id = QStringLiteral("U%1").arg(n, 6, 10, QLatin1Char('0'));
    entity.slackMember.name = QStringLiteral("member%1").arg(n);
    entity.slackMember.profile = SlackMessageMemberProfileEntity{};
    entity.slackMember.profile->displayName = QStringLiteral("Member %1%2").arg(n).arg(suffix);
    return entity;
}

MemberRowsInput workspace(bool renamed = false)
{
    MemberRowsTeam team;
    team.teamId = kTeam;
    team.teamName = QStringLiteral("Harbor Labs");
    for (int c = 0; c < kConversations; ++c) {
        MessageChannelEntity channel;
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = QStringLiteral("C%1").arg(c, 6, 10, QLatin1Char('0'));
        channel.slackChannel->isMember = true;
        channel.teamId = kTeam;
        channel.customName = QStringLiteral("channel-%1").arg(c);
        team.conversations << channel;
    }
    QList<MessageMemberEntity> members;
    for (int m = 0; m < kMembers; ++m)
        members << member(m, renamed && m == 42 ? QStringLiteral(" (away)") : QString());
    team.members = members;
    MemberRowsInput input;
    input.userId = kUser;
    input.teams = {team};
    return input;
}

// Takes every write at once, as a backend that answers immediately would.
class TakingWriter final : public ChatMemberInfoWriter {
public:
    qsizetype writes = 0;
    qsizetype bytes = 0;
    QCoro::Task<> upsertMemberInfo(QByteArray encodedRows) override
    {
        ++writes;
        bytes += encodedRows.size();
        co_return;
    }
};

struct Costs {
    double uiMs = 0;
    double processMs = 0;
};

void waitIdle(const MemberRowUploads &uploads)
{
    while (!uploads.idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

Costs uploadOnce(MemberRowUploads &uploads, MemberRowsInput input)
{
    const double ui = threadCpuMs();
    const double process = processCpuMs();
    uploads.upload(std::move(input));
    waitIdle(uploads);
    return {threadCpuMs() - ui, processCpuMs() - process};
}

void report(benchmark::State &state, const Costs &costs, const TakingWriter &writer)
{
    state.counters["ui_ms"] = costs.uiMs;
    state.counters["process_ms"] = costs.processMs;
    state.counters["writes"] = double(writer.writes);
}

void BM_FirstUpload(benchmark::State &state)
{
    const MemberRowsInput input = workspace();
    for (auto _ : state) {
        state.PauseTiming();
        auto writer = std::make_shared<TakingWriter>();
        MemberRowUploads uploads(writer);
        state.ResumeTiming();
        const Costs costs = uploadOnce(uploads, input);
        state.PauseTiming();
        report(state, costs, *writer);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What each later load costs: the same rows (nothing sent) or one member renamed (one
// row per conversation sent).
void uploadAfterFirst(benchmark::State &state, bool renamed)
{
    const MemberRowsInput first = workspace();
    const MemberRowsInput next = workspace(renamed);
    for (auto _ : state) {
        state.PauseTiming();
        auto writer = std::make_shared<TakingWriter>();
        MemberRowUploads uploads(writer);
        uploadOnce(uploads, first);
        writer->writes = 0;
        state.ResumeTiming();
        const Costs costs = uploadOnce(uploads, next);
        state.PauseTiming();
        report(state, costs, *writer);
        state.ResumeTiming();
    }
}

void BM_UnchangedUpload(benchmark::State &state) { uploadAfterFirst(state, false); }
BENCHMARK(BM_UnchangedUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_OneMemberRenamedUpload(benchmark::State &state) { uploadAfterFirst(state, true); }
BENCHMARK(BM_OneMemberRenamedUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The plain way on one thread: every row a JSON object, each 1,000 encoded for a write.
void BM_PlainRowLoop(benchmark::State &state)
{
    const MemberRowsInput input = workspace();
    for (auto _ : state) {
        const double ui = threadCpuMs();
        const double process = processCpuMs();
        qsizetype bytes = 0;
        qsizetype writes = 0;
        QJsonArray chunk;
        const MemberRowsTeam &team = input.teams.first();
        for (const MessageChannelEntity &channel : team.conversations) {
            for (const MessageMemberEntity &entry : *team.members) {
                chunk.append(QJsonObject{
                    {QStringLiteral("id"), QString(QStringLiteral("member-") + team.teamId + u'-' + *channel.slackChannel->id + u'-'
                                                   + *entry.slackMember.id)},
                    {QStringLiteral("team_id"), team.teamId},
                    {QStringLiteral("channel_id"), *channel.slackChannel->id},
                    {QStringLiteral("member_id"), *entry.slackMember.id},
                    {QStringLiteral("member_name"), *entry.slackMember.profile->displayName},
                    {QStringLiteral("channel_name"), channel.customName.value_or(QString())},
                    {QStringLiteral("team_name"), team.teamName},
                    {QStringLiteral("is_channel"), true},
                    {QStringLiteral("is_dm"), false},
                    {QStringLiteral("user_id"), input.userId},
                    {QStringLiteral("member_ids"), QJsonValue()},
                });
                if (chunk.size() == MemberRowUploads::kRowsPerRequest) {
                    bytes += QJsonDocument(chunk).toJson(QJsonDocument::Compact).size();
                    ++writes;
                    chunk = QJsonArray();
                }
            }
        }
        if (!chunk.isEmpty()) {
            bytes += QJsonDocument(chunk).toJson(QJsonDocument::Compact).size();
            ++writes;
        }
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        state.counters["ui_ms"] = threadCpuMs() - ui;
        state.counters["process_ms"] = processCpuMs() - process;
        state.counters["writes"] = double(writes);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainRowLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Three interleaved repetitions unless the command line says otherwise: each run
    // makes 2.5 million rows.
    std::vector<char *> args(argv, argv + argc);
    static std::string repetitions = "--benchmark_repetitions=3";
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    const double load = oneMinuteLoad();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string plain = "BM_PlainRowLoop/iterations:1/real_time";
    const double plainMs = reporter.realMedian(plain);
    std::printf("membership rows, %d conversations x %d members (load %.1f at the start):\n", kConversations, kMembers, load);
    std::printf("  plain loop on one thread: %.0f ms (processor %.0f ms)\n", plainMs,
                reporter.counterMedian(plain, "process_ms"));
    for (const char *name : {"BM_FirstUpload", "BM_UnchangedUpload", "BM_OneMemberRenamedUpload"}) {
        const std::string run = std::string(name) + "/iterations:1/real_time";
        const double ms = reporter.realMedian(run);
        if (ms <= 0 || plainMs <= 0)
            continue;
        std::printf("  %s: %.0f ms, %.2f x the plain loop; %.0f writes; UI thread %.1f ms (%.1f%% of the time, %.3f x the "
                    "plain loop's), process %.0f ms\n",
                    name, ms, ms / plainMs, reporter.counterMedian(run, "writes"), reporter.counterMedian(run, "ui_ms"),
                    100.0 * reporter.counterMedian(run, "ui_ms") / ms,
                    reporter.counterMedian(run, "ui_ms") / reporter.counterMedian(plain, "ui_ms"),
                    reporter.counterMedian(run, "process_ms"));
    }
    benchmark::Shutdown();
    return 0;
}
