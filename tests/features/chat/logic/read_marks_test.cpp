// Read marks of the conversation list: shown at once, told to the service once a second
// per conversation with the newest ts read, never moved back, and never sent for a
// container that went while the mark waited.

#include "app/core/asset_bundle.h"
#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/module/chat_module.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

// One markRead call as it reached the source. atMs is a reading of the fixture's clock, so it can
// only be compared with other readings of that clock.
struct SentMark {
    QString channelId;
    QString ts;
    qint64 atMs = 0;
};

// The sample workspace, with the read marks it is told written down.
class RecordingMarks final : public MessageDatasource {
public:
    // The clock is borrowed, so it must outlive this source. The list is shared with the fixture,
    // which can still read it after the container is gone.
    RecordingMarks(std::shared_ptr<DemoMessageDatasource> demo, std::shared_ptr<QList<SentMark>> sent,
                   const QElapsedTimer *clock)
        : m_demo(std::move(demo)), m_sent(std::move(sent)), m_clock(clock)
    {
    }
    QCoro::Task<TeamDataLoad> loadTeamData(QString userId, QList<MessageChannelEntity> known) override
    {
        return m_demo->loadTeamData(std::move(userId), std::move(known));
    }
    // The mark is written down and goes no further: the demo source is not told. With nothing to
    // await, co_return is what makes this a coroutine.
    QCoro::Task<> markRead(QString channelId, QString readTs, QString, QString) override
    {
        m_sent->append({channelId, readTs, m_clock->elapsed()});
        co_return;
    }

private:
    std::shared_ptr<DemoMessageDatasource> m_demo;
    std::shared_ptr<QList<SentMark>> m_sent;
    const QElapsedTimer *m_clock;
};

class ReadMarks : public ::testing::Test {
protected:
    // The asset root and the signed-in flag are set before the container is built. The final wait
    // matters because the tests dereference findChannel(kGeneral) without looking; if it fails,
    // the test body does not run.
    void SetUp() override
    {
        // The bundle is one instance for the whole process, so the old root is kept for TearDown
        // to put back.
        m_previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        signedInNotifier().setValue(false);
        clock.start();
        const auto demo = std::make_shared<DemoMessageDatasource>();
        const auto source = std::make_shared<RecordingMarks>(demo, sent, &clock);
        // Only the slack source records. A mark that went to the drift source would reach the
        // plain demo and leave the sent list empty.
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            messageRepositoryProvider.overrideWithValue(std::make_shared<MessageRepository>(
                MessageRepository::Sources{{DatasourceType::slack, source}, {DatasourceType::drift, demo}}))});
        for (const auto &keep : chatModule().warmUp.keptAlive)
            kept.push_back(keep(*container));
        // The callback does nothing; what counts is the subscription, which is held in kept until
        // the test or TearDown lets it go.
        kept.push_back(container->listen(messageChannelListControllerProvider, [](const auto *, const auto &) {}));
        ASSERT_TRUE(test::spinUntil([&] { return channels()->findChannel(kGeneral).has_value(); }, 10s));
    }
    void TearDown() override
    {
        // Subscriptions go before the container they came from. Both steps do nothing when
        // repeated, so a test may already have done them itself.
        kept.clear();
        container.reset();
        AssetBundle::instance().setRoot(m_previousRoot);
    }

    std::shared_ptr<MessageChannelListController> channels()
    {
        return container->notifier(messageChannelListControllerProvider);
    }
    // An unknown channel, one without Slack data and one without a read mark all give an empty
    // string, so a comparison fails instead of dereferencing nothing.
    QString cursorOf(const QString &channelId)
    {
        const std::optional<MessageChannelEntity> channel = channels()->findChannel(channelId);
        return channel && channel->slackChannel ? channel->slackChannel->lastRead.value_or(QString()) : QString();
    }
    // Waits out the delay of every mark started so far, and a little more.
    void settle() { test::spin(MessageChannelListController::kReadMarkDelay + 300ms); }

    static inline const QString kGeneral = QStringLiteral("C1001");
    static inline const QString kDesign = QStringLiteral("C1002");

    // Members are destroyed in reverse order, so the clock and the list, declared before the
    // container, outlast the source that uses them.
    QElapsedTimer clock;
    std::shared_ptr<QList<SentMark>> sent = std::make_shared<QList<SentMark>>();
    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;

