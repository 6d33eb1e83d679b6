// The chat lists under load: a conversation of 10,000 messages whose authors are among
// 5,000 known members. One realtime change applied to the open list (the limit is 2 ms:
// lookups by ts and id, no lookups of members already known), beside the plainest way to
// change one message of a list in place through a hash of its ts; an older page of 40
// added (the limit is 5 ms); and 100 events a second through the container's event queue,
// with the 99th percentile from an event's arrival to the list's publish (the limit is
// one frame, 16.7 ms; no chat screen exists yet, so the publish stands for the repaint).

#include "bench/bench_ratio_reporter.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/db/app_database.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace quorin;

namespace {

constexpr int kMessages = 10'000;
constexpr int kMembers = 5'000;
const QString kTeam = QStringLiteral("T01HARBOR");
const QString kChannel = QStringLiteral("C03PLAN");

QString memberId(int i) { return QStringLiteral("U%1").arg(i, 5, 10, QLatin1Char('0')); }
// Newest first: message 0 is the newest.
QString tsOf(int i) { return QStringLiteral("%1.000100").arg(1726100000 - i); }

MessageEntity benchMessage(int i)
{
    MessageEntity message;
    message.slackMessage.type = QStringLiteral("message");
    message.slackMessage.ts = tsOf(i);
    message.slackMessage.user = memberId(i % kMembers);
    message.slackMessage.text = QStringLiteral("Status update number %1 for the release").arg(i);
    return message;
}

void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A container with an open conversation of 10,000 messages, as after scrolling far back.
struct OpenConversation {
    QTemporaryDir home;
    std::unique_ptr<db::AppDatabase> database;
    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;
    std::shared_ptr<MessageListController> list;

    OpenConversation()
    {
        database = std::make_unique<db::AppDatabase>(home.filePath(QStringLiteral("chat.sqlite")));
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            driftMessageDatasourceProvider.overrideWithValue(std::make_shared<DriftMessageDatasource>(*database))});
        QList<MessageMemberEntity> members;
        for (int i = 0; i < kMembers; ++i) {
            MessageMemberEntity member;
            member.slackMember.id = memberId(i);
            member.slackMember.name = QStringLiteral("member%1").arg(i);
            members << member;
        }
        container->read(chatWorkspaceCacheProvider)->appendMembers(members);
        MessageFetchResultEntity page;
        for (int i = 0; i < kMessages; ++i)
            page.messages << benchMessage(i);
        MessageChannelEntity channel;
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = kChannel;
        channel.teamId = kTeam;
        channel.meId = memberId(0);
        // The cached page opens the list; Slack is not reachable (no account), so it stays.
        bool cached = false;
        startTask(
            [](std::shared_ptr<MessageRepository> repository, MessageChannelEntity c, MessageFetchResultEntity p,
               bool *done) -> QCoro::Task<> {
                auto caching = repository->cacheMessages(c, p);
                co_await caching;
                *done = true;
            }(container->read(messageRepositoryProvider), channel, page, &cached),
            "caching the bench conversation");
        spinUntil([&] { return cached; });
        kept.push_back(container->listen(chatRealtimeDispatcherProvider, [](const auto *, const auto &) {}));
        container->notifier(tabChatSelectionProvider)->select(TabType::messages, TabChatSelection{channel});
        kept.push_back(container->listen(messageListControllerProvider(TabType::messages), [](const auto *, const auto &) {}));
        list = container->notifier(messageListControllerProvider(TabType::messages));
        spinUntil([&] { return list->messages().size() == kMessages && messageListLoadingNotifier().value() == false; });
    }
};

OpenConversation &conversation()
{
    static OpenConversation open;
    return open;
}

