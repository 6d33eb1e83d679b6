// The accounts feature's side of the chat data's Slack accounts: the Slack accounts of
// the local preferences, token errors marking the stored account, the hand-over in every
// container's warm-up, and connecting a new account through the accounts' Slack sign-in.

#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/http_client_factory.h"
#include "app/core/state/provider.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/module/auth_module.h"
#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/module/slack_account_access_of_prefs.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/drift_message_datasource.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::runAsync;
using quorin::test::spinUntil;

namespace {

OAuthEntity slackAccount(const QString &email, const QString &teamId, const QString &token,
                         std::optional<QString> cookie = std::nullopt)
{
    OAuthEntity account;
    account.email = email;
    account.type = OAuthType::slack;
    MessageTeamEntity team;
    team.slackTeam.id = teamId;
    team.slackTeam.name = teamId == QLatin1String("T01HARBOR") ? QStringLiteral("Harbor Labs") : QStringLiteral("Fernway Studio");
    account.team = team;
    account.accessToken.insert(QStringLiteral("access_token"), token);
    if (cookie)
        account.accessToken.insert(QStringLiteral("cookie"), *cookie);
    return account;
}

LocalPrefEntity prefsWithAccounts()
{
    OAuthEntity gmail;
    gmail.email = QStringLiteral("priya.raman@gmail.com");
    gmail.type = OAuthType::google;
    OAuthEntity flagged = slackAccount(QStringLiteral("priya@fernway.studio"), QStringLiteral("T07FERNWAY"),
                                       QStringLiteral("xoxc-fern-web-204"), QStringLiteral("xoxd-fern"));
    flagged.needReAuth = true;
    LocalPrefEntity prefs;
    prefs.mailOAuths = QList<OAuthEntity>{gmail};
    prefs.messengerOAuths = QList<OAuthEntity>{
        slackAccount(QStringLiteral("priya@harbor-labs.example"), QStringLiteral("T01HARBOR"), QStringLiteral("xoxp-harbor-7781")),
        gmail, flagged};
    return prefs;
}

class SlackAccountsOfPrefs : public ::testing::Test {
protected:
    void SetUp() override { integrations::setIntegrationPrefs(m_prefs); }
    void TearDown() override { integrations::setIntegrationPrefs(nullptr); }

    std::optional<bool> storedFlag(const QString &email) const
    {
        for (const OAuthEntity &account : m_prefs->current().messengerOAuths.value_or(QList<OAuthEntity>())) {
            if (account.email == email)
                return account.needReAuth;
        }
        return std::nullopt;
    }

    std::shared_ptr<integrations::MemoryIntegrationPrefs> m_prefs =
        std::make_shared<integrations::MemoryIntegrationPrefs>(prefsWithAccounts());
    integrations::SlackAccountAccessOfPrefs m_access{m_prefs};
};

TEST_F(SlackAccountsOfPrefs, OnlyTheSlackAccountsOfTheChatListAreHandedOut)
{
    const QList<SlackAccount> accounts = m_access.slackAccounts();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0].email, QStringLiteral("priya@harbor-labs.example"));
    EXPECT_EQ(accounts[0].slackTeamId(), QStringLiteral("T01HARBOR"));
    EXPECT_EQ(accounts[0].accessToken, (QJsonObject{{"access_token", "xoxp-harbor-7781"}}));
    EXPECT_FALSE(accounts[0].needReAuth);
    EXPECT_EQ(accounts[1].slackTeamId(), QStringLiteral("T07FERNWAY"));
    EXPECT_EQ(accounts[1].accessToken.value(QStringLiteral("cookie")).toString(), QStringLiteral("xoxd-fern"));
    EXPECT_TRUE(accounts[1].needReAuth);
    EXPECT_TRUE(integrations::SlackAccountAccessOfPrefs(nullptr).slackAccounts().isEmpty());
}

