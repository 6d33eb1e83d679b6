/*
 * Connects Slack accounts in the two ways the integration offers, an OAuth page in the browser and
 * a web sign-in window, and checks what the caller hears. A boolean stored in the backend picks
 * the way: true opens the OAuth page, false the window, which falls back to OAuth when it yields
 * no session. The start helper launches a connection whose outcome lands in reports or failures. A
 * test then plays the user's part, by sending a link or by driving the browser object that
 * FakeSignInWindow received, and spins the event loop until something changes.
 */
#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/module/platform_plugins.h"
#include "app/features/auth/module/slack_account_access_of_prefs.h"
#include "app/features/auth/notifications/desktop_notifications.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/url_launcher.h"
#include "tests/features/auth/integrations/connect_fixture.h"
#include "tests/peers/slack/slack_peer.h"

#include <QJsonArray>

namespace quorin::test {
namespace {

using integrations::IntegrationFailure;
using integrations::SlackSignInBrowser;

// The in-app window as the ui layer would provide it, driven by the test.
class FakeSignInWindow : public integrations::SlackSignInWindow {
public:
    // Kept apart from the window because the code under test owns the window and may destroy it,
    // while the test still wants to read what happened.
    struct Shared {
        // Null until the window is attached, which the tests use as the sign that it is up. It
        // does not own the browser and is not reset on close, so it is for use while that sign-in
        // runs.
        SlackSignInBrowser *browser = nullptr;
        QUrl openedUrl;
        QRect frame;
        bool closed = false;
        // The text with which the sign-in script is answered. It can be filled in later, as the
        // script is run again while the sign-in waits.
        QString bootData;
        // The page that answers the script; the sign-in page unless set.
        QUrl page;
        // A real window may report any close of its own as a close event too.
        bool closeReportsClosed = false;
        QList<QNetworkCookie> cookies;
        // The addresses for which cookies were requested, in order.
        QList<QUrl> cookieQueries;
    };
    explicit FakeSignInWindow(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    void attach(SlackSignInBrowser *browser) override { m_shared->browser = browser; }
    void open(const QUrl &url, const QRect &frame) override
    {
        m_shared->openedUrl = url;
        m_shared->frame = frame;
    }
    void close() override
    {
        // Set before the callback, so the window already counts as closed when windowClosed runs.
        m_shared->closed = true;
        if (m_shared->closeReportsClosed && m_shared->browser)
            m_shared->browser->windowClosed();
    }
    bool hasWebView() const override { return true; }
    // The script is ignored and the prepared text is the answer. Text and page are copied now, so
    // a change made by the test takes effect from the next run of the script.
    void evaluateScript(const QString &, std::function<void(const QUrl &, const QString &)> result) override
    {
        const QString text = m_shared->bootData;
        const QUrl page = m_shared->page.isEmpty() ? m_shared->openedUrl : m_shared->page;
        // The answer comes from the event loop and not from within the call, as with a real web
        // view. The lambda holds copies and not the window, so it may fire after the window is
        // gone.
        QTimer::singleShot(1, [result, page, text] { result(page, text); });
    }
    void cookiesFor(const QUrl &url, std::function<void(const QList<QNetworkCookie> &)> result) override
    {
        m_shared->cookieQueries.append(url);
        const QList<QNetworkCookie> cookies = m_shared->cookies;
        QTimer::singleShot(1, [result, cookies] { result(cookies); });
    }

private:
    std::shared_ptr<Shared> m_shared;
};

class SlackAccountTest : public ConnectFixture {
protected:
    void SetUp() override
    {
        ConnectFixture::SetUp();
        // Starts from the endpoints already set, so that adding Slack's does not discard those of
        // the base fixture.
        integrations::ServiceEndpoints endpoints = integrations::serviceEndpoints();
        endpoints.slackWeb = slack.url();
        endpoints.slackApi = slack.apiUrl();
        integrations::setServiceEndpoints(endpoints);
        // The backend table that holds the switch, with the user's id in its owner column.
        backendPeer.addTable({QStringLiteral("global_config"), {QStringLiteral("id"), QStringLiteral("bool_value"), QStringLiteral("owner_id")},
                              QStringLiteral("id"), QStringLiteral("owner_id")});
        slack.setTeam(QJsonObject{{"id", "T123"}, {"name", "Acme"}, {"domain", "acme"}, {"email_domain", "acme.example"},
                                  {"icon", QJsonObject{{"image_132", QString(slack.url().toString() + QStringLiteral("/no-icon.png"))},
                                                       {"image_default", false}}}});
        // The web sign-in finds the account's address through this user, whose id is in the boot
        // data. In the OAuth way the address arrives in the link instead.
        slack.addUser(QStringLiteral("U9"), QJsonObject{{"id", "U9"}, {"team_id", "T123"}, {"name", "ann"},
                                                        {"profile", QJsonObject{{"email", "ann@acme.example"}}}});
        // The second value is the grace period before the web sign-in falls back. At 300 ms, the
        // waits of 400 ms further down are long enough to outlast it.
        SlackSignInBrowser::setTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(300));
    }
    void TearDown() override
    {
        // The factory holds on to a test's window state, so it is dropped here and cannot serve a
        // later test.
        integrations::setSlackSignInWindowFactory({});
        // The timings are static and would otherwise stay shortened for tests that run later.
        SlackSignInBrowser::setTimings(std::chrono::milliseconds(100), std::chrono::milliseconds(5000));
        ConnectFixture::TearDown();
    }

