// A thread opened beside its conversation: the replies as Slack lists them, a reply that
// goes to Slack in the thread and is counted on the parent the history shows.

#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/message_reply_list_controller.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

// The number fills the last two digits of the seconds, padded with a zero: 1 gives
// 1726023601.123456 and 9 gives 1726023609.123456. A larger number is thus a later ts, as long as
// it stays below 100.
QString tsOfMinute(int minute) { return QStringLiteral("17260236%1.123456").arg(minute, 2, 10, QLatin1Char('0')); }

} // namespace

TEST_F(ChatLogic, AThreadListsItsRepliesAndAReplyGoesToSlackAndCountsOnTheParent)
{
    QJsonObject parent = slackMessage(tsOfMinute(1), kAri, QStringLiteral("Who reviews the copy?"));
    // A parent carries its own ts as thread_ts; its replies carry the parent's.
    parent.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
    parent.insert(QStringLiteral("reply_count"), 1);
    peer.addMessage(kPlanning, parent);
    QJsonObject first = slackMessage(tsOfMinute(2), kAri, QStringLiteral("Anyone?"));
    first.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
    peer.addMessage(kPlanning, first);

    const auto history = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return shown(history, tsOfMinute(1)).has_value(); }, 5s));
    // The selection names the thread and is made before the reply list of the same tab is listened
    // to.
    TabChatSelection selection{conversation(kPlanning)};
    selection.threadTs = tsOfMinute(1);
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, selection);
    kept.push_back(container->listen(messageReplyListControllerProvider(TabType::messages), [](const auto *, const auto &) {}));
    const auto thread = container->notifier(messageReplyListControllerProvider(TabType::messages));
    // The thread's list holds the parent as well: it comes first, then the one reply.
    ASSERT_TRUE(test::spinUntil([&] { return thread->messages().size() == 2; }, 5s));
    EXPECT_EQ(thread->messages().first().slackMessage.ts, tsOfMinute(1));
    EXPECT_EQ(thread->messages().last().slackMessage.text, QStringLiteral("Anyone?"));
    // Opening the thread left the history as it was.
    EXPECT_TRUE(shown(history, tsOfMinute(1)).has_value());

    OutgoingChatMessage reply{conversation(kPlanning), QStringLiteral("<p>I will</p>")};
    std::optional<MessageEntity> sent;
    // waitFor runs the event loop until the coroutine ends. The lambda lives to the end of this
    // statement, so what it captures by reference stays valid across the co_await.
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto sending = sendThreadMessage(*container, TabType::messages, reply);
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
    // The reply was written as HTML, but Slack gets plain text: the paragraph tags are gone.
    EXPECT_EQ(stored.value(QStringLiteral("text")).toString(), QStringLiteral("I will"));
    // The seeded reply_count of 1 plus this reply. No realtime event has been delivered here, so
    // the sending itself must have counted it.
    EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.replyCount, 2);
    EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.latestReply, sent->slackMessage.ts);

    // Slack refuses a reply to a thread it does not have: the reply goes again.
    TabChatSelection gone{conversation(kPlanning)};
    // No message with this ts was ever given to the peer, which is why it refuses the reply.
    gone.threadTs = tsOfMinute(9);
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, gone);
    const auto missing = container->notifier(messageReplyListControllerProvider(TabType::messages));
    std::optional<MessageEntity> refused;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto sending = sendThreadMessage(*container, TabType::messages, reply);
        refused = co_await sending;
    }());
    EXPECT_FALSE(refused.has_value());
    // Neither the refused reply nor anything of the thread selected before may be left in the
    // list.
    EXPECT_TRUE(missing->messages().isEmpty());
}