TEST_F(SlackAccountsOfPrefs, SlackAnswersMarkAndClearOnlyTheStoredAccountTheyCameFor)
{
    const QList<SlackAccount> accounts = m_access.slackAccounts();
    struct Case {
        qsizetype account;
        QJsonObject answer;
        bool marked;
        std::optional<bool> harbor;
        std::optional<bool> fernway;
    };
    const QList<Case> cases{
        // Another error changes nothing.
        {0, QJsonObject{{"ok", false}, {"error", "channel_not_found"}}, false, std::nullopt, true},
        {0, QJsonObject{{"ok", false}, {"error", "token_revoked"}}, true, true, true},
        {1, QJsonObject{{"ok", true}}, false, true, false},
        {0, QJsonObject{{"ok", true}}, false, false, false},
        {1, QJsonObject{{"ok", false}, {"error", "invalid_auth"}}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.answer).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(runAsync(m_access.handleSlackAuthError(accounts[c.account], c.answer)), c.marked);
        EXPECT_EQ(storedFlag(QStringLiteral("priya@harbor-labs.example")), c.harbor);
        EXPECT_EQ(storedFlag(QStringLiteral("priya@fernway.studio")), c.fernway);
    }

    // An account that is not stored (removed meanwhile) is left alone.
    SlackAccount gone = accounts[0];
    gone.email = QStringLiteral("left@harbor-labs.example");
    const int updates = m_prefs->updateCount();
    EXPECT_FALSE(runAsync(m_access.handleSlackAuthError(gone, QJsonObject{{"ok", false}, {"error", "token_revoked"}})));
    EXPECT_EQ(m_prefs->updateCount(), updates);
}

TEST_F(SlackAccountsOfPrefs, ARevokedTokenSeenBySlackRequestsMarksTheAccount)
{
    AppHttpClientFactory::install();
    test::SlackPeer peer;
    const SlackApiSettings saved = slackApiSettings();
    SlackApiSettings settings;
    settings.apiBase = peer.apiUrl();
    setSlackApiSettings(settings);
    peer.addToken(QStringLiteral("xoxp-harbor-7781"));
    peer.revokeToken(QStringLiteral("xoxp-harbor-7781"));

    SlackRequestFrame frame(std::make_shared<integrations::SlackAccountAccessOfPrefs>(m_prefs), nullptr);
    const SlackAccount harbor = frame.findSlackAccount(QStringLiteral("T01HARBOR"));
    const SlackAnswer answer = runAsync(frame.send(QStringLiteral("POST"), slackMethodUrl(QStringLiteral("team.info")),
                                                   std::nullopt, withSlackAuth(jsonContentHeaders(), harbor), harbor));
    setSlackApiSettings(saved);
    EXPECT_EQ(answer.error(), QStringLiteral("token_revoked"));
    EXPECT_EQ(storedFlag(QStringLiteral("priya@harbor-labs.example")), true);
    EXPECT_TRUE(frame.findSlackAccount(QStringLiteral("T01HARBOR")).needReAuth);
}

// ---- the hand-over of every container ---------------------------------------------------

class StoredPrefs final : public LocalPrefDatasource {
public:
    QCoro::Task<> save(LocalPrefEntity record) override
    {
        stored = std::move(record);
        co_return;
    }
    QCoro::Task<LocalPrefEntity> load() override
    {
        LocalPrefEntity copy = stored;
        co_return copy;
    }
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString) override { co_return {}; }
    QCoro::Task<> saveContacts(QString, QList<ConnectionEntity>) override { co_return; }

    LocalPrefEntity stored = prefsWithAccounts();
};

TEST(SlackAccountsHandOver, TheAccountsModuleGivesEveryContainerItsSlackAccounts)
{
    state::ProviderContainer container(std::vector<state::Override>{
        driftLocalPrefDatasourceProvider.overrideWithValue(std::shared_ptr<LocalPrefDatasource>(std::make_shared<StoredPrefs>())),
        signedInIsRealUserProvider.overrideWith([](state::Ref &) { return true; }),
    });
    EXPECT_TRUE(container.read(slackAccountAccessProvider)->slackAccounts().isEmpty());
    for (const auto &step : authModule().warmUp.started)
        step(container);
    ASSERT_TRUE(spinUntil([&] { return !container.read(localPrefControllerProvider).isLoading(); }));
    const QList<SlackAccount> accounts = container.read(slackAccountAccessProvider)->slackAccounts();
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0].slackTeamId(), QStringLiteral("T01HARBOR"));
    EXPECT_EQ(accounts[1].slackTeamId(), QStringLiteral("T07FERNWAY"));
}