    // With no value the row is written without bool_value, which differs from writing false. The
    // row belongs to the signed-in user, so a user must be signed in.
    void setSwitch(std::optional<QJsonValue> value)
    {
        QJsonObject row{{"id", "use_slack_app_to_integrate"}, {"owner_id", client->auth().currentUser()->id()}};
        if (value)
            row.insert("bool_value", *value);
        auto upserting = client->from(QStringLiteral("global_config")).upsert(QJsonArray{row});
        runAsync(std::move(upserting));
    }
    // Each call makes new state and replaces the factory, so a second sign-in in the same test
    // starts with an unused window and leaves the earlier state readable.
    std::shared_ptr<FakeSignInWindow::Shared> useFakeWindow()
    {
        auto shared = std::make_shared<FakeSignInWindow::Shared>();
        integrations::setSlackSignInWindowFactory([shared] { return std::make_unique<FakeSignInWindow>(shared); });
        return shared;
    }
    // An empty optional in reports means that the sign-in ended without an account. Errors go to
    // failures, so the two outcomes stay distinct.
    void start(bool force = false)
    {
        // The OAuth app's run ends only with its link; the web sign-in's at once.
        running.push_back(integrations::connectSlackAccount(
            [this](std::optional<OAuthEntity> account) { reports.append(account); }, force,
            [this](std::exception_ptr error) { failures.append(error); }));
    }
    // Builds the link with which the redirect page returns to the program. The state is copied
    // from the given query, so passing the opened page's query gives a matching link and passing
    // another gives a forged one.
    QString slackLink(const QUrlQuery &query, const QString &token)
    {
        QUrlQuery link;
        // The address is added already percent-encoded, and the full encoding below keeps it that
        // way, so the link carries %40 and not a bare at sign.
        link.addQueryItem(QStringLiteral("email"), QStringLiteral("ann%40acme.example"));
        link.addQueryItem(QStringLiteral("token"), token);
        link.addQueryItem(QStringLiteral("state"), value(query, "state"));
        return QStringLiteral("com.brinvault.plovet://slack?") + link.toString(QUrl::FullyEncoded);
    }

    // Text for assertion messages: the first error, or an empty string when there is none.
    static std::string describe(const QList<std::exception_ptr> &errors)
    {
        return errors.isEmpty() ? std::string() : describeException(errors.first()).toStdString();
    }