namespace {

// A thread of Ari's question with the user's and Ari's replies, open in the messages and
// home tabs beside the conversation's history.
class ReplyChanges : public ChatLogic {
protected:
    // The base goes first, since it provides the peer and the container. The thread is seeded
    // before any tab opens, and each tab is waited for, so the tests begin with both lists
    // complete.
    void SetUp() override
    {
        ChatLogic::SetUp();
        QJsonObject parent = slackMessage(tsOfMinute(1), kAri, QStringLiteral("Who reviews the copy?"));
        parent.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
        // Matches the three replies added below; the tests count from this number.
        parent.insert(QStringLiteral("reply_count"), 3);
        peer.addMessage(kPlanning, parent);
        // The index gives the minute: First is 2, Second 3, Third 4. The authors matter too:
        // minute 3 is Ari's, so Slack refuses the user's edit or delete of it.
        const QList<std::pair<QString, QString>> replies{
            {kMe, QStringLiteral("First")}, {kAri, QStringLiteral("Second")}, {kMe, QStringLiteral("Third")}};
        for (int i = 0; i < replies.size(); ++i) {
            QJsonObject reply = slackMessage(tsOfMinute(2 + i), replies.at(i).first, replies.at(i).second);
            reply.insert(QStringLiteral("thread_ts"), tsOfMinute(1));
            peer.addMessage(kPlanning, reply);
        }
        for (const TabType tab : {TabType::messages, TabType::home}) {
            histories.push_back(open(tab, kPlanning));
            ASSERT_TRUE(test::spinUntil([&] { return shown(histories.back(), tsOfMinute(1)).has_value(); }, 5s));
            TabChatSelection selection{conversation(kPlanning)};
            selection.threadTs = tsOfMinute(1);
            container->notifier(tabChatSelectionProvider)->select(tab, selection);
            kept.push_back(container->listen(messageReplyListControllerProvider(tab), [](const auto *, const auto &) {}));
            threads.push_back(container->notifier(messageReplyListControllerProvider(tab)));
            // The parent and its three replies.
            ASSERT_TRUE(test::spinUntil([&] { return threads.back()->messages().size() == 4; }, 5s));
        }
    }

    // The parent's text stands at index 0, so the reply of minute m is at index m - 1. A message
    // without text gives an empty string and keeps its place.
    static QStringList texts(const std::shared_ptr<MessageReplyListController> &thread)
    {
        QStringList shown;
        for (const MessageEntity &message : thread->messages())
            shown << message.slackMessage.text.value_or(QString());
        return shown;
    }

    // Returns a copy from the messages tab, so a test can hold the reply as it was before a
    // change. When none matches, the failure is recorded but the test goes on with an empty
    // message.
    MessageEntity reply(int minute) const
    {
        for (const MessageEntity &message : threads.front()->messages()) {
            if (message.slackMessage.ts == tsOfMinute(minute))
                return message;
        }
        ADD_FAILURE() << "no reply of minute " << minute;
        return {};
    }

    // Sends the edit from the origin tab and blocks until it is answered. The result is empty when
    // Slack refuses.
    std::optional<MessageEntity> edit(TabType origin, int minute, const QString &html)
    {
        OutgoingChatMessage outgoing{conversation(kPlanning), html};
        // This is what makes the sending an edit: the request becomes chat.update on that ts
        // instead of a new chat.postMessage.
        outgoing.editedTs = tsOfMinute(minute);
        std::optional<MessageEntity> sent;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            auto sending = sendThreadMessage(*container, origin, outgoing);
            sent = co_await sending;
        }());
        return sent;
    }

    // Deletes starting from the origin tab and blocks until the outcome is known; false means
    // Slack refused.
    bool remove(TabType origin, const MessageEntity &message)
    {
        bool deleted = false;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            auto deleting = deleteReplyInTabs(*container, origin, message);
            deleted = co_await deleting;
        }());
        return deleted;
    }

    // Both vectors are filled in the same order, messages then home, so front() is the messages
    // tab.
    std::vector<std::shared_ptr<MessageListController>> histories;
    std::vector<std::shared_ptr<MessageReplyListController>> threads;
};

} // namespace

// An edit made in the home tab goes to Slack from there; both tabs show it where the reply
// stood, twice in a row, with the reply's reactions kept.
TEST_F(ReplyChanges, AnEditStaysInPlaceInEveryTabShowingTheThread)
{
    const QStringList before{QStringLiteral("Who reviews the copy?"), QStringLiteral("First"), QStringLiteral("Second"),
                             QStringLiteral("Third")};
    // The second round edits a reply that has already been edited, which must still be found by
    // its unchanged ts.
    for (const auto &[html, text] : {std::pair{QStringLiteral("<p>First, edited</p>"), QStringLiteral("First, edited")},
                                     std::pair{QStringLiteral("<p>First, edited again</p>"), QStringLiteral("First, edited again")}}) {
        const std::optional<MessageEntity> sent = edit(TabType::home, 2, html);
        ASSERT_TRUE(sent.has_value());
        QStringList expected = before;
        // Index 1 is the reply of minute 2, after the parent. The other entries must not move.
        expected[1] = text;
        for (const auto &thread : threads) {
            EXPECT_EQ(texts(thread), expected) << int(thread->tab());
            EXPECT_FALSE(thread->messages().at(1).slackMessage.isLocalTempMessage.value_or(false));
        }
        EXPECT_EQ(peer.message(kPlanning, tsOfMinute(2)).value(QStringLiteral("text")).toString(), text);
    }
    // One request per round, although two tabs show the thread, and no edit went out as a new
    // message.
    EXPECT_EQ(peer.requestsTo(QStringLiteral("chat.update")), 2);
    EXPECT_EQ(peer.requestsTo(QStringLiteral("chat.postMessage")), 0);
    // The history's parent still counts three replies.
    for (const auto &history : histories)
        EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.replyCount, 3);
}