// The sign-in window as the accounts' screens would open it; the user closes it unused.
class ClosedSignInWindow final : public integrations::SlackSignInWindow {
public:
    explicit ClosedSignInWindow(std::shared_ptr<QList<QUrl>> opened) : m_opened(std::move(opened)) {}
    void attach(integrations::SlackSignInBrowser *browser) override { m_browser = browser; }
    void open(const QUrl &url, const QRect &) override
    {
        m_opened->append(url);
        QTimer::singleShot(20, m_browser, [browser = m_browser] { browser->windowClosed(); });
    }
    void close() override {}
    bool hasWebView() const override { return true; }
    void evaluateScript(const QString &, std::function<void(const QUrl &, const QString &)>) override {}
    void cookiesFor(const QUrl &, std::function<void(const QList<QNetworkCookie> &)>) override {}

private:
    std::shared_ptr<QList<QUrl>> m_opened;
    QPointer<integrations::SlackSignInBrowser> m_browser;
};

// The whole way in one container: the chat repository's Slack source asks the access the
// accounts module handed over, which reads the backend's switch and opens the in-app
// sign-in; the user closing it is a failure of the call, not a hang.
TEST(SlackAccountsHandOver, TheContainersChatRepositoryConnectsThroughTheAccountsSlackSignIn)
{
    testpeer::BackendPeer backendPeer;
    backendPeer.addTable({QStringLiteral("global_config"), {QStringLiteral("id"), QStringLiteral("bool_value"), QStringLiteral("owner_id")},
                          QStringLiteral("id"), QStringLiteral("owner_id")});
    ASSERT_TRUE(backendPeer.start());
    const QString password = QStringLiteral("correct horse 42");
    const QString userId = backendPeer.createUser(QStringLiteral("priya@harbor-labs.example"), password);
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient client(backendPeer.url(), backendPeer.anonKey(), options);
    runAsync(client.auth().signInWithPassword(QStringLiteral("priya@harbor-labs.example"), password));
    runAsync(client.from(QStringLiteral("global_config"))
                 .upsert(QJsonArray{QJsonObject{{"id", "use_slack_app_to_integrate"}, {"bool_value", false}, {"owner_id", userId}}}));
    integrations::setBackendClientSource([&client] { return QPointer<backend::BackendClient>(&client); });
    const auto opened = std::make_shared<QList<QUrl>>();
    integrations::setSlackSignInWindowFactory([opened] { return std::make_unique<ClosedSignInWindow>(opened); });
    struct Restore {
        ~Restore()
        {
            integrations::setSlackSignInWindowFactory({});
            integrations::setBackendClientSource({});
        }
    } restore;

    QTemporaryDir home;
    db::AppDatabase database(home.filePath(QStringLiteral("chat.sqlite")));
    state::ProviderContainer container(std::vector<state::Override>{
        driftLocalPrefDatasourceProvider.overrideWithValue(std::shared_ptr<LocalPrefDatasource>(std::make_shared<StoredPrefs>())),
        signedInIsRealUserProvider.overrideWith([](state::Ref &) { return true; }),
        driftMessageDatasourceProvider.overrideWithValue(std::make_shared<DriftMessageDatasource>(database)),
    });
    for (const auto &step : authModule().warmUp.started)
        step(container);
    const Result<SlackAccount> connected =
        runAsync(container.read(messageRepositoryProvider)->connectAccount(DatasourceType::slack));

    ASSERT_EQ(opened->size(), 1);
    EXPECT_EQ(opened->first().path(), QStringLiteral("/signin"));
    ASSERT_TRUE(connected.isFailure());
    EXPECT_TRUE(connected.failure().message().value_or(QString()).contains(QStringLiteral("No Slack account was connected")));
}

} // namespace