    SlackPeer slack;
    std::vector<QCoro::Task<>> running;
    QList<std::optional<OAuthEntity>> reports;
    QList<std::exception_ptr> failures;
};

TEST_F(SlackAccountTest, OAuthAppConnectsTheWorkspace)
{
    setSwitch(true);
    // A window could be made here, yet the page opens in the browser, so the switch decides and
    // not whether a window is available.
    useFakeWindow();
    slack.addToken(QStringLiteral("xoxp-user"));
    start();
    const QUrlQuery query = openedQuery(1);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/oauth/v2/authorize"));
    EXPECT_EQ(value(query, "client_id"), QStringLiteral("slack-client"));
    // The scopes travel as one comma-separated value, in the order of the list.
    EXPECT_EQ(value(query, "user_scope"), integrations::slackUserScopes().join(QLatin1Char(',')));
    EXPECT_EQ(integrations::slackUserScopes().size(), 24);
    EXPECT_EQ(value(query, "redirect_uri"), QStringLiteral("https://project.example/functions/v1/redirect_slack"));
    EXPECT_FALSE(value(query, "state").isEmpty());

    // Two links that must not complete the sign-in: this one has the right state but no token, the
    // next has a valid token but a foreign state.
    links.send(QStringLiteral("com.brinvault.plovet://slack?email=ann%40acme.example&state=") + value(query, "state"));
    links.send(slackLink(QUrlQuery(QStringLiteral("state=forged")), QStringLiteral("xoxp-user")));
    // Something that should not happen cannot be waited for, so the links get a fixed time in
    // which to show an effect.
    spin(std::chrono::milliseconds(20));
    EXPECT_EQ(slack.teamRequests(), 0);
    // The correct link still works after the two ignored ones, so they did not end the attempt.
    links.send(slackLink(query, QStringLiteral("xoxp-user")));
    // Waits for either outcome, so an error ends the wait at once and the next assertion can print
    // it.
    ASSERT_TRUE(spinUntil([this] { return !reports.isEmpty() || !failures.isEmpty(); }));
    ASSERT_TRUE(failures.isEmpty()) << describe(failures);
    ASSERT_TRUE(reports.first());
    const OAuthEntity account = *reports.first();
    EXPECT_EQ(account.email, QStringLiteral("ann@acme.example"));
    EXPECT_EQ(account.type, OAuthType::slack);
    EXPECT_EQ(account.slackTeamId(), std::optional<QString>(QStringLiteral("T123")));
    // The whole object is compared: an OAuth account has no cookie entry, unlike one from the web
    // sign-in.
    EXPECT_EQ(account.accessToken, (QJsonObject{{"access_token", "xoxp-user"}}));
    EXPECT_TRUE(account.refreshToken.isEmpty());
    EXPECT_TRUE(account.notificationUrl);
    EXPECT_FALSE(account.name || account.imageUrl || account.serverCode || account.needReAuth);
}

TEST_F(SlackAccountTest, SlackErrorsReachTheCaller)
{
    setSwitch(true);
    start(true);
    // The peer does not know this token and refuses it, after the link itself was accepted.
    links.send(slackLink(openedQuery(1), QStringLiteral("xoxp-unknown")));
    ASSERT_TRUE(spinUntil([this] { return !failures.isEmpty(); }));
    EXPECT_TRUE(reports.isEmpty());
    // An exception pointer can be inspected only by throwing it again, and the last handler
    // catches errors of a wrong type.
    try {
        std::rethrow_exception(failures.first());
    } catch (const integrations::IntegrationError &error) {
        EXPECT_EQ(error.kind(), IntegrationFailure::refused);
        EXPECT_TRUE(error.message().contains(QStringLiteral("invalid_auth")));
    } catch (...) {
        ADD_FAILURE() << "another error";
    }

    // A switch that is missing or not a boolean fails before anything opens.
    for (const std::optional<QJsonValue> &bad : {std::optional<QJsonValue>(QJsonValue(QStringLiteral("yes"))), std::optional<QJsonValue>()}) {
        setSwitch(bad);
        const qsizetype before = opened.size();
        // No error callback is passed here, so the exception has to come out of the task itself.
        EXPECT_THROW(runAsync(integrations::connectSlackAccount([](std::optional<OAuthEntity>) {})), TypeError);
        EXPECT_EQ(opened.size(), before);
    }
}

TEST_F(SlackAccountTest, WebSignInReadsTheSessionAndBuildsTheAccount)
{
    setSwitch(false);
    const auto window = useFakeWindow();
    slack.addToken(QStringLiteral("xoxc-web"), QStringLiteral("session-d"));
    start();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(window->openedUrl.path(), QStringLiteral("/signin"));
    ASSERT_TRUE(window->browser);

    // A link into the desktop app is refused, which keeps the sign-in inside the window.
    EXPECT_FALSE(window->browser->navigationRequested(QUrl(QStringLiteral("slack://open?team=T123"))));
    // The page's session data as the script would return it: team, user and web token.
    window->bootData = QStringLiteral(R"({"team_id":"T123","user_id":"U9","api_token":"xoxc-web"})");
    QUrl redirect = slack.url();
    redirect.setPath(QStringLiteral("/ssb/redirect"));
    EXPECT_TRUE(window->browser->navigationRequested(redirect));
    // Reaching the redirect page is what starts the reading of the session.
    window->browser->loadStarted(redirect);
    // After 40 ms the boot data is available but the cookie is not, and the 300 ms grace period is
    // still running. Nothing may be reported yet.
    spin(std::chrono::milliseconds(40));
    EXPECT_TRUE(reports.isEmpty());
    // Another cookie comes first, so the session has to be picked by the name "d" and not by
    // position.
    window->cookies = {QNetworkCookie("b", "other"), QNetworkCookie("d", "session-d")};

    ASSERT_TRUE(spinUntil([this] { return !reports.isEmpty() || !failures.isEmpty(); }));
    ASSERT_TRUE(failures.isEmpty()) << describe(failures);
    ASSERT_TRUE(reports.first());
    EXPECT_TRUE(window->closed);
    // Cookies are requested for the redirect address, although the fake page answers the script
    // with the sign-in address it was opened with.
    EXPECT_EQ(window->cookieQueries.first(), redirect);
    EXPECT_EQ(reports.first()->email, QStringLiteral("ann@acme.example"));
    // The cookie is stored next to the token, since this web token was registered with the peer
    // together with it.
    EXPECT_EQ(reports.first()->accessToken, (QJsonObject{{"access_token", "xoxc-web"}, {"cookie", "session-d"}}));
    // The grace period ends later and finds the sign-in finished.
    spin(std::chrono::milliseconds(400));
    EXPECT_EQ(reports.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SlackAccountTest, WebSignInFallsBackOrReportsNoneWhenClosed)
{
    setSwitch(false);
    auto window = useFakeWindow();
    start();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    window->bootData = QStringLiteral(R"({"team_id":"T123","user_id":"U9","api_token":"xoxc-web"})");
    QUrl redirect = slack.url();
    redirect.setPath(QStringLiteral("/ssb/redirect"));
    // A failed load of the redirect page counts as reaching it too, as no loadStarted is sent in
    // this test.
    window->browser->loadError(redirect);
    // No cookie "d": after the grace period the OAuth app opens in the browser.
    ASSERT_TRUE(spinUntil([this] { return !opened.isEmpty(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(window->closed);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/oauth/v2/authorize"));
    // The fallback has merely opened its page and is still waiting for a link, so there is nothing
    // to report.
    EXPECT_TRUE(reports.isEmpty());

    window = useFakeWindow();
    start();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    // The user closes the window before any session was read.
    window->browser->windowClosed();
    spin(std::chrono::milliseconds(50));
    // The first attempt is still waiting for its link, so this one report comes from the closed
    // window.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.first());
}

// The chat data's way in: the accounts' Slack access runs this connection and answers
// with its first report, however long the sign-in takes.
TEST_F(SlackAccountTest, TheChatDataConnectsThroughThisSignInAndHearsItsFirstReport)
{
    // The outcome of one connection. It is shared between the test and the coroutine that fills it
    // in, because connect returns long before the coroutine ends.
    struct Connected {
        bool done = false;
        std::optional<SlackAccount> account;
        std::exception_ptr error;
    };
    const auto access = std::make_shared<integrations::SlackAccountAccessOfPrefs>(prefs);
    const auto connect = [this, access] {
        auto out = std::make_shared<Connected>();
        // The lambda captures nothing and takes its data as parameters. The closure is gone as
        // soon as the call returns, while by-value parameters are kept in the coroutine's frame
        // and stay valid after a suspension.
        running.push_back([](std::shared_ptr<SlackAccountAccess> from, std::shared_ptr<Connected> into) -> QCoro::Task<> {
            try {
                auto connecting = from->connectAccount();
                into->account = co_await connecting;
            } catch (...) {
                into->error = std::current_exception();
            }
            // Set last, so a test that sees it also finds the account or the error in place.
            into->done = true;
        }(access, out));
        return out;
    };
    setSwitch(false);
    slack.addToken(QStringLiteral("xoxc-web"), QStringLiteral("session-d"));
    QUrl redirect = slack.url();
    redirect.setPath(QStringLiteral("/ssb/redirect"));

    // The web sign-in: the answer waits for the session, well after the window opened.
    auto window = useFakeWindow();
    const auto signedIn = connect();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    // The window is up, but no session exists yet, so the caller must still be waiting.
    spin(std::chrono::milliseconds(30));
    EXPECT_FALSE(signedIn->done);
    window->bootData = QStringLiteral(R"({"team_id":"T123","user_id":"U9","api_token":"xoxc-web"})");
    window->cookies = {QNetworkCookie("d", "session-d")};
    window->browser->loadStarted(redirect);
    ASSERT_TRUE(spinUntil([&] { return signedIn->done; }));
    ASSERT_FALSE(signedIn->error) << describeException(signedIn->error).toStdString();
    ASSERT_TRUE(signedIn->account);
    EXPECT_EQ(signedIn->account->email, QStringLiteral("ann@acme.example"));
    EXPECT_EQ(signedIn->account->slackTeamId(), std::optional<QString>(QStringLiteral("T123")));
    EXPECT_EQ(signedIn->account->accessToken, (QJsonObject{{"access_token", "xoxc-web"}, {"cookie", "session-d"}}));
    EXPECT_TRUE(signedIn->account->notificationUrl);
    EXPECT_FALSE(signedIn->account->needReAuth);

    // Closing the window ends it without an account and without an error.
    window = useFakeWindow();
    const auto closed = connect();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    window->browser->windowClosed();
    ASSERT_TRUE(spinUntil([&] { return closed->done; }));
    // Both stay empty: closing the window is an answer of its own and not a failure.
    EXPECT_FALSE(closed->error);
    EXPECT_FALSE(closed->account);

    // A failure after the start (Slack refuses the OAuth app's token) and one before it
    // (a switch that is not a boolean) both reach the caller.
    setSwitch(true);
    const auto refused = connect();
    // The earlier connections used windows, so this is the first page opened in the browser.
    links.send(slackLink(openedQuery(1), QStringLiteral("xoxp-unknown")));
    ASSERT_TRUE(spinUntil([&] { return refused->done; }));
    EXPECT_FALSE(refused->account);
    ASSERT_TRUE(refused->error);
    EXPECT_THROW(std::rethrow_exception(refused->error), integrations::IntegrationError);
    setSwitch(QJsonValue(QStringLiteral("yes")));
    const auto unswitched = connect();
    ASSERT_TRUE(spinUntil([&] { return unswitched->done; }));
    ASSERT_TRUE(unswitched->error);
    // The same error type that a direct call gives for a switch that is not a boolean.
    EXPECT_THROW(std::rethrow_exception(unswitched->error), TypeError);
    // The refused connection opened the one page. The connection with the bad switch failed before
    // it could open another.
    EXPECT_EQ(opened.size(), 1);
}

// Only Slack's own pages may hand over a session: boot data read from any other origin
// is dropped, so the sign-in waits for its grace period and falls back.
TEST_F(SlackAccountTest, WebSignInIgnoresBootDataOfOtherOrigins)
{
    setSwitch(false);
    const auto window = useFakeWindow();
    slack.addToken(QStringLiteral("xoxc-web"), QStringLiteral("session-d"));
    start();
    ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
    QUrl redirect = slack.url();
    redirect.setPath(QStringLiteral("/ssb/redirect"));
    window->browser->loadStarted(redirect);
    // Cookie and boot data are both complete here, so the page's address is the one thing that can
    // hold the sign-in back.
    window->cookies = {QNetworkCookie("d", "session-d")};
    window->bootData = QStringLiteral(R"({"team_id":"T123","user_id":"U9","api_token":"xoxc-web"})");
    QUrl elsewhere = slack.url();
    // The same host on the next port is already a different origin.
    elsewhere.setPort(slack.url().port() + 1);
    // The second address merely begins with Slack's host name and belongs to another domain.
    for (const QUrl &page : {elsewhere, QUrl(QStringLiteral("https://slack.com.evil.example/ssb/redirect"))}) {
        window->page = page;
        // Two rounds of 60 ms make 120 ms, which is within the 300 ms grace period, so the
        // fallback is not expected yet.
        spin(std::chrono::milliseconds(60));
        EXPECT_TRUE(reports.isEmpty()) << page.toString().toStdString();
    }
    ASSERT_TRUE(spinUntil([this] { return !opened.isEmpty(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(reports.isEmpty());
    // The dropped token was not even used to look up the user.
    EXPECT_EQ(slack.userRequests(), 0);
}

// After the first report (success or fallback) the window's close, however it is
// reported, brings no second one.
TEST_F(SlackAccountTest, WebSignInReportsOnceWhateverFollows)
{
    setSwitch(false);
    slack.addToken(QStringLiteral("xoxc-web"), QStringLiteral("session-d"));
    // The first round has a cookie and succeeds. The second has none and falls back after the
    // grace period.
    for (const bool withCookie : {true, false}) {
        SCOPED_TRACE(withCookie ? "success" : "fallback");
        // Both rounds share one fixture, so the results of the first must not be counted in the
        // second.
        reports.clear();
        opened.clear();
        const auto window = useFakeWindow();
        // Makes the fake report its own close back to the browser object, which is the second
        // event that could cause an extra report.
        window->closeReportsClosed = true;
        start();
        ASSERT_TRUE(spinUntil([&window] { return window->browser != nullptr; }));
        window->bootData = QStringLiteral(R"({"team_id":"T123","user_id":"U9","api_token":"xoxc-web"})");
        if (withCookie)
            window->cookies = {QNetworkCookie("d", "session-d")};
        QUrl redirect = slack.url();
        redirect.setPath(QStringLiteral("/ssb/redirect"));
        window->browser->loadStarted(redirect);
        ASSERT_TRUE(spinUntil([&window] { return window->closed; }, std::chrono::seconds(3)));
        // The first report (or the fallback's open) may come a while after the close on a
        // busy machine; only then does the wait for a second one begin.
        ASSERT_TRUE(spinUntil([&] { return withCookie ? !reports.isEmpty() : !opened.isEmpty(); },
                              std::chrono::seconds(5)));
        // Longer than the 300 ms grace period, so that a late timer would also show itself.
        spin(std::chrono::milliseconds(400));
        // The fallback round expects no report at all. Had the window's close been taken for the
        // user's, an empty one would be here.
        EXPECT_EQ(reports.size(), withCookie ? 1 : 0);
        if (withCookie) {
            ASSERT_FALSE(reports.isEmpty());
            EXPECT_TRUE(reports.first());
        }
        EXPECT_EQ(opened.size(), withCookie ? 0 : 1);
        // Ends the fallback's wait for a link, so no authorisation is left pending when the
        // fixture is torn down.
        integrations::cancelAuthorization(integrations::AuthProvider::slack);
        spin(std::chrono::milliseconds(20));
    }
}

// A factory that makes no window (web views cannot run here) leaves the OAuth app.
TEST_F(SlackAccountTest, WithoutAWebViewTheOAuthAppIsUsed)
{
    setSwitch(false);
    // The factory is set but returns null, which is a different case from having no factory.
    integrations::setSlackSignInWindowFactory([] { return std::unique_ptr<integrations::SlackSignInWindow>(); });
    start();
    const QUrlQuery query = openedQuery(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().path(), QStringLiteral("/oauth/v2/authorize"));
}

// Records the addresses it is asked to open and reports success, so no real browser starts.
class RecordingLauncher final : public engine::UrlLauncher {
public:
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return true;
    }
    QList<QUrl> launched;
};

// The program's URL launcher, found in the registrar at start, opens the authorisation
// page; with no launcher handed over an authorisation fails at once.
TEST_F(SlackAccountTest, TheAuthorisationPageOpensThroughTheRegisteredUrlLauncher)
{
    setSwitch(true);
    // Removes the opener, so pages no longer go to the fixture's opened list.
    integrations::setBrowserOpener({});
    EXPECT_THROW(runAsync(integrations::openSlackAuthorization(Environment{})), integrations::IntegrationError);

    engine::PluginRegistrar registrar;
    auto launcher = std::make_unique<RecordingLauncher>();
    // The registrar takes ownership in the next statement, so this pointer is kept for the checks
    // and is valid as long as the registrar lives.
    RecordingLauncher *recording = launcher.get();
    registrar.registerPlugin(QString::fromLatin1(engine::kUrlLauncherPluginName), std::move(launcher));
    QObject owner;
    startup::AppStart appStart{registrar, nullptr, &owner, {}};
    // Looks up the registered launcher and connects it to the integrations, which had no opener
    // until now.
    startPlatformPlugins(appStart);
    start();
    ASSERT_TRUE(spinUntil([recording] { return !recording->launched.isEmpty(); }));
    ASSERT_EQ(recording->launched.size(), 1);
    const QUrl page = recording->launched.first();
    // Host and port are the peer's, so the page address is built from the configured endpoint.
    EXPECT_EQ(page.host(), slack.url().host());
    EXPECT_EQ(page.port(), slack.url().port());
    EXPECT_EQ(page.path(), QStringLiteral("/oauth/v2/authorize"));
    EXPECT_EQ(value(QUrlQuery(page), "client_id"), QStringLiteral("slack-client"));
    // The page went to the launcher alone and not to the fixture's own opener as well.
    EXPECT_TRUE(opened.isEmpty());

    integrations::cancelAuthorization(integrations::AuthProvider::slack);
    spin(std::chrono::milliseconds(20));
    // The launcher belongs to the local registrar and is destroyed with it, so the shared hooks
    // that lead to it are cleared before this test returns.
    integrations::setBrowserOpener({});
    setUrlLauncher({});
    setNotificationsPlugin(nullptr);
}

TEST_F(SlackAccountTest, RedirectIsRecognisedBySchemeHostAndPath)
{
    // Back to the standard endpoints, since the cases below are about Slack's real host names and
    // not the local peer.
    integrations::setServiceEndpoints({});
    struct Case {
        const char *url;
        bool redirect;
    };
    // The host has to be Slack's own or a subdomain after a dot, so a name that merely ends in the
    // same letters fails, as does one that continues into another domain. Scheme and path must
    // match as well, and a query is allowed. Port 443 is the default of https and counts as no
    // port, while 8443 is another origin.
    for (const Case &c : {Case{"https://slack.com/ssb/redirect", true}, Case{"https://acme.slack.com/ssb/redirect?x=1", true},
                          Case{"http://slack.com/ssb/redirect", false}, Case{"https://slack.com.evil.example/ssb/redirect", false},
                          Case{"https://evil.example/?next=slack.com/ssb/redirect", false},
                          Case{"https://evilslack.com/ssb/redirect", false}, Case{"https://slack.com/signin", false},
                          Case{"https://slack.com:443/ssb/redirect", true}, Case{"https://slack.com:8443/ssb/redirect", false}})
        EXPECT_EQ(integrations::isSlackSignInRedirect(QUrl(QString::fromLatin1(c.url))), c.redirect) << c.url;

    // A page that changed while the script ran answers with no address.
    EXPECT_FALSE(integrations::isSlackWebOrigin(QUrl()));
    EXPECT_TRUE(integrations::isSlackWebOrigin(QUrl(QStringLiteral("https://app.slack.com/client/T123"))));

    // The frame takes half the width and four fifths of the height, centred: 1000 by 700 gives 500
    // by 560, at x = (1000 - 500) / 2 = 250 and y = (700 - 560) / 2 = 70.
    EXPECT_EQ(integrations::slackSignInFrame(QSizeF(1000, 700)), QRect(250, 70, 500, 560));
    // The size is capped at 600 by 800. Here 1500 by 1600 would exceed both limits, so the frame
    // starts at x = (3000 - 600) / 2 = 1200 and y = (2000 - 800) / 2 = 600.
    EXPECT_EQ(integrations::slackSignInFrame(QSizeF(3000, 2000)), QRect(1200, 600, 600, 800));
}

// Feeds Slack answers to the error rule and checks its return value and the mark left on the
// stored account.
TEST_F(SlackAccountTest, SlackRefusalRuleMarksAndClearsChatAccounts)
{
    OAuthEntity chat;
    chat.email = QStringLiteral("ann@acme.example");
    chat.type = OAuthType::slack;
    chat.accessToken = QJsonObject{{"access_token", "xoxp-user"}};
    MessageTeamEntity team;
    team.slackTeam.id = QStringLiteral("T123");
    chat.team = team;
    LocalPrefEntity record;
    record.messengerOAuths = QList<OAuthEntity>{chat};
    // The rule changes the account in the stored record, not the copy passed to it, so the record
    // has to contain that account.
    prefs = std::make_shared<integrations::MemoryIntegrationPrefs>(record);
    integrations::setIntegrationPrefs(prefs);
    struct Case {
        QJsonObject answer;
        // What the call returns: true when this answer marked the account, false otherwise.
        bool marked;
        std::optional<bool> after;
    };
    // The cases build on each other, as they share one record. The revoked token sets the mark,
    // the rate limit returns false and leaves it set, the successful answer clears it, and the
    // last refusal sets it again.
    for (const Case &c : {Case{{{"ok", false}, {"error", "token_revoked"}}, true, true},
                          Case{{{"ok", false}, {"error", "ratelimited"}}, false, true},
                          Case{{{"ok", true}}, false, false},
                          Case{{{"ok", false}, {"error", "not_authed"}}, true, true}}) {
        auto handling = integrations::handleSlackAuthError(chat, c.answer);
        EXPECT_EQ(runAsync(std::move(handling)), c.marked);
        EXPECT_EQ(prefs->current().messengerOAuths->first().needReAuth, c.after);
    }
}

} // namespace
} // namespace quorin::test
