// Signed out, the chat controllers run on the sample workspace as they run on Slack: the
// conversation list, a conversation's history with its authors, and the user's sends,
// reactions, deletions and read marks, which last for the session (the container) and
// not beyond it.

#include "app/core/asset_bundle.h"
#include "app/core/flags/app_flags.h"
#include "app/core/state/provider.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/chat/module/chat_module.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class DemoWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousRoot = AssetBundle::instance().root();
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        signedInNotifier().setValue(false);
        startSession();
    }
    void TearDown() override
    {
        endSession();
        AssetBundle::instance().setRoot(m_previousRoot);
    }

    void startSession()
    {
        container = std::make_unique<state::ProviderContainer>();
        for (const auto &keep : chatModule().warmUp.keptAlive)
            kept.push_back(keep(*container));
        kept.push_back(container->listen(messageChannelListControllerProvider, [](const auto *, const auto &) {}));
    }
    void endSession()
    {
        kept.clear();
        container.reset();
    }

    std::shared_ptr<MessageChannelListController> channels()
    {
        return container->notifier(messageChannelListControllerProvider);
    }

    std::shared_ptr<MessageListController> open(const QString &channelId)
    {
        std::optional<MessageChannelEntity> channel;
        EXPECT_TRUE(test::spinUntil([&] { return (channel = channels()->findChannel(channelId)).has_value(); }, 10s));
        if (!channel)
            return nullptr;
        container->notifier(tabChatSelectionProvider)->select(TabType::messages, TabChatSelection{*channel});
        kept.push_back(container->listen(messageListControllerProvider(TabType::messages), [](const auto *, const auto &) {}));
        const auto list = container->notifier(messageListControllerProvider(TabType::messages));
        EXPECT_TRUE(test::spinUntil([&] { return !list->messages().isEmpty(); }, 10s));
        return list;
    }

    static QStringList texts(const std::shared_ptr<MessageListController> &list)
    {
        QStringList shown;
        for (const MessageEntity &message : list->messages())
            shown << message.slackMessage.text.value_or(QString());
        return shown;
    }

    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;

private:
    QString m_previousRoot;
};

TEST_F(DemoWorkspace, ListsItsConversationsWithUnreadCountsAndNamesDirectMessagesAfterTheOtherMember)
{
    ASSERT_TRUE(test::spinUntil([&] { return channels()->allConversations().size() == 5; }, 10s));
    const QList<MessageChannelEntity> all = channels()->allConversations();
    QStringList names;
    for (const MessageChannelEntity &channel : all)
        names << channel.customName.value_or(QString());
    EXPECT_EQ(names, (QStringList{"general", "design", "random", "Kim Tanaka", "Priya Raman"}));
    EXPECT_TRUE(channelHasUnread(*channels()->findChannel("C1001")));
    EXPECT_FALSE(channelHasUnread(*channels()->findChannel("C1002")));
    // The workspace is the first of the sample chat accounts the settings list.
    const OAuthEntity &account = demoLocalPrefs().messengerOAuths->first();
    EXPECT_EQ(account.slackTeamId(), "T0DEMO");
    EXPECT_EQ(channels()->teamName("T0DEMO"), account.slackTeamName());
    EXPECT_EQ(channels()->teamName("T0DEMO"), "Quorin");
    // The members came with the list: the screens find every author.
    const auto cache = container->read(chatWorkspaceCacheProvider);
    ASSERT_NE(cache->member("U1001"), nullptr);
    EXPECT_EQ(memberDisplayName(*cache->member("U1001")), "Kim");
}

TEST_F(DemoWorkspace, WhatTheUserSendsReactsToAndDeletesStaysForTheSessionOnly)
{
    auto list = open("C1001");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->messages().size(), 13);
    EXPECT_EQ(list->messages().first().slackMessage.text, "Lunch at the noodle place at 12:30? Reply here if you join.");
    const MessageChannelEntity general = *channels()->findChannel("C1001");

    // Sent: Slack's copy (not a local one) on top, dated now.
    OutgoingChatMessage outgoing{general, QStringLiteral("<p>Count me in</p>")};
    std::optional<MessageEntity> sent;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto sending = sendChatMessage(*container, TabType::messages, outgoing);
        sent = co_await sending;
    }());
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(sent->slackMessage.isLocalTempMessage.value_or(false));
    EXPECT_EQ(list->messages().first().slackMessage.text, "Count me in");
    EXPECT_LT(qAbs(messageDateTime(list->messages().first())->secsTo(QDateTime::currentDateTime())), 60);

    // A reaction, and a deletion of the oldest message.
    const MessageEntity wifi = list->messages().at(3);
    ASSERT_EQ(wifi.slackMessage.text, "Heads up: the office wifi is down until 11.");
    bool reacted = false;
    bool deleted = false;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        auto reacting = reactToChatMessage(*container, TabType::messages, QStringLiteral("+1"), wifi, general.meId, true);
        reacted = co_await reacting;
        auto deleting = deleteChatMessage(*container, TabType::messages, list->messages().last());
        deleted = co_await deleting;
    }());
    EXPECT_TRUE(reacted);
    EXPECT_TRUE(deleted);

    // Read up to the newest message.
    QCoro::waitFor(channels()->setReadCursor("C1001", *sent->slackMessage.ts));
    EXPECT_FALSE(channelHasUnread(*channels()->findChannel("C1001")));

    // Another conversation and back: the history is read again from the session's store.
    open("C1003");
    list = open("C1001");
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::spinUntil([&] { return texts(list).contains("Count me in"); }, 10s));
    EXPECT_EQ(list->messages().size(), 13);
    EXPECT_FALSE(texts(list).contains("Reminder: the quarterly planning doc closes on Friday."));
    for (const MessageEntity &message : list->messages()) {
        if (message.slackMessage.ts == wifi.slackMessage.ts) {
            ASSERT_EQ(messageReactions(message).size(), 1);
            EXPECT_EQ(messageReactions(message).first().slackMessageReaction.name, "+1");
        }
    }
    endSession();

    // A new session starts from the sample files again.
    startSession();
    ASSERT_TRUE(test::spinUntil([&] { return channels()->findChannel("C1001").has_value(); }, 10s));
    EXPECT_TRUE(channelHasUnread(*channels()->findChannel("C1001")));
    list = open("C1001");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->messages().size(), 13);
    EXPECT_FALSE(texts(list).contains("Count me in"));
}

} // namespace
