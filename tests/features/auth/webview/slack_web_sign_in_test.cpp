#include "app/core/webview/webview_environment.h"
#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/module/auth_module.h"
#include "app/features/auth/module/slack_web_sign_in.h"
#include "app/features/auth/ui/slack_sign_in_window.h"
#include "engine/plugin_registrar.h"
#include "tests/features/auth/integrations/connect_fixture.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/peers/slack_web/slack_web_peer.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace quorin::test {
namespace {

using Mode = SlackWebPeer::Mode;

const QJsonObject kTeam{{"id", "T123"}, {"name", "Acme"}, {"domain", "acme"}, {"email_domain", "acme.example"}};

// The web sign-in as the program runs it: the auth module's start hook hands the real
// window to the connection, over a main window of 1000 x 700; Slack's web host and Web
// API are local peers.
class SlackWebSignInTest : public ConnectFixture {
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no display: the web view tests run under xvfb-run";
        if (!webview::webEngineRuntimeAvailable())
            GTEST_SKIP() << "Qt WebEngine cannot start: " << webview::webEngineUnavailableReason().toStdString();
        integrations::ServiceEndpoints endpoints = integrations::serviceEndpoints();
        endpoints.slackWeb = web.url();
        endpoints.slackApi = slack.apiUrl();
        integrations::setServiceEndpoints(endpoints);
        backendPeer.addTable({QStringLiteral("global_config"), {QStringLiteral("id"), QStringLiteral("bool_value"), QStringLiteral("owner_id")},
                              QStringLiteral("id"), QStringLiteral("owner_id")});
        QJsonObject row{{"id", "use_slack_app_to_integrate"}, {"owner_id", client->auth().currentUser()->id()}, {"bool_value", false}};
        runAsync(client->from(QStringLiteral("global_config")).upsert(QJsonArray{row}));
        slack.setTeam(kTeam);
        slack.addUser(QStringLiteral("U9"), QJsonObject{{"id", "U9"}, {"team_id", "T123"}, {"name", "ann"},
                                                        {"profile", QJsonObject{{"email", "ann@acme.example"}}}});
        slack.addToken(QString::fromLatin1(SlackWebPeer::kApiToken), QString::fromLatin1(SlackWebPeer::kSessionCookie));

        dataFolder = home.filePath(QStringLiteral("support"));
        webview::setWebViewDataFolder(dataFolder);
        // Run all in one process, the profile outlives a test: start without cookies.
        if (QWebEngineProfile *profile = webview::existingWebViewEnvironment()) {
            profile->cookieStore()->deleteAllCookies();
            spin(std::chrono::milliseconds(300));
        }
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(1000, 700);
        mainWindow->show();
        ASSERT_TRUE(spinUntil([this] { return mainWindow->isVisible(); }));
        // The hook as the accounts module runs it at the program's start.
        startup::AppStart appStart{registrar, mainWindow.get(), mainWindow.get(), {}};
        const startup::AppModule module = authModule();
        const auto hook = std::find_if(module.onStart.cbegin(), module.onStart.cend(), [](const auto &candidate) {
            const auto *function = candidate.template target<void (*)(startup::AppStart &)>();
            return function && *function == &startSlackWebSignIn;
        });
        ASSERT_NE(hook, module.onStart.cend()) << "the accounts module does not start the Slack sign-in window";
        (*hook)(appStart);
    }

    void TearDown() override
    {
        integrations::setSlackSignInWindowFactory({});
        integrations::setSlackMainWindowSize({});
        // Let the flow's window go before its parent.
        spin(std::chrono::milliseconds(50));
        mainWindow.reset();
        ConnectFixture::TearDown();
    }

    void start()
    {
        running.push_back(integrations::connectSlackAccount(
            [this](std::optional<OAuthEntity> account) { reports.append(account); }, false,
            [this](std::exception_ptr error) { failures.append(error); }));
    }

