// A thread opened beside its conversation: the replies as Slack lists them, a reply that
// goes to Slack in the thread and is counted on the parent the history shows.

#include "app/features/chat/logic/message_reply_list_controller.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

QString tsOfMinute(int minute) { return QStringLiteral("17260236%1.123456").arg(minute, 2, 10, QLatin1Char('0')); }

} // namespace

TEST_F(ChatLogic, AThreadListsItsRepliesAndAReplyGoesToSlackAndCountsOnTheParent)
{
    QJsonObject parent = slackMessage(tsOfMinute(1), kAri, QStringLiteral("Who reviews the copy?"));
    parent.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
    parent.insert(QStringLiteral("reply_count"), 1);
    peer.addMessage(kPlanning, parent);
    QJsonObject first = slackMessage(tsOfMinute(2), kAri, QStringLiteral("Anyone?"));
    first.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
    peer.addMessage(kPlanning, first);

    const auto history = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return shown(history, tsOfMinute(1)).has_value(); }, 5s));
    TabChatSelection selection{conversation(kPlanning)};
    selection.threadTs = tsOfMinute(1);
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, selection);
    kept.push_back(container->listen(messageReplyListControllerProvider(TabType::messages), [](const auto *, const auto &) {}));
    const auto thread = container->notifier(messageReplyListControllerProvider(TabType::messages));
    ASSERT_TRUE(test::spinUntil([&] { return thread->messages().size() == 2; }, 5s));
    EXPECT_EQ(thread->messages().first().slackMessage.ts, tsOfMinute(1));
    EXPECT_EQ(thread->messages().last().slackMessage.text, QStringLiteral("Anyone?"));
    // Opening the thread left the history as it was.
    EXPECT_TRUE(shown(history, tsOfMinute(1)).has_value());

    OutgoingChatMessage reply{conversation(kPlanning), QStringLiteral("<p>I will</p>")};
    std::optional<MessageEntity> sent;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto sending = thread->sendReply(reply);
        sent = co_await sending;
    }());
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->slackMessage.threadTs, tsOfMinute(1));
    ASSERT_EQ(thread->messages().size(), 3);
    EXPECT_EQ(thread->messages().last().slackMessage.ts, sent->slackMessage.ts);
    EXPECT_FALSE(thread->messages().last().slackMessage.isLocalTempMessage.value_or(false));
    // Slack holds it in the thread, and the parent in the history counts it.
    const QJsonObject stored = peer.message(kPlanning, *sent->slackMessage.ts);
    EXPECT_EQ(stored.value(QStringLiteral("thread_ts")).toString(), tsOfMinute(1));
    EXPECT_EQ(stored.value(QStringLiteral("text")).toString(), QStringLiteral("I will"));
    EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.replyCount, 2);
    EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.latestReply, sent->slackMessage.ts);

    // Slack refuses a reply to a thread it does not have: the reply goes again.
    TabChatSelection gone{conversation(kPlanning)};
    gone.threadTs = tsOfMinute(9);
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, gone);
    const auto missing = container->notifier(messageReplyListControllerProvider(TabType::messages));
    std::optional<MessageEntity> refused;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto sending = missing->sendReply(reply);
        refused = co_await sending;
    }());
    EXPECT_FALSE(refused.has_value());
    EXPECT_TRUE(missing->messages().isEmpty());
}