void BM_RealtimeReactionOnALongList(benchmark::State &state)
{
    OpenConversation &open = conversation();
    int n = 0;
    for (auto _ : state) {
        const int at = (n * 7919) % kMessages;
        QCoro::waitFor(open.list->addMessageReactionRealtime(tsOf(at), QStringLiteral("eyes"), memberId(n % kMembers)));
        ++n;
    }
    if (open.list->messages().size() != kMessages)
        state.SkipWithError("the list lost messages");
}
BENCHMARK(BM_RealtimeReactionOnALongList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RealtimeNewMessageOnALongList(benchmark::State &state)
{
    OpenConversation &open = conversation();
    int n = 0;
    for (auto _ : state) {
        MessageEntity message = benchMessage(0);
        message.slackMessage.ts = QStringLiteral("%1.000200").arg(1726100000 + 1 + n);
        QCoro::waitFor(open.list->replaceMessage(message));
        state.PauseTiming();
        QCoro::waitFor(open.list->removeMessage(*message.slackMessage.ts));
        state.ResumeTiming();
        ++n;
    }
}
BENCHMARK(BM_RealtimeNewMessageOnALongList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The plain way: the list held by value with a hash from ts to its place, one message
// changed in place.
void BM_PlainChangeThroughATsHash(benchmark::State &state)
{
    QList<MessageEntity> messages;
    QHash<QString, qsizetype> at;
    for (int i = 0; i < kMessages; ++i) {
        messages << benchMessage(i);
        at.insert(tsOf(i), i);
    }
    int n = 0;
    for (auto _ : state) {
        MessageEntity &message = messages[at.value(tsOf((n * 7919) % kMessages))];
        QList<MessageReactionEntity> reactions = messageReactions(message);
        reactions << newReaction(QStringLiteral("eyes"), 1, {memberId(n % kMembers)});
        message = copyMessageWith(message, MessageCopy{.reactions = reactions});
        benchmark::DoNotOptimize(message);
        ++n;
    }
}
BENCHMARK(BM_PlainChangeThroughATsHash)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OlderPageOf40Added(benchmark::State &state)
{
    MessageFetchResultEntity current;
    for (int i = 0; i < kMessages; ++i)
        current.messages << benchMessage(i);
    MessageFetchResultEntity older;
    for (int i = kMessages; i < kMessages + 40; ++i)
        older.messages << benchMessage(i);
    older.hasMore = true;
    for (auto _ : state) {
        // The list owns its page alone while it changes (as the controller's does).
        state.PauseTiming();
        MessageFetchResultEntity own = current;
        own.messages.detach();
        state.ResumeTiming();
        MessageFetchResultEntity next = withOlderPage(std::move(own), older);
        sortNewestFirst(next.messages);
        benchmark::DoNotOptimize(next);
        state.PauseTiming();
        next = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OlderPageOf40Added)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// 100 events a second for two seconds through the dispatch; each event is a new message
// whose publish the list's listener times.
double eventToPublishP99(double *mean)
{
    OpenConversation &open = conversation();
    const auto dispatcher = open.container->read(chatRealtimeDispatcherProvider);
    constexpr int kEvents = 200;
    std::map<QString, qint64> sentAt;
    std::vector<double> latencies;
    QElapsedTimer clock;
    clock.start();
    auto listening = open.container->listen(messageListControllerProvider(TabType::messages), [&](const auto *, const auto &) {
        const QList<MessageEntity> shown = open.list->messages();
        if (shown.isEmpty())
            return;
        const auto sent = sentAt.find(shown.front().slackMessage.ts.value_or(QString()));
        if (sent != sentAt.end()) {
            latencies.push_back((clock.nsecsElapsed() - sent->second) / 1e6);
            sentAt.erase(sent);
        }
    });
    int delivered = 0;
    QTimer pace;
    pace.setInterval(10);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (delivered == kEvents) {
            pace.stop();
            return;
        }
        const QString ts = QStringLiteral("%1.000300").arg(1726200000 + delivered);
        QJsonObject event{{"type", "message"}, {"channel", kChannel}, {"user", memberId(delivered % kMembers)},
                          {"text", "Realtime update"}, {"ts", ts}, {"team", kTeam}};
        sentAt[ts] = clock.nsecsElapsed();
        dispatcher->handleSlackRealtimePayload(QJsonObject{{"messageEventType", "slack"}, {"_messageEvent", event}});
        ++delivered;
    });
    pace.start();
    spinUntil([&] { return delivered == kEvents && dispatcher->pendingEvents() == 0; });
    if (latencies.empty())
        return -1;
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double latency : latencies)
        sum += latency;
    *mean = sum / static_cast<double>(latencies.size());
    return latencies[static_cast<size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    signedInNotifier().setValue(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto timeOf = [&](const std::string &name) {
        const auto found = reporter.times.find(name + "/min_time:1.000");
        return found == reporter.times.end() ? -1.0 : found->second;
    };
    const double reaction = timeOf("BM_RealtimeReactionOnALongList");
    const double inserted = timeOf("BM_RealtimeNewMessageOnALongList");
    const double plain = timeOf("BM_PlainChangeThroughATsHash");
    const double older = timeOf("BM_OlderPageOf40Added");
    if (reaction > 0 && plain > 0)
        std::printf("reaction on a list of %d (%d members known): %.3f ms (limit 2 ms, %.2f of it); list / plain hash = %.1f\n",
                    kMessages, kMembers, reaction, reaction / 2.0, reaction / plain);
    if (inserted > 0 && plain > 0)
        std::printf("new message into a list of %d: %.3f ms (limit 2 ms, %.2f of it); list / plain hash = %.1f\n", kMessages,
                    inserted, inserted / 2.0, inserted / plain);
    if (older > 0)
        std::printf("older page of 40 added to %d: %.3f ms (limit 5 ms, %.2f of it)\n", kMessages, older, older / 5.0);
    double mean = 0;
    const double p99 = eventToPublishP99(&mean);
    if (p99 >= 0)
        std::printf("100 events/s for 2 s: event to publish p99 %.2f ms, mean %.2f ms (limit 16.7 ms, %.2f of it)\n", p99,
                    mean, p99 / 16.7);
    benchmark::Shutdown();
    return 0;
}