private:
    QString m_previousRoot;
};

TEST_F(ReadMarks, ReadsWithinASecondSendOneMarkWithTheNewestTsAndTheListShowsThemAtOnce)
{
    // The channel has to start unread, or the same check after the read would prove nothing.
    ASSERT_TRUE(channelHasUnread(*channels()->findChannel(kGeneral)));
    // Taken before the first read, so the time measured to a mark can't come out shorter than its
    // real wait.
    const qint64 started = clock.elapsed();
    // The task is started, not awaited, and no event loop runs before the two checks below: the
    // list must change within the call itself.
    startTask(channels()->setReadCursor(kGeneral, QStringLiteral("1900000000.000100")), "read");
    EXPECT_FALSE(channelHasUnread(*channels()->findChannel(kGeneral)));
    EXPECT_EQ(cursorOf(kGeneral), "1900000000.000100");
    // Well inside the delay, so the next read of kGeneral meets a mark that is still waiting.
    test::spin(300ms);
    startTask(channels()->setReadCursor(kGeneral, QStringLiteral("1900000000.000200")), "read");
    startTask(channels()->setReadCursor(kDesign, QStringLiteral("1900000000.000050")), "read");
    EXPECT_EQ(cursorOf(kGeneral), "1900000000.000200");
    EXPECT_TRUE(sent->isEmpty()) << "nothing is told before the delay";
    settle();
    // Three reads make two marks: the two of kGeneral become one, and kDesign has its own.
    ASSERT_EQ(sent->size(), 2);
    QHash<QString, QString> told;
    for (const SentMark &mark : *sent) {
        told.insert(mark.channelId, mark.ts);
        // kDesign was read about 300 ms after started, so its mark is expected near 1300 and the
        // bound is looser for it.
        EXPECT_GE(mark.atMs - started, 1000);
    }
    EXPECT_EQ(told.value(kGeneral), "1900000000.000200");
    EXPECT_EQ(told.value(kDesign), "1900000000.000050");
}

TEST_F(ReadMarks, ACursorNeverMovesBack)
{
    startTask(channels()->setReadCursor(kGeneral, QStringLiteral("1900000000.000200")), "read");
    settle();
    ASSERT_EQ(sent->size(), 1);
    // The same ts, an earlier one, one with more microseconds than the cursor.
    const struct {
        const char *ts;
        const char *cursor;
        // A running total, not a count per row: the mark sent above makes 1, three rows leave it
        // there, and the last makes it 2. The rows therefore depend on their order.
        int marks;
    } cases[] = {
        {"1900000000.000200", "1900000000.000200", 1},
        {"1900000000.000199", "1900000000.000200", 1},
        {"1899999999.9", "1900000000.000200", 1},
        {"1900000000.000201", "1900000000.000201", 2},
    };
    for (const auto &step : cases) {
        startTask(channels()->setReadCursor(kGeneral, QString::fromLatin1(step.ts)), "read");
        // Waiting after each row keeps reads from merging into one mark and gives an unwanted mark
        // time to show.
        settle();
        EXPECT_EQ(cursorOf(kGeneral), step.cursor) << step.ts;
        EXPECT_EQ(sent->size(), step.marks) << step.ts;
    }
}

TEST_F(ReadMarks, AMarkWaitingWhenTheContainerGoesIsNotSent)
{
    startTask(channels()->setReadCursor(kGeneral, QStringLiteral("1900000000.000100")), "read");
    test::spin(100ms);
    // Only 100 ms have passed, so the mark is still waiting. From here on channels() must not be
    // called, as it dereferences the container.
    kept.clear();
    container.reset();
    // Runs the event loop past the moment the mark was due; without it the list would be empty
    // whatever happened.
    settle();
    EXPECT_TRUE(sent->isEmpty());
}

} // namespace
