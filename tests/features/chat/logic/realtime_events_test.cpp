// Realtime Slack events through the container's one dispatch: applied in order to every
// open list and to the cached pages, whatever the lookups and Slack's answers wait on.

#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "tests/features/chat/logic/chat_logic_fixture.h"

using namespace quorin;
using namespace chat_logic_test;
using namespace std::chrono_literals;

namespace {

QJsonObject newMessageEvent(const QString &channel, const QString &ts, const QString &user, const QString &text,
                            std::optional<QString> threadTs = std::nullopt)
{
    QJsonObject event{{"type", "message"}, {"channel", channel}, {"user", user}, {"text", text}, {"ts", ts}, {"event_ts", ts}};
    if (threadTs)
        event.insert(QStringLiteral("thread_ts"), *threadTs);
    return event;
}

QJsonObject deletedEvent(const QString &channel, const QJsonObject &previous, const QString &eventTs)
{
    return QJsonObject{{"type", "message"}, {"subtype", "message_deleted"}, {"channel", channel}, {"hidden", true},
                       {"ts", eventTs}, {"deleted_ts", previous.value("ts")}, {"previous_message", previous}};
}

QJsonObject changedEvent(const QString &channel, const QJsonObject &now, const QJsonObject &previous, const QString &eventTs)
{
    return QJsonObject{{"type", "message"}, {"subtype", "message_changed"}, {"channel", channel}, {"hidden", true},
                       {"ts", eventTs}, {"message", now}, {"previous_message", previous}};
}

QJsonObject reactionEvent(bool added, const QString &channel, const QString &ts, const QString &user, const QString &name)
{
    return QJsonObject{{"type", added ? "reaction_added" : "reaction_removed"}, {"user", user}, {"reaction", name},
                       {"item", QJsonObject{{"type", "message"}, {"channel", channel}, {"ts", ts}}},
                       {"event_ts", "1726029999.000100"}};
}

} // namespace

