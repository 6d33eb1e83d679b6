// A conversation that holds heavy messages while new ones arrive: 300 ordinary messages
// with, near the newest end, one message whose rich-text block has 3,000 elements and one
// of 12,000 words, shown in a history of 900 x 700. 100 messages then arrive at 10 a
// second; each arrival does on the UI thread what the conversation view does with a new
// page (the rows built again, handed to the history, the context handed twice as the
// conversation list republishes it) and paints the history. Every such frame must stay
// within 16.7 ms, and the frames must take at most 1.5 times those of the same
// conversation without the two heavy messages.
//   quorin_chat_arrivals_bench [--arrivals N]

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/ui/app_fonts.h"
#include "bench/chat_bench_authors.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace quorin;
using namespace quorin::chat_ui;

constexpr int kOrdinary = 300;
constexpr int kRichElements = 3000;
constexpr int kLongWords = 12000;
constexpr double kFrameBudgetMs = 16.7;
constexpr double kRatioLimit = 1.5;

const qint64 kStartMicros = 1726023600LL * 1000000;

QString tsAt(int i) { return slackTsFromMicros(kStartMicros + qint64(i) * 61 * 1000000); }

MessageEntity ordinary(int i)
{
    MessageEntity message;
    message.slackMessage.ts = tsAt(i);
    message.slackMessage.user = QStringLiteral("U%1").arg(i % 8);
    message.slackMessage.text = QStringLiteral("Note %1: the release checklist is pinned, %2 items left").arg(i).arg(i % 17);
    return message;
}

MessageEntity richHeavy(int i)
{
    QJsonArray runs;
    for (int n = 0; n < kRichElements; ++n) {
        if (n % 10 == 9)
            runs.append(QJsonObject{{"type", "emoji"}, {"name", "tada"}});
        else if (n % 3 == 0)
            runs.append(QJsonObject{{"type", "text"}, {"text", QStringLiteral("item %1 ").arg(n)}, {"style", QJsonObject{{"bold", true}}}});
        else
            runs.append(QJsonObject{{"type", "text"}, {"text", QStringLiteral("word%1 ").arg(n)}});
    }
    const QJsonObject json{{"type", "message"},
                           {"user", "U1"},
                           {"ts", tsAt(i)},
                           {"text", "a long list"},
                           {"blocks", QJsonArray{QJsonObject{{"type", "rich_text"}, {"block_id", "heavy"},
                                                             {"elements", QJsonArray{QJsonObject{{"type", "rich_text_section"},
                                                                                                 {"elements", runs}}}}}}}};
    MessageEntity message;
    message.slackMessage = slackMessageEntityFromJson(json);
    return message;
}

MessageEntity longHeavy(int i)
{
    QStringList words;
    words.reserve(kLongWords);
    for (int n = 0; n < kLongWords; ++n)
        words << QStringLiteral("minutes%1").arg(n % 97);
    MessageEntity message;
    message.slackMessage.ts = tsAt(i);
    message.slackMessage.user = QStringLiteral("U2");
    message.slackMessage.text = words.join(QLatin1Char(' '));
    return message;
}

struct Figures {
    double maxMs = 0;
    double meanMs = 0;
    double medianMs = 0;
};

Figures run(bool heavy, int arrivals)
{
    const std::shared_ptr<ChatWorkspaceCache> cache = chat_ui::bench::cacheWithAuthors();
    MessageChannelEntity conversation;
    conversation.slackChannel = SlackMessageChannelEntity{};
    conversation.slackChannel->id = QStringLiteral("C1");
    conversation.customName = QStringLiteral("general");

    // Newest first, the heavy pair among the newest rows.
    QList<MessageEntity> newestFirst;
    for (int i = kOrdinary - 1; i >= 0; --i) {
        newestFirst << ordinary(i);
        if (heavy && i == kOrdinary - 3) {
            newestFirst << richHeavy(10000);
            newestFirst.last().slackMessage.ts = slackTsFromMicros(kStartMicros + qint64(i) * 61 * 1000000 - 20 * 1000000);
            newestFirst << longHeavy(10001);
            newestFirst.last().slackMessage.ts = slackTsFromMicros(kStartMicros + qint64(i) * 61 * 1000000 - 40 * 1000000);
        }
    }

    ChannelHistoryList list;
    list.resize(900, 700);
    list.show();
    HistoryContext context;
    context.conversation = conversation;
    context.cache = cache;
    list.setContext(context);
    list.setEntries(historyEntries(newestFirst, *cache, false, false, std::nullopt, false));
    list.viewport()->repaint();
    QCoreApplication::processEvents();

    std::vector<double> frames;
    frames.reserve(arrivals);
    QEventLoop loop;
    int arrived = 0;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        QElapsedTimer frame;
        frame.start();
        MessageEntity message = ordinary(kOrdinary + arrived);
        newestFirst.prepend(message);
        list.setEntries(historyEntries(newestFirst, *cache, false, false, std::nullopt, false));
        // The conversation list republishes the conversation (its unread state, its
        // newest ts) once for the arrival and once for the read mark.
        list.setContext(context);
        list.setContext(context);
        list.viewport()->repaint();
        frames.push_back(static_cast<double>(frame.nsecsElapsed()) / 1e6);
        if (++arrived == arrivals)
            loop.quit();
    });
    tick.start();
    loop.exec();

    Figures figures;
    figures.maxMs = *std::max_element(frames.begin(), frames.end());
    figures.meanMs = std::accumulate(frames.begin(), frames.end(), 0.0) / static_cast<double>(frames.size());
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    figures.medianMs = sorted.at(sorted.size() / 2);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    quorin::ui::registerAppFonts(quorin::test::buildPath("QUORIN_FONTS_DIR"));
    int arrivals = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--arrivals")
            arrivals = std::max(1, QByteArray(argv[i + 1]).toInt());
    // The plain conversation first and again last: the heavy one is compared with the
    // better of the two, so a warm-up of fonts and caches does not count against it.
    const Figures plainFirst = run(false, arrivals);
    const Figures heavy = run(true, arrivals);
    const Figures plainLast = run(false, arrivals);
    const Figures plain = plainFirst.meanMs <= plainLast.meanMs ? plainFirst : plainLast;
    const double ratio = heavy.meanMs / std::max(plain.meanMs, 1e-6);
    std::printf("%d arrivals at 10/s, frames on the UI thread:\n", arrivals);
    std::printf("  with the heavy messages:    max %.2f ms, mean %.2f ms, median %.2f ms\n", heavy.maxMs, heavy.meanMs,
                heavy.medianMs);
    std::printf("  without the heavy messages: max %.2f ms, mean %.2f ms, median %.2f ms\n", plain.maxMs, plain.meanMs,
                plain.medianMs);
    std::printf("  ratio of the means: %.2f (limit %.1f); every frame within %.1f ms: %s\n", ratio, kRatioLimit,
                kFrameBudgetMs, heavy.maxMs <= kFrameBudgetMs ? "yes" : "no");
    const bool ok = heavy.maxMs <= kFrameBudgetMs && ratio <= kRatioLimit;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
