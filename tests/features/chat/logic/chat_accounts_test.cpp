// The settings window's connect and disconnect of Slack workspaces, as the conversation
// list follows them: a connected workspace's conversations are listed, a disconnected
// one's leave at once while the other workspace's stay, and a workspace whose account
// went some other way leaves at the next load.

#include "app/core/flags/app_flags.h"
#include "app/core/state/provider.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/module/chat_account_actions.h"
#include "app/features/chat/module/chat_module.h"
#include "app/features/preferences/application/preference_hooks.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

MessageChannelEntity conversationOf(const QString &teamId, const QString &id)
{
    MessageChannelEntity channel;
    channel.slackChannel = SlackMessageChannelEntity{};
    channel.slackChannel->id = id;
    channel.slackChannel->name = id.toLower();
    channel.slackChannel->isMember = true;
    channel.teamId = teamId;
    channel.meId = QStringLiteral("U0ME");
    return channel;
}

// Slack as the list loads it: one conversation per connected workspace.
class ConnectedWorkspaces final : public MessageDatasource {
public:
    explicit ConnectedWorkspaces(std::shared_ptr<chat_test::FakeSlackAccounts> accounts) : m_accounts(std::move(accounts)) {}
    QCoro::Task<TeamDataLoad> loadTeamData(QString, QList<MessageChannelEntity>) override
    {
        TeamDataLoad load;
        for (const SlackAccount &account : m_accounts->accounts) {
            const QString team = account.slackTeamId().value_or(QString());
            MessageTeamDataEntity data;
            data.channels = {conversationOf(team, QStringLiteral("C-") + team)};
            data.team = *account.team;
            load.teams.insert(team, data);
        }
        co_return load;
    }

private:
    std::shared_ptr<chat_test::FakeSlackAccounts> m_accounts;
};

// Nothing stored locally at first; what is stored is written down.
class EmptyStore final : public MessageDatasource {
public:
    QCoro::Task<TeamDataLoad> loadTeamData(QString, QList<MessageChannelEntity>) override { co_return TeamDataLoad{}; }
    QCoro::Task<> cacheTeamData(TeamDataToCache data) override
    {
        stored.append(data);
        co_return;
    }
    QList<TeamDataToCache> stored;
};

class ChatAccounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        signedInNotifier().setValue(true);
        accounts->accounts = {chat_test::slackAccount(QStringLiteral("T1"), QStringLiteral("xoxp-1"))};
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            messageRepositoryProvider.overrideWithValue(std::make_shared<MessageRepository>(MessageRepository::Sources{
                {DatasourceType::slack, std::make_shared<ConnectedWorkspaces>(accounts)},
                {DatasourceType::drift, store}}))});
        container->notifier(slackAccountAccessProvider)->setAccess(accounts);
        // What the accounts feature stores: the account list changes, nothing else.
        hooks = container->read(preferences::preferenceHooksProvider);
        preferences::PreferenceHooks::AccountActions stored;
        stored.connect = [this](QString) -> QCoro::Task<bool> {
            accounts->accounts << chat_test::slackAccount(QStringLiteral("T2"), QStringLiteral("xoxp-2"));
            co_return true;
        };
        stored.disconnect = [this](preferences::SettingsAccount account) -> QCoro::Task<std::optional<QString>> {
            if (account.teamId == refusedTeam)
                co_return QStringLiteral("The account could not be removed. Please try again.");
            accounts->accounts.removeIf([&](const SlackAccount &held) { return held.slackTeamId() == account.teamId; });
            co_return std::nullopt;
        };
        hooks->accountActions.insert(QStringLiteral("chat"), stored);
        for (const auto &keep : chatModule().warmUp.keptAlive)
            kept.push_back(keep(*container));
        kept.push_back(container->listen(messageChannelListControllerProvider, [](const auto *, const auto &) {}));
        ASSERT_TRUE(test::spinUntil([&] { return teams() == QStringList{"T1"}; }, 5s));
    }
    void TearDown() override
    {
        kept.clear();
        container.reset();
        signedInNotifier().setValue(false);
    }

    QStringList teams() { return container->notifier(messageChannelListControllerProvider)->channels().keys(); }
    preferences::SettingsAccount settingsAccount(const QString &teamId)
    {
        return {QStringLiteral("priya@harbor-labs.example"), QStringLiteral("slack"), false, teamId, QString()};
    }

    std::shared_ptr<chat_test::FakeSlackAccounts> accounts = std::make_shared<chat_test::FakeSlackAccounts>();
    std::shared_ptr<EmptyStore> store = std::make_shared<EmptyStore>();
    std::shared_ptr<preferences::PreferenceHooks> hooks;
    QString refusedTeam;
    std::unique_ptr<state::ProviderContainer> container;
    std::vector<state::ProviderSubscription> kept;
};

TEST_F(ChatAccounts, ConnectingListsTheWorkspaceAndDisconnectingTakesOnlyItsConversations)
{
    const preferences::PreferenceHooks::AccountActions actions = hooks->accountActions.value(QStringLiteral("chat"));
    ASSERT_TRUE(test::runAsync(actions.connect(QStringLiteral("slack"))));
    EXPECT_EQ(teams(), (QStringList{"T1", "T2"})) << "listed once the connect ended";

    // A refused disconnect changes nothing.
    refusedTeam = QStringLiteral("T2");
    EXPECT_TRUE(test::runAsync(actions.disconnect(settingsAccount(QStringLiteral("T2")))).has_value());
    EXPECT_EQ(teams(), (QStringList{"T1", "T2"}));

    refusedTeam.clear();
    EXPECT_FALSE(test::runAsync(actions.disconnect(settingsAccount(QStringLiteral("T1")))).has_value());
    EXPECT_EQ(teams(), QStringList{"T2"}) << "gone at once, the other workspace kept";
}

// What Slack listed is stored for the next start, each workspace with its conversations.
TEST_F(ChatAccounts, EachLoadFromSlackIsStoredLocally)
{
    ASSERT_TRUE(test::spinUntil([&] { return !store->stored.isEmpty(); }, 5s));
    ASSERT_EQ(store->stored.size(), 1);
    EXPECT_EQ(store->stored.first().conversations.keys(), QStringList{"T1"});
    EXPECT_EQ(store->stored.first().conversations.value("T1").first().slackChannel->id, "C-T1");
    EXPECT_EQ(store->stored.first().teams.value("T1").slackTeam.id, "T1");
}

TEST_F(ChatAccounts, AWorkspaceWhoseAccountWentLeavesAtTheNextLoad)
{
    accounts->accounts << chat_test::slackAccount(QStringLiteral("T2"), QStringLiteral("xoxp-2"));
    const auto list = container->notifier(messageChannelListControllerProvider);
    test::runAsync(list->loadChannels());
    ASSERT_EQ(teams(), (QStringList{"T1", "T2"}));
    accounts->accounts.removeFirst();
    test::runAsync(list->loadChannels());
    EXPECT_EQ(teams(), QStringList{"T2"});
}

} // namespace