// Slack refuses the edit: the reply comes back as it was, in its place, and the other tab
// never saw the edit.
TEST_F(ReplyChanges, AnEditSlackRefusesPutsTheReplyBackAsItWas)
{
    struct Case {
        const char *why;
        // Minute 3 is refused because Ari wrote it. Minute 4 is the user's own, so it needs the
        // message dropped from the peer first.
        int minute;
        QString refusal;
    };
    for (const Case &c : {Case{"another member's reply", 3, QStringLiteral("cant_update_message")},
                          Case{"a reply Slack no longer holds", 4, QStringLiteral("message_not_found")}}) {
        SCOPED_TRACE(c.why);
        // Dropped only on Slack's side: the open threads still show the reply, and reply() below
        // relies on that.
        if (c.refusal == QLatin1String("message_not_found"))
            peer.dropMessage(kPlanning, tsOfMinute(c.minute));
        const QStringList before = texts(threads.front());
        const MessageEntity original = reply(c.minute);
        // The peer counts requests over the whole test, so each case compares with the number
        // before it.
        const int updates = peer.requestsTo(QStringLiteral("chat.update"));
        EXPECT_FALSE(edit(TabType::messages, c.minute, QStringLiteral("<p>Changed</p>")).has_value());
        // Exactly one more request: the edit did reach Slack, and a refusal is not tried again.
        EXPECT_EQ(peer.requestsTo(QStringLiteral("chat.update")), updates + 1);
        for (const auto &thread : threads)
            EXPECT_EQ(texts(thread), before) << int(thread->tab());
        // Compares the whole message, not just its text, so a leftover mark of the failed edit
        // would show.
        EXPECT_EQ(reply(c.minute), original);
    }
}

// A delete Slack refuses brings the reply back where it stood; one it takes leaves both
// tabs, and the parent counts one reply less once, also when Slack's event of it comes.
TEST_F(ReplyChanges, ADeletedReplyLeavesEveryTabAndIsUncountedOnce)
{
    // Minute 3 is Ari's reply, at index 2 of the texts.
    EXPECT_FALSE(remove(TabType::messages, reply(3)));
    for (const auto &thread : threads)
        EXPECT_EQ(texts(thread).at(2), QStringLiteral("Second")) << int(thread->tab());
    (void)peer.takeEvents();

    // Minute 4 is the user's own reply, so Slack takes the delete.
    EXPECT_TRUE(remove(TabType::messages, reply(4)));
    const QStringList after{QStringLiteral("Who reviews the copy?"), QStringLiteral("First"), QStringLiteral("Second")};
    for (const auto &thread : threads)
        EXPECT_EQ(texts(thread), after) << int(thread->tab());
    EXPECT_TRUE(peer.message(kPlanning, tsOfMinute(4)).isEmpty());
    // From 3 to 2 before Slack's event is delivered, so the delete flow itself has to lower the
    // count in both histories.
    for (const auto &history : histories)
        ASSERT_TRUE(test::spinUntil([&] { return shown(history, tsOfMinute(1))->slackMessage.replyCount == 2; }, 5s));
    // The peer's event of the same delete arrives now; counting it again would bring the parent
    // down to 1.
    deliver(peer.takeEvents());
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    // A little more time after everything has settled, so that a late second decrement would be
    // seen by the check below.
    test::spin(100ms);
    for (const auto &history : histories)
        EXPECT_EQ(shown(history, tsOfMinute(1))->slackMessage.replyCount, 2);
}
