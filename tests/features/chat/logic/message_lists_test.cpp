// Each tab's message list over the Slack peer: opening, paging and refreshing, the
// user's sends, edits, deletes and reactions across three tabs, and realtime events
// interleaved with Slack's answers.

#include "app/core/start_task.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace quorin;
using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

QString tsAt(int n) { return QStringLiteral("17260236%1.000100").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Opening shows the cached first page at once and then Slack's page; an answer for a
// conversation the tab has left never lands in it, nor does another tab's.
TEST_F(ChatLogic, EachTabShowsOnlyTheConversationItOpenedCachedPageFirst)
{
    peer.addMessage(kPlanning, slackMessage(tsAt(1), kAri, QStringLiteral("Plan A")));
    peer.addMessage(kPlanning, slackMessage(tsAt(2), kAri, QStringLiteral("Plan B")));
    peer.addMessage(kRandom, slackMessage(tsAt(3), kAri, QStringLiteral("Lunch?")));
    MessageFetchResultEntity cached;
    cached.messages = {messageEntityFromJson(QJsonObject{{"type", "slack"}, {"_slackMessage", slackMessage(tsAt(1), kAri, QStringLiteral("Plan A (cached)"))}})};
    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);
    test::runAsync(repository->cacheMessages(conversation(kPlanning), cached));

    peer.setDelays(QStringLiteral("conversations.history"), {400, 50});
    const auto messages = open(TabType::messages, kPlanning);
    // The cached page shows while Slack's answer travels.
    ASSERT_TRUE(test::spinUntil([&] { return tsOf(messages) == QStringList{tsAt(1)}; }, 5s)) << tsOf(messages).join(u',').toStdString();
    EXPECT_EQ(shown(messages, tsAt(1))->slackMessage.text, QStringLiteral("Plan A (cached)"));
    EXPECT_EQ(messageListLoadingNotifier().value(), std::optional<bool>(true));

    // The home tab opens the other conversation and is answered first.
    QStringList seenByHome;
    const auto home = open(TabType::home, kRandom);
    auto watching = container->listen(messageListControllerProvider(TabType::home), [&](const auto *, const auto &) {
        for (const QString &ts : tsOf(home))
            seenByHome << ts;
    });
    ASSERT_TRUE(test::spinUntil([&] { return tsOf(home) == QStringList{tsAt(3)}; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return tsOf(messages) == QStringList{tsAt(2), tsAt(1)}; }, 5s));
    EXPECT_EQ(shown(messages, tsAt(1))->slackMessage.text, QStringLiteral("Plan A"));
    EXPECT_FALSE(seenByHome.contains(tsAt(1)) || seenByHome.contains(tsAt(2))) << seenByHome.join(u',').toStdString();

    // The messages tab moves on while its answer for the first conversation is out.
    peer.setDelays(QStringLiteral("conversations.history"), {300, 0});
    QStringList seenByMessages;
    auto watchingMessages = container->listen(messageListControllerProvider(TabType::messages), [&](const auto *, const auto &) {
        for (const QString &ts : tsOf(messages))
            seenByMessages << ts;
    });
    startTask(messages->loadMessages(), "refreshing the first conversation");
    container->notifier(tabChatSelectionProvider)->select(TabType::messages, TabChatSelection{conversation(kRandom)});
    const auto reopened = container->notifier(messageListControllerProvider(TabType::messages));
    ASSERT_TRUE(test::spinUntil([&] { return tsOf(reopened) == QStringList{tsAt(3)}; }, 5s));
    test::spinUntil([&] { return peer.answered() == peer.requests().size(); }, 2s);
    test::spin(50ms);
    EXPECT_EQ(tsOf(reopened), QStringList{tsAt(3)});
}