    QWidget *signInWindow() const
    {
        return mainWindow ? mainWindow->findChild<QWidget *>(QLatin1String(kSlackSignInWindowName)) : nullptr;
    }

    std::string failure() const
    {
        return failures.isEmpty() ? std::string() : describeException(failures.first()).toStdString();
    }

    SlackWebPeer web;
    SlackPeer slack;
    engine::PluginRegistrar registrar;
    std::unique_ptr<QWidget> mainWindow;
    QString dataFolder;
    std::vector<QCoro::Task<>> running;
    QList<std::optional<OAuthEntity>> reports;
    QList<std::exception_ptr> failures;
};

// The window opens on the sign-in page in its frame, the environment's folders appear
// only now, and a user who closes the window gets no account, once.
TEST_F(SlackWebSignInTest, ClosingTheWindowReportsNoAccountOnce)
{
    EXPECT_EQ(webview::existingWebViewEnvironment(), nullptr);
    EXPECT_FALSE(QDir(dataFolder + QStringLiteral("/webview")).exists());
    web.setMode(Mode::waitForUser);
    start();
    ASSERT_TRUE(spinUntil([this] { return signInWindow() && web.count(QStringLiteral("/signin")) == 1; }, std::chrono::seconds(20)));
    QWidget *window = signInWindow();
    EXPECT_NE(webview::existingWebViewEnvironment(), nullptr);
    EXPECT_TRUE(QDir(dataFolder + QStringLiteral("/webview")).exists());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), mainWindow.get());
    EXPECT_EQ(window->size(), QSize(500, 560));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(web.requests().first().userAgent, QByteArray(kSlackSignInUserAgent));
    EXPECT_TRUE(opened.isEmpty());

    spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(reports.isEmpty());
    window->close();
    ASSERT_TRUE(spinUntil([this] { return !reports.isEmpty(); }));
    spin(std::chrono::milliseconds(500));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.first());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(failures.isEmpty()) << failure();
}

// Where the desktop would open "slack:" links; Qt WebEngine hands it the addresses its
// pages navigate to that it cannot load itself.
class SchemeRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Slack's attempt to open its desktop application is cancelled: nothing is handed to the
// desktop and the window stays on its page.
TEST_F(SlackWebSignInTest, TheDesktopApplicationLinkIsCancelled)
{
    SchemeRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("slack"), &desktop, "open");
    web.setMode(Mode::desktopAppLink);
    start();
    ASSERT_TRUE(spinUntil([this] { return signInWindow() && web.count(QStringLiteral("/signin")) == 1; }, std::chrono::seconds(20)));
    auto *view = signInWindow()->findChild<QWebEngineView *>();
    ASSERT_TRUE(view);
    // The page's script counts as the user's click here: without the window's own check
    // the link would reach the desktop (the page opens it 1 s after loading).
    view->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    spin(std::chrono::milliseconds(2500));
    QDesktopServices::unsetUrlHandler(QStringLiteral("slack"));
    EXPECT_TRUE(desktop.opened.isEmpty()) << desktop.opened.first().toString().toStdString();
    ASSERT_TRUE(signInWindow());
    EXPECT_EQ(view->url().path(), QStringLiteral("/signin"));
    EXPECT_TRUE(reports.isEmpty());
}