// A message from someone not loaded yet (the author lookup waits on Slack) and the
// deletion that follows it at once: the deletion is applied after the insert, so the
// message is gone in every tab and no lookup brings it back.
TEST_F(ChatLogic, AnEventIsNeverOvertakenByTheNextWhateverItsLookupWaitsOn)
{
    peer.addMember(slackMember(QStringLiteral("U09NEW"), QStringLiteral("Noor")));
    peer.addMessage(kPlanning, slackMessage(QStringLiteral("1726023600.000100"), kAri, QStringLiteral("Kick-off")));
    const auto messages = open(TabType::messages, kPlanning);
    const auto home = open(TabType::home, kPlanning);
    const auto inbox = open(TabType::inbox, kPlanning);
    for (const auto &list : {messages, home, inbox})
        ASSERT_TRUE(test::runAsync(list->loadMessages()));

    peer.setDelays(QStringLiteral("users.info"), {300});
    const QJsonObject arrived = newMessageEvent(kPlanning, QStringLiteral("1726023700.000200"), QStringLiteral("U09NEW"),
                                                QStringLiteral("Joining late"));
    QJsonObject previous = arrived;
    previous.remove(QStringLiteral("channel"));
    deliver({arrived, deletedEvent(kPlanning, previous, QStringLiteral("1726023701.000100")),
             newMessageEvent(kPlanning, QStringLiteral("1726023702.000300"), kAri, QStringLiteral("Next item"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    for (const auto &list : {messages, home, inbox}) {
        SCOPED_TRACE(toString(list->tab()).toStdString());
        EXPECT_EQ(tsOf(list), (QStringList{QStringLiteral("1726023702.000300"), QStringLiteral("1726023600.000100")}));
    }
    // The author was looked up once and is known to every list.
    QStringList asked;
    for (const auto &request : peer.requests()) {
        if (request.method == u"users.info")
            asked << request.arguments.value(QStringLiteral("user")).toString();
    }
    EXPECT_EQ(asked.count(QStringLiteral("U09NEW")), 1) << asked.join(u',').toStdString();
    EXPECT_TRUE(container->read(chatWorkspaceCacheProvider)->member(QStringLiteral("U09NEW")));
}

// The table of what each event does to the open lists: reactions reach a message
// wherever a list holds it, a thread parent's edit reaches the list, a reply counts
// once on its parent, and a deleted reply never stands as the parent's latest.
TEST_F(ChatLogic, EventsChangeTheMessagesTheListsHold)
{
    const QString parentTs = QStringLiteral("1726023600.000100");
    const QString plainTs = QStringLiteral("1726023610.000100");
    QJsonObject parent = slackMessage(parentTs, kAri, QStringLiteral("Release plan"));
    parent.insert(QStringLiteral("thread_ts"), parentTs);
    peer.addMessage(kPlanning, parent);
    peer.addMessage(kPlanning, slackMessage(plainTs, kAri, QStringLiteral("Coffee")));
    const auto messages = open(TabType::messages, kPlanning);
    const auto home = open(TabType::home, kPlanning);
    for (const auto &list : {messages, home})
        ASSERT_TRUE(test::runAsync(list->loadMessages()));
    const auto both = [&](const std::function<bool(const std::shared_ptr<MessageListController> &)> &check) {
        return check(messages) && check(home);
    };
    const auto reactionCount = [&](const std::shared_ptr<MessageListController> &list, const QString &ts) {
        const QList<MessageReactionEntity> reactions = messageReactions(*shown(list, ts));
        return reactions.isEmpty() ? 0 : reactions.front().slackMessageReaction.count.value_or(0);
    };

    // A reaction on an ordinary message, twice from the same user: counted once.
    deliver({reactionEvent(true, kPlanning, plainTs, kAri, QStringLiteral("coffee")),
             reactionEvent(true, kPlanning, plainTs, kAri, QStringLiteral("coffee")),
             reactionEvent(true, kPlanning, parentTs, kMe, QStringLiteral("rocket"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    EXPECT_TRUE(both([&](const auto &list) { return reactionCount(list, plainTs) == 1 && reactionCount(list, parentTs) == 1; }));
    deliver({reactionEvent(false, kPlanning, plainTs, kMe, QStringLiteral("coffee"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    EXPECT_TRUE(both([&](const auto &list) { return reactionCount(list, plainTs) == 1; })) << "not the user's reaction";

    // The thread parent's edit.
    QJsonObject edited = parent;
    edited.insert(QStringLiteral("text"), QStringLiteral("Release plan (v2)"));
    deliver({changedEvent(kPlanning, edited, parent, QStringLiteral("1726023620.000100"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    EXPECT_TRUE(both([&](const auto &list) { return shown(list, parentTs)->slackMessage.text == u"Release plan (v2)"; }));

    // Two replies, the second delivered twice; then the newest is deleted.
    const QJsonObject first = newMessageEvent(kPlanning, QStringLiteral("1726023630.000100"), kMe, QStringLiteral("Done"), parentTs);
    const QJsonObject second = newMessageEvent(kPlanning, QStringLiteral("1726023640.000100"), kAri, QStringLiteral("Thanks"), parentTs);
    deliver({first, second, second});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    for (const auto &list : {messages, home}) {
        const MessageEntity shownParent = *shown(list, parentTs);
        EXPECT_EQ(shownParent.slackMessage.replyCount, 2);
        EXPECT_EQ(shownParent.slackMessage.latestReply, QStringLiteral("1726023640.000100"));
        EXPECT_EQ(tsOf(list).size(), 2) << "replies stay out of the conversation's list";
    }
    QJsonObject previous = second;
    previous.remove(QStringLiteral("channel"));
    deliver({deletedEvent(kPlanning, previous, QStringLiteral("1726023650.000100"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    for (const auto &list : {messages, home}) {
        const MessageEntity shownParent = *shown(list, parentTs);
        EXPECT_EQ(shownParent.slackMessage.replyCount, 1);
        EXPECT_EQ(shownParent.slackMessage.latestReply, QStringLiteral("1726023630.000100"));
        EXPECT_EQ(messageReplyUsers(shownParent), QStringList{kMe});
    }
}

// The cached first page follows the events of a conversation no tab shows, and stays a
// first page: the newest 20 messages, never a growing log.
TEST_F(ChatLogic, CachedPagesFollowEventsAndKeepTheNewestTwenty)
{
    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);
    const auto cachedTs = [&] {
        const Result<MessageFetchResultEntity> page = test::runAsync(repository->fetchMessages(conversation(kRandom), std::nullopt, true));
        QStringList ts;
        for (const MessageEntity &message : page.value().messages)
            ts << message.slackMessage.ts.value_or(QString());
        return ts;
    };
    deliver({newMessageEvent(kRandom, QStringLiteral("1726023600.000100"), kAri, QStringLiteral("First"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    EXPECT_EQ(cachedTs(), QStringList{QStringLiteral("1726023600.000100")});

    QList<QJsonObject> events;
    for (int i = 1; i <= 24; ++i)
        events << newMessageEvent(kRandom, QStringLiteral("17260237%1.000100").arg(i, 2, 10, QLatin1Char('0')), kAri,
                                  QStringLiteral("Note %1").arg(i));
    events << reactionEvent(true, kRandom, QStringLiteral("1726023724.000100"), kMe, QStringLiteral("eyes"));
    deliver(events);
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 10s));
    const QStringList kept = cachedTs();
    ASSERT_EQ(kept.size(), kCachedPageMessages);
    EXPECT_EQ(kept.front(), QStringLiteral("1726023724.000100"));
    EXPECT_EQ(kept.back(), QStringLiteral("1726023705.000100"));
    const Result<MessageFetchResultEntity> page = test::runAsync(repository->fetchMessages(conversation(kRandom), std::nullopt, true));
    EXPECT_EQ(messageReactions(page.value().messages.front()).size(), 1);
}

// A Slack ts is its exact text everywhere: the history, a reply to it, a reaction on it,
// the read mark and a realtime reply that must find its parent by it.
TEST_F(ChatLogic, AnExactTsTravelsThroughHistoryReplyReactionReadMarkAndRealtime)
{
    const QString exact = QStringLiteral("1726023600.123456");
    // Lookups run beside the user's calls: find each call by its method.
    const auto lastRequestTo = [&](const QString &method) {
        QJsonObject arguments;
        for (const auto &request : peer.requests()) {
            if (request.method == method)
                arguments = request.arguments;
        }
        return arguments;
    };
    peer.addMessage(kPlanning, slackMessage(exact, kAri, QStringLiteral("Exact")));
    const auto list = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::runAsync(list->loadMessages()));
    ASSERT_EQ(tsOf(list), QStringList{exact});

    const MessageEntity message = *shown(list, exact);
    ASSERT_TRUE(test::runAsync(reactToChatMessage(*container, TabType::messages, QStringLiteral("100"), message, kMe, true)));
    EXPECT_EQ(lastRequestTo(QStringLiteral("reactions.add")).value(QStringLiteral("timestamp")).toString(), exact);

    const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);
    const MessageEntity reply = test::runAsync(repository->postMessage(conversation(kPlanning), false,
                                                                       [&] {
                                                                           MessageEntity m;
                                                                           m.slackMessage.text = QStringLiteral("Reply");
                                                                           return m;
                                                                       }(),
                                                                       exact))
                                    .value()
                                    .value();
    EXPECT_EQ(lastRequestTo(QStringLiteral("chat.postMessage")).value(QStringLiteral("thread_ts")).toString(), exact);
    deliver(peer.takeEvents());
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    EXPECT_EQ(shown(list, exact)->slackMessage.replyCount, 1) << "the realtime reply found its parent";
    EXPECT_EQ(shown(list, exact)->slackMessage.latestReply, reply.slackMessage.ts);

    ASSERT_FALSE(test::runAsync(repository->markRead(kPlanning, exact, kTeam, QStringLiteral("user-1"))).isFailure());
    EXPECT_EQ(peer.marks().value(kPlanning), exact);
    ASSERT_EQ(readRows->rows.size(), 1);
    EXPECT_EQ(messageUnreadEntityToJson(readRows->rows.front()).value(QStringLiteral("last_message_user_read_at")).toString(),
              QStringLiteral("2024-09-11T03:00:00.123456Z"));
}

// Events that arrive while the conversation's page from Slack is on its way: the page,
// answered before the events reached Slack's copy, does not bring back what they deleted
// or undo what they changed, and what they added stays.
TEST_F(ChatLogic, EventsDuringALoadSurviveThePageThatWasAnsweredBeforeThem)
{
    const QString kept = QStringLiteral("1726023600.000100");
    const QString goner = QStringLiteral("1726023610.000100");
    const QString edited = QStringLiteral("1726023620.000100");
    const QString arrived = QStringLiteral("1726023630.000100");
    QJsonObject gonerMessage = slackMessage(goner, kAri, QStringLiteral("Wrong room"));
    QJsonObject editedMessage = slackMessage(edited, kAri, QStringLiteral("Draft agenda"));
    for (const QJsonObject &message : {slackMessage(kept, kAri, QStringLiteral("Kick-off")), gonerMessage, editedMessage})
        peer.addMessage(kPlanning, message);
    peer.setDelays(QStringLiteral("conversations.history"), {500});
    const auto list = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return peer.requestsTo(QStringLiteral("conversations.history")) == 1; }, 5s));

    QJsonObject now = editedMessage;
    now.insert(QStringLiteral("text"), QStringLiteral("Final agenda"));
    deliver({deletedEvent(kPlanning, gonerMessage, QStringLiteral("1726023640.000100")),
             changedEvent(kPlanning, now, editedMessage, QStringLiteral("1726023641.000100")),
             newMessageEvent(kPlanning, arrived, kMe, QStringLiteral("Joining"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return messageListLoadedNotifier().value() == std::optional<bool>(true); }, 5s));
    EXPECT_EQ(tsOf(list), (QStringList{arrived, edited, kept})) << tsOf(list).join(u',').toStdString();
    ASSERT_TRUE(shown(list, edited));
    EXPECT_EQ(shown(list, edited)->slackMessage.text, QStringLiteral("Final agenda"));
}

// A reaction that arrives while a refresh of the conversation is on its way: the page,
// answered before the reaction, does not take it away again.
TEST_F(ChatLogic, AReactionDuringARefreshSurvivesThePageAnsweredBeforeIt)
{
    const QString ts = QStringLiteral("1726023600.000100");
    peer.addMessage(kPlanning, slackMessage(ts, kAri, QStringLiteral("Coffee")));
    const auto list = open(TabType::messages, kPlanning);
    ASSERT_TRUE(test::spinUntil([&] { return shown(list, ts).has_value() && peer.requestsTo(QStringLiteral("conversations.history")) == 1; }, 5s));
    ASSERT_TRUE(test::spinUntil([&] { return messageListLoadedNotifier().value() == std::optional<bool>(true); }, 5s));

    peer.setDelays(QStringLiteral("conversations.history"), {500});
    QCoro::Task<MessagePage> refreshing = list->loadMessages();
    ASSERT_TRUE(test::spinUntil([&] { return peer.requestsTo(QStringLiteral("conversations.history")) == 2; }, 5s));
    deliver({reactionEvent(true, kPlanning, ts, kAri, QStringLiteral("coffee"))});
    ASSERT_TRUE(test::spinUntil([&] { return settled(); }, 5s));
    ASSERT_EQ(messageReactions(*shown(list, ts)).size(), 1);

    test::runAsync(std::move(refreshing));
    ASSERT_TRUE(shown(list, ts));
    const QList<MessageReactionEntity> reactions = messageReactions(*shown(list, ts));
    ASSERT_EQ(reactions.size(), 1) << "the refreshed page took the reaction away";
    EXPECT_EQ(reactions.front().slackMessageReaction.count.value_or(0), 1);
}