// Scrolling appends older pages; a refresh puts the newest page on top, keeps the older
// pages, drops the local messages Slack has replaced and takes the newest page's paging.
TEST_F(ChatLogic, OlderPagesStayThroughARefreshThatTakesTheNewestPaging)
{
    for (int i = 1; i <= 50; ++i)
        peer.addMessage(kPlanning, slackMessage(tsAt(i), kAri, QStringLiteral("Note %1").arg(i)));
    const auto list = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return list->messages().size() == 40; }, 5s));
    ASSERT_TRUE(list->page()->hasMore);
    const MessagePage older = test::runAsync(list->loadMoreMessages());
    ASSERT_TRUE(older);
    ASSERT_EQ(list->messages().size(), 50);
    EXPECT_FALSE(list->page()->hasMore);
    EXPECT_EQ(list->messages().front().slackMessage.ts, tsAt(50));
    EXPECT_EQ(list->messages().back().slackMessage.ts, tsAt(1));
    // Nothing older: no request.
    const int historyRequests = peer.requestsTo(QStringLiteral("conversations.history"));
    EXPECT_FALSE(test::runAsync(list->loadMoreMessages()));
    EXPECT_EQ(peer.requestsTo(QStringLiteral("conversations.history")), historyRequests);

    peer.addMessage(kPlanning, slackMessage(tsAt(51), kMe, QStringLiteral("Newest")));
    test::runAsync(list->loadMessages());
    EXPECT_EQ(list->messages().size(), 51);
    EXPECT_EQ(list->messages().front().slackMessage.ts, tsAt(51));
    EXPECT_TRUE(list->page()->hasMore) << "the refreshed page's paging";
    const QStringList shownTs = tsOf(list);
    EXPECT_EQ(QSet<QString>(shownTs.cbegin(), shownTs.cend()).size(), 51);
}

// A message sent from one tab shows once in every tab showing the conversation, as
// Slack's copy, whether its realtime event arrives before or after the post's answer.
TEST_F(ChatLogic, ASentMessageShowsOnceInEveryTabWhateverArrivesFirst)
{
    struct Case {
        const char *what;
        bool eventBeforeAnswer;
    };
    const Case cases[] = {{"answer first", false}, {"event first", true}};
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        peer.addMessage(kPlanning, slackMessage(tsAt(10 + round), kAri, QStringLiteral("Agenda?")));
        const auto messages = open(TabType::messages, kPlanning);
        const auto home = open(TabType::home, kPlanning);
        const auto inbox = open(TabType::inbox, kPlanning);
        ASSERT_TRUE(test::runAsync(messages->loadMessages()));
        ASSERT_TRUE(test::runAsync(home->loadMessages()));
        ASSERT_TRUE(test::runAsync(inbox->loadMessages()));
        peer.takeEvents();

        peer.setDelays(QStringLiteral("chat.postMessage"), {c.eventBeforeAnswer ? 400 : 0});
        OutgoingChatMessage outgoing{conversation(kPlanning), QStringLiteral("<p>Draft ready %1</p>").arg(round)};
        std::optional<std::optional<MessageEntity>> sent;
        QObject context;
        startTask(&context, sendChatMessage(*container, TabType::messages, outgoing),
                  "sending", std::function<void(std::optional<MessageEntity>)>([&](std::optional<MessageEntity> m) { sent = m; }));
        // The origin shows the message at once (the local copy while Slack's answer is out).
        ASSERT_TRUE(test::spinUntil([&] { return messages->messages().size() == 2 * round + 2; }, 5s));
        if (c.eventBeforeAnswer) {
            EXPECT_TRUE(messages->messages().front().slackMessage.isLocalTempMessage.value_or(false));
        }
        if (c.eventBeforeAnswer) {
            ASSERT_TRUE(test::spinUntil([&] { return peer.requestsTo(QStringLiteral("chat.postMessage")) == round + 1; }, 5s));
            deliver(peer.takeEvents());
            ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
        }
        ASSERT_TRUE(test::spinUntil([&] { return sent.has_value(); }, 5s));
        ASSERT_TRUE(*sent) << "a post Slack took is a success";
        deliver(peer.takeEvents());
        ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
        const QString ts = *(*sent)->slackMessage.ts;
        for (const auto &list : {messages, home, inbox}) {
            SCOPED_TRACE(toString(list->tab()).toStdString());
            EXPECT_EQ(tsOf(list).count(ts), 1) << tsOf(list).join(u',').toStdString();
            EXPECT_EQ(list->messages().size(), 2 * round + 2);
            const std::optional<MessageEntity> copy = shown(list, ts);
            ASSERT_TRUE(copy);
            EXPECT_FALSE(copy->slackMessage.isLocalTempMessage.value_or(false));
            EXPECT_EQ(copy->slackMessage.text, QStringLiteral("Draft ready %1").arg(round));
        }
        ++round;
    }
}