// Signed in: the boot data and cookie "d" of the redirect make the account, with both
// Web API calls made with the session; nothing follows the first report.
TEST_F(SlackWebSignInTest, ASessionBuildsTheAccountOnce)
{
    web.setMode(Mode::session);
    start();
    ASSERT_TRUE(spinUntil([this] { return !reports.isEmpty() || !failures.isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(failures.isEmpty()) << failure();
    ASSERT_EQ(reports.size(), 1);
    ASSERT_TRUE(reports.first());
    const OAuthEntity account = *reports.first();

    OAuthEntity expected;
    expected.email = QStringLiteral("ann@acme.example");
    expected.accessToken = QJsonObject{{"access_token", "xoxc-web"}, {"cookie", "session-d"}};
    expected.refreshToken = QString();
    expected.type = OAuthType::slack;
    MessageTeamEntity team;
    team.slackTeam = slackMessageTeamEntityFromJson(kTeam);
    expected.team = team;
    ASSERT_TRUE(account.notificationUrl);
    EXPECT_TRUE(account.notificationUrl->startsWith(backendPeer.url().toString())) << account.notificationUrl->toStdString();
    EXPECT_TRUE(account.notificationUrl->contains(QStringLiteral("/slack/"))) << account.notificationUrl->toStdString();
    expected.notificationUrl = account.notificationUrl;
    EXPECT_EQ(account, expected);

    ASSERT_EQ(slack.requests().size(), 2);
    for (const SlackPeer::Request &request : slack.requests()) {
        SCOPED_TRACE(request.path.toStdString());
        EXPECT_EQ(request.authorization, QByteArray("Bearer xoxc-web"));
        EXPECT_EQ(request.cookie, QByteArray("d=session-d"));
        if (request.path == QLatin1String("/api/users.info")) {
            EXPECT_EQ(request.method, QStringLiteral("GET"));
            EXPECT_EQ(request.query, QStringLiteral("user=U9"));
            EXPECT_EQ(request.contentType, QByteArray("application/x-www-form-urlencoded"));
        } else {
            EXPECT_EQ(request.path, QStringLiteral("/api/team.info"));
            EXPECT_EQ(request.method, QStringLiteral("POST"));
            EXPECT_EQ(request.contentType, QByteArray("application/x-www-form-urlencoded"));
        }
    }
    for (const SlackWebPeer::Request &request : web.requests())
        EXPECT_EQ(request.userAgent, QByteArray(kSlackSignInUserAgent)) << request.path.toStdString();
    EXPECT_TRUE(spinUntil([this] { return signInWindow() == nullptr; }));

    // The grace period after the redirect runs out later and finds the sign-in done.
    spin(std::chrono::milliseconds(std::max<qint64>(0, web.redirectServedAtMs() + 5600 - web.nowMs())));
    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

// Boot data but no cookie "d": 5 s after the redirect the window closes and the OAuth
// app opens in the browser, once.
TEST_F(SlackWebSignInTest, WithoutTheCookieTheOAuthAppTakesOverAfterFiveSeconds)
{
    web.setMode(Mode::noCookie);
    start();
    ASSERT_TRUE(spinUntil([this] { return !opened.isEmpty(); }, std::chrono::seconds(20)));
    // The grace starts when the window sees the navigation to the redirect, before the
    // peer serves it: it is measured from the page's last word before it navigates.
    ASSERT_GE(web.leavingServedAtMs(), 0);
    const qint64 waited = web.nowMs() - web.leavingServedAtMs();
    EXPECT_GE(waited, 5000);
    // A loaded machine's browser process can take seconds to navigate and report it.
    EXPECT_LT(waited, 15000);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/oauth/v2/authorize"));
    EXPECT_TRUE(spinUntil([this] { return signInWindow() == nullptr; }));
    spin(std::chrono::seconds(1));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(slack.requests().isEmpty());
}

// The session cookie is there, but the boot data comes from a page of another origin:
// it is not believed, and the sign-in falls back.
TEST_F(SlackWebSignInTest, BootDataOfAnotherOriginIsIgnored)
{
    SlackWebPeer elsewhere;
    QUrl client = elsewhere.url();
    client.setPath(QStringLiteral("/client"));
    web.setElsewhere(client);
    web.setMode(Mode::bootDataElsewhere);
    start();
    ASSERT_TRUE(spinUntil([&elsewhere] { return elsewhere.count(QStringLiteral("/client")) == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(spinUntil([this] { return !opened.isEmpty() || !reports.isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(slack.requests().isEmpty());
}

} // namespace
} // namespace quorin::test

#include "slack_web_sign_in_test.moc"
