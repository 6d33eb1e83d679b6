#pragma once

// The chat controllers in a container set up as the program sets up each of its
// containers (the chat module's warm-up keeps the same providers alive), over the real
// Slack client against a live Slack peer and the real local store in a temporary folder.

#include "app/core/flags/app_flags.h"
#include "app/core/http_client_factory.h"
#include "app/core/state/provider.h"
#include "app/db/app_database.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/chat/module/chat_module.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/slack/slack_conversation_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace chat_logic_test {

using namespace quorin;

inline const QString kTeam = QStringLiteral("T01HARBOR");
inline const QString kMe = QStringLiteral("U02PRIYA");
inline const QString kAri = QStringLiteral("U03ARI");
inline const QString kToken = QStringLiteral("xoxp-harbor-priya");
inline const QString kPlanning = QStringLiteral("C03PLAN");
inline const QString kRandom = QStringLiteral("C04RANDOM");

// Read state rows kept in memory (the backend's table is not what these tests are about).
class MemoryReadRows final : public ChatReadStateWriter {
public:
    QList<MessageUnreadEntity> rows;
    QCoro::Task<> upsertUnread(MessageUnreadEntity row) override
    {
        rows.append(row);
        co_return;
    }
};

inline QJsonObject slackMember(const QString &id, const QString &name)
{
    return QJsonObject{{"id", id}, {"team_id", kTeam}, {"name", name.toLower()},
                       {"profile", QJsonObject{{"display_name", name}, {"real_name", name}}}};
}

inline QJsonObject slackMessage(const QString &ts, const QString &user, const QString &text)
{
    return QJsonObject{{"type", "message"}, {"ts", ts}, {"user", user}, {"text", text}};
}

class ChatLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_savedSettings = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = peer.apiUrl();
        settings.retryBaseMs = 5;
        settings.retryCapMs = 10;
        setSlackApiSettings(settings);
        peer.addChannel(kPlanning);
        peer.addChannel(kRandom);
        peer.addMember(slackMember(kMe, QStringLiteral("Priya")));
        peer.addMember(slackMember(kAri, QStringLiteral("Ari")));

        database = std::make_unique<db::AppDatabase>(home.filePath(QStringLiteral("chat.sqlite")));
        accounts = std::make_shared<chat_test::FakeSlackAccounts>();
        accounts->accounts = {chat_test::slackAccount(kTeam, kToken)};
        readRows = std::make_shared<MemoryReadRows>();
        const auto frame = std::make_shared<SlackRequestFrame>(accounts, nullptr);
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            driftMessageDatasourceProvider.overrideWithValue(std::make_shared<DriftMessageDatasource>(*database)),
            slackMessageWriterProvider.overrideWithValue(std::make_shared<SlackMessageWriter>(frame, readRows))});
        container->notifier(slackAccountAccessProvider)->setAccess(accounts);
        signedInNotifier().setValue(true);
        for (const auto &keep : chatModule().warmUp.keptAlive)
            kept.push_back(keep(*container));
    }

    void TearDown() override
    {
        kept.clear();
        container.reset();
        signedInNotifier().setValue(false);
        setSlackApiSettings(m_savedSettings);
    }

    static MessageChannelEntity conversation(const QString &id)
    {
        MessageChannelEntity channel;
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = id;
        channel.slackChannel->name = id == kPlanning ? QStringLiteral("planning") : QStringLiteral("random");
        channel.teamId = kTeam;
        channel.meId = kMe;
        return channel;
    }

    // The tab's list, kept alive as a screen would keep it, showing `channelId`.
    std::shared_ptr<MessageListController> open(TabType tab, const QString &channelId)
    {
        container->notifier(tabChatSelectionProvider)->select(tab, TabChatSelection{conversation(channelId)});
        kept.push_back(container->listen(messageListControllerProvider(tab), [](const auto *, const auto &) {}));
        return container->notifier(messageListControllerProvider(tab));
    }

    static QStringList tsOf(const std::shared_ptr<MessageListController> &list)
    {
        QStringList ts;
        for (const MessageEntity &message : list->messages())
            ts << message.slackMessage.ts.value_or(QStringLiteral("-"));
        return ts;
    }

    static std::optional<MessageEntity> shown(const std::shared_ptr<MessageListController> &list, const QString &ts)
    {
        for (const MessageEntity &message : list->messages()) {
            if (message.slackMessage.ts == ts)
                return message;
        }
        return std::nullopt;
    }

    // What the realtime relay would forward for the events the peer's writes made.
    void deliver(const QList<QJsonObject> &events)
    {
        const auto dispatcher = container->read(chatRealtimeDispatcherProvider);
        for (QJsonObject event : events) {
            event.insert(QStringLiteral("team"), kTeam);
            dispatcher->handleSlackRealtimePayload(
                QJsonObject{{"messageEventType", "slack"}, {"_messageEvent", event}});
        }
    }

    bool settled()
    {
        return container->read(chatRealtimeDispatcherProvider)->pendingEvents() == 0;
    }

    QTemporaryDir home;
    test::SlackConversationPeer peer{kToken, kMe};
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<chat_test::FakeSlackAccounts> accounts;
    std::shared_ptr<MemoryReadRows> readRows;
    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;

private:
    SlackApiSettings m_savedSettings;
};

} // namespace chat_logic_test