// What Slack refuses is undone on the origin and never reaches the other tabs: a refused
// edit puts the original back, a refused delete brings the message back, a refused
// reaction restores the reactions.
TEST_F(ChatLogic, WhatSlackRefusesIsUndoneAndNeverMirrored)
{
    peer.addMessage(kPlanning, slackMessage(tsAt(20), kAri, QStringLiteral("Ari's note")));
    peer.addMessage(kPlanning, slackMessage(tsAt(21), kMe, QStringLiteral("My note")));
    const auto messages = open(TabType::messages, kPlanning);
    const auto home = open(TabType::home, kPlanning);
    ASSERT_TRUE(test::runAsync(messages->loadMessages()));
    ASSERT_TRUE(test::runAsync(home->loadMessages()));
    const MessageEntity arisNote = *shown(messages, tsAt(20));
    const MessageEntity myNote = *shown(messages, tsAt(21));

    OutgoingChatMessage edit{conversation(kPlanning), QStringLiteral("<p>Rewritten</p>"), tsAt(20)};
    EXPECT_FALSE(test::runAsync(sendChatMessage(*container, TabType::messages, edit)));
    EXPECT_EQ(shown(messages, tsAt(20))->slackMessage.text, QStringLiteral("Ari's note"));
    EXPECT_EQ(shown(home, tsAt(20))->slackMessage.text, QStringLiteral("Ari's note"));

    EXPECT_FALSE(test::runAsync(deleteChatMessage(*container, TabType::messages, arisNote)));
    EXPECT_TRUE(shown(messages, tsAt(20)));
    EXPECT_TRUE(shown(home, tsAt(20)));

    // The user's own message: the edit goes through and shows in both tabs.
    OutgoingChatMessage ownEdit{conversation(kPlanning), QStringLiteral("<p>My note, revised</p>"), tsAt(21)};
    ASSERT_TRUE(test::runAsync(sendChatMessage(*container, TabType::messages, ownEdit)));
    EXPECT_EQ(peer.message(kPlanning, tsAt(21)).value(QStringLiteral("text")).toString(), QStringLiteral("My note, revised"));
    EXPECT_EQ(shown(home, tsAt(21))->slackMessage.text, QStringLiteral("My note, revised"));

    ASSERT_TRUE(test::runAsync(reactToChatMessage(*container, TabType::messages, QStringLiteral("tada"), myNote, kMe, true)));
    for (const auto &list : {messages, home})
        EXPECT_EQ(messageReactions(*shown(list, tsAt(21))).size(), 1);
    // Slack refuses a second identical reaction: the origin shows its count again, then
    // puts it back; the home tab never moves.
    const MessageEntity reacted = *shown(messages, tsAt(21));
    EXPECT_FALSE(test::runAsync(reactToChatMessage(*container, TabType::messages, QStringLiteral("tada"), reacted, kMe, true)));
    for (const auto &list : {messages, home}) {
        const QList<MessageReactionEntity> reactions = messageReactions(*shown(list, tsAt(21)));
        ASSERT_EQ(reactions.size(), 1);
        EXPECT_EQ(reactions.front().slackMessageReaction.count, 1);
    }
    ASSERT_TRUE(test::runAsync(deleteChatMessage(*container, TabType::messages, reacted)));
    EXPECT_FALSE(shown(messages, tsAt(21)));
    EXPECT_FALSE(shown(home, tsAt(21)));
}

// An edit changes the text only: the message keeps its reactions and its thread in every
// tab, and shows as sent (not as a message on its way) once Slack took it.
TEST_F(ChatLogic, AnEditedMessageKeepsItsReactionsAndThreadAndShowsAsSent)
{
    QJsonObject note = slackMessage(tsAt(21), kMe, QStringLiteral("My note"));
    note.insert(QStringLiteral("thread_ts"), tsAt(21));
    note.insert(QStringLiteral("reply_count"), 2);
    note.insert(QStringLiteral("reactions"),
                QJsonArray{QJsonObject{{"name", "tada"}, {"count", 1}, {"users", QJsonArray{kAri}}}});
    peer.addMessage(kPlanning, note);
    const auto messages = open(TabType::messages, kPlanning);
    const auto home = open(TabType::home, kPlanning);
    ASSERT_TRUE(test::runAsync(messages->loadMessages()));
    ASSERT_TRUE(test::runAsync(home->loadMessages()));

    OutgoingChatMessage edit{conversation(kPlanning), QStringLiteral("<p>My note, revised</p>"), tsAt(21)};
    ASSERT_TRUE(test::runAsync(sendChatMessage(*container, TabType::messages, edit)));
    for (const auto &list : {messages, home}) {
        const std::optional<MessageEntity> edited = shown(list, tsAt(21));
        ASSERT_TRUE(edited);
        EXPECT_EQ(edited->slackMessage.text, QStringLiteral("My note, revised")) << int(list->tab());
        EXPECT_EQ(messageReactions(*edited).size(), 1) << int(list->tab());
        EXPECT_EQ(edited->slackMessage.replyCount, 2) << int(list->tab());
        EXPECT_FALSE(edited->slackMessage.isLocalTempMessage.value_or(false)) << int(list->tab());
    }
}
