// Realtime row changes through the local backend peer to a subscribed handler: 1,000
// rows written over the table API, each event timed from the start of its write to its
// handler, either all writes at once (throughput) or one at a time (latency). Beside it,
// the plain way over the same loopback: a QWebSocket that sends each row's JSON to a
// QWebSocketServer, which echoes it, timed from the send to the parsed echo. Both servers
// run on a thread of their own, as a service runs apart from the program: the client's
// thread does only the client's work. Seven interleaved runs each unless told otherwise;
// the medians of the p95 latencies and their ratio at the end.
//   quorin_backend_bench

#include "app/core/backend/backend_client.h"
#include "app/core/backend/realtime.h"
#include "app/core/backend/session_store.h"
#include "bench/bench_ratio_reporter.h"
#include "tests/peers/backend/backend_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorin;

namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto wrapper = [&](QCoro::Task<T> inner) -> QCoro::Task<> {
        value.emplace(co_await std::move(inner));
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!value)
        loop.exec();
    return std::move(*value);
}

// Runs `server` (set up on this thread) on a thread of its own while this lives; it comes
// back to this thread before it is destroyed.
class ServerThread {
public:
    explicit ServerThread(QObject *server) : m_server(server)
    {
        m_thread.start();
        m_server->moveToThread(&m_thread);
    }
    ~ServerThread()
    {
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(m_server, [this, home] { m_server->moveToThread(home); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QObject *m_server;
    QThread m_thread;
};

void reportLatencies(benchmark::State &state, std::vector<qint64> latencies, qint64 total)
{
    std::sort(latencies.begin(), latencies.end());
    state.counters["events"] = double(latencies.size());
    state.counters["events_per_second"] = double(latencies.size()) / (double(total) / 1e9);
    state.counters["median_latency_ms"] = latencies.empty() ? 0.0 : double(latencies[latencies.size() / 2]) / 1e6;
    state.counters["p95_latency_ms"] = latencies.empty() ? 0.0 : double(latencies[latencies.size() * 95 / 100]) / 1e6;
}

void BM_RealtimeRowChanges(benchmark::State &state)
{
    constexpr int kEvents = 1000;
    testpeer::BackendPeer peer;
    peer.start();
    peer.addTable({QStringLiteral("tasks"), {QStringLiteral("id"), QStringLiteral("owner_id"), QStringLiteral("title")},
                   QStringLiteral("id"), QStringLiteral("owner_id")});
    const QString userId = peer.createUser(QStringLiteral("bench@example.com"), QStringLiteral("bench password"));
    ServerThread service(&peer);
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient client(peer.url(), peer.anonKey(), options);
    await(client.auth().signInWithPassword(QStringLiteral("bench@example.com"), QStringLiteral("bench password")));

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> writtenAt(kEvents, 0);
    std::vector<qint64> latencies;
    latencies.reserve(kEvents);
    QEventLoop done;
    QObject context;
    backend::RealtimeChannel *channel = client.realtime().channel(userId);
    channel->onPostgresChanges(backend::PostgresChangeEvent::insert, QStringLiteral("public"), QStringLiteral("tasks"),
                               QStringLiteral("owner_id=eq.") + userId, &context, [&](const backend::PostgresChangePayload &change) {
                                   const int index = change.newRecord.value(QStringLiteral("title")).toString().toInt();
                                   latencies.push_back(clock.nsecsElapsed() - writtenAt[index]);
                                   if (int(latencies.size()) == kEvents)
                                       done.quit();
                               });
    bool joined = false;
    channel->subscribe(&context, [&](backend::ChannelStatus status, const QString &) { joined = status == backend::ChannelStatus::subscribed; });
    while (!joined)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    qint64 total = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        latencies.clear();
        const qint64 start = clock.nsecsElapsed();
        std::vector<QCoro::Task<QJsonArray>> writes;
        writes.reserve(kEvents);
        const bool oneAtATime = state.range(0) == 1;
        for (int i = 0; i < kEvents; ++i) {
            // One at a time: each write waits for the previous event, so the latency is
            // the path's own and not time spent queued behind other writes.
            while (oneAtATime && int(latencies.size()) < i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            writtenAt[i] = clock.nsecsElapsed();
            const QJsonObject row{{QStringLiteral("id"), QString(QStringLiteral("row-") + QString::number(round) + u'-' + QString::number(i))},
                                  {QStringLiteral("owner_id"), userId},
                                  {QStringLiteral("title"), QString::number(i)}};
            writes.push_back(client.from(QStringLiteral("tasks")).upsert(QJsonArray{row}));
        }
        if (int(latencies.size()) == kEvents) {
            total = clock.nsecsElapsed() - start;
            state.SetIterationTime(double(total) / 1e9);
            continue;
        }
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &done, &QEventLoop::quit);
        guard.start(60'000);
        done.exec();
        total = clock.nsecsElapsed() - start;
        state.SetIterationTime(double(total) / 1e9);
    }
    reportLatencies(state, latencies, total);
}
// Arg 0: all 1,000 writes at once; 1: one write at a time.
BENCHMARK(BM_RealtimeRowChanges)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The same rows as text frames over a plain websocket on the loopback, echoed back by the
// server and parsed: the least a change that reaches a handler over a socket costs.
void BM_PlainWebSocketRoundTrip(benchmark::State &state)
{
    constexpr int kEvents = 1000;
    QWebSocketServer server(QStringLiteral("plain"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost, 0);
    ServerThread service(&server);
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [&server] {
        QWebSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer,
                         [peer](const QString &message) { peer->sendTextMessage(message); });
    });
    QWebSocket socket;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> writtenAt(kEvents, 0);
    std::vector<qint64> latencies;
    latencies.reserve(kEvents);
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString &message) {
        const QJsonObject row = QJsonDocument::fromJson(message.toUtf8()).object();
        const int index = row.value(QStringLiteral("title")).toString().toInt();
        latencies.push_back(clock.nsecsElapsed() - writtenAt[index]);
    });
    bool connected = false;
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&connected] { connected = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    while (!connected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qint64 total = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        latencies.clear();
        const qint64 start = clock.nsecsElapsed();
        const bool oneAtATime = state.range(0) == 1;
        for (int i = 0; i < kEvents; ++i) {
            while (oneAtATime && int(latencies.size()) < i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            writtenAt[i] = clock.nsecsElapsed();
            const QJsonObject row{{QStringLiteral("id"), QString(QStringLiteral("row-") + QString::number(round) + u'-' + QString::number(i))},
                                  {QStringLiteral("owner_id"), QStringLiteral("bench")},
                                  {QStringLiteral("title"), QString::number(i)}};
            socket.sendTextMessage(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)));
        }
        while (int(latencies.size()) < kEvents)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        total = clock.nsecsElapsed() - start;
        state.SetIterationTime(double(total) / 1e9);
    }
    reportLatencies(state, latencies, total);
}
BENCHMARK(BM_PlainWebSocketRoundTrip)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MedianReporter reporter;
    const double loadBefore = runInterleaved(argc, argv, reporter);
    std::printf("\nmedians of interleaved runs, load average %.2f before, %.2f after\n", loadBefore, oneMinuteLoad());
    std::printf("%-34s %12s %14s %8s\n", "write -> handler", "Quorin ms", "websocket ms", "ratio");
    for (const char *arg : {"1", "0"}) {
        const std::string ours = std::string("BM_RealtimeRowChanges/") + arg + "/iterations:3/manual_time";
        const std::string plain = std::string("BM_PlainWebSocketRoundTrip/") + arg + "/iterations:3/manual_time";
        for (const char *counter : {"median_latency_ms", "p95_latency_ms"}) {
            const double quorin = reporter.counterMedian(ours, counter);
            const double reference = reporter.counterMedian(plain, counter);
            if (quorin > 0 && reference > 0)
                std::printf("%-34s %12.3f %14.3f %8.2f\n",
                            (std::string(*arg == '1' ? "one at a time, " : "all at once, ") + counter).c_str(), quorin,
                            reference, quorin / reference);
        }
    }
    benchmark::Shutdown();
    return 0;
}
