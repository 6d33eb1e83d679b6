// The Slack request frame against a local peer: how requests are built, where an
// account's credentials may go, how answers are read and inspected, and how rate-limited
// lookups are retried.

#include "app/core/http_client_factory.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::SlackPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("xoxp-harbor-7781");
const QString kWebToken = QStringLiteral("xoxc-north-2231");

using chat_test::FakeSlackAccounts;

SlackAccount account(const QString &teamId, const QString &token, std::optional<QString> cookie = std::nullopt)
{
    return chat_test::slackAccount(teamId, token, std::move(cookie));
}

class SlackFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_saved = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = m_peer.apiUrl();
        settings.retryBaseMs = 5;
        settings.retryCapMs = 80;
        setSlackApiSettings(settings);
        m_peer.addToken(kToken);
        m_peer.addToken(kWebToken, QStringLiteral("s3ss10n"));
        m_accounts = std::make_shared<FakeSlackAccounts>();
        m_frame = std::make_unique<SlackRequestFrame>(m_accounts, [this](const QString &text) { m_notices.append(text); });
    }
    void TearDown() override { setSlackApiSettings(m_saved); }

    SlackAnswer call(const QString &verb, const QString &method, std::optional<QJsonObject> body,
                     std::optional<SlackAccount> as = std::nullopt)
    {
        const SlackAccount who = as.value_or(account(QStringLiteral("T01HARBOR"), kToken));
        const SlackHeaders headers = withSlackAuth(verb == QLatin1String("GET") ? formContentHeaders() : jsonContentHeaders(), who);
        return runAsync(m_frame->send(verb, slackMethodUrl(method), body, headers, who));
    }

    SlackPeer m_peer;
    SlackApiSettings m_saved;
    std::shared_ptr<FakeSlackAccounts> m_accounts;
    std::unique_ptr<SlackRequestFrame> m_frame;
    QStringList m_notices;
};

TEST_F(SlackFrame, AGetCarriesItsParametersWholeInTheQuery)
{
    m_peer.setAnswers(QStringLiteral("search.messages"), {{QJsonObject{{"ok", true}}}});
    const QString query = QStringLiteral("in:<#C03PLAN> budget & plan #q3 +1 50%");
    (void)call(QStringLiteral("GET"), QStringLiteral("search.messages"),
               QJsonObject{{"query", query}, {"count", 40}, {"page", 2}, {"sort", "timestamp"}, {"highlight", true}});
    ASSERT_EQ(m_peer.requests().size(), 1);
    const SlackPeer::Request &sent = m_peer.requests().first();
    EXPECT_EQ(sent.method, QStringLiteral("GET"));
    EXPECT_EQ(sent.path, QStringLiteral("/api/search.messages"));
    const QUrlQuery received(sent.query);
    EXPECT_EQ(received.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), query);
    EXPECT_EQ(received.queryItemValue(QStringLiteral("count")), QStringLiteral("40"));
    EXPECT_EQ(received.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    EXPECT_EQ(received.queryItemValue(QStringLiteral("sort")), QStringLiteral("timestamp"));
    EXPECT_EQ(received.queryItemValue(QStringLiteral("highlight")), QStringLiteral("true"));
    EXPECT_EQ(sent.contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(sent.authorization, QByteArray("Bearer ") + kToken.toUtf8());
}

// Each method gets its arguments in the body form Slack's reference lists for it: JSON for
// the writes that read JSON (an empty object, never "null", without arguments), the form
// encoding for the methods that read no JSON body.
TEST_F(SlackFrame, APostGoesInTheBodyFormItsMethodTakes)
{
    m_peer.setTeam(QJsonObject{{"id", "T01HARBOR"}, {"name", "Harbor Labs"}});
    const SlackAnswer team = call(QStringLiteral("POST"), QStringLiteral("team.info"), std::nullopt);
    ASSERT_EQ(m_peer.requests().size(), 1);
    EXPECT_EQ(m_peer.requests().first().contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(m_peer.requests().first().body, QByteArray());
    EXPECT_TRUE(m_peer.refusals().isEmpty()) << qPrintable(m_peer.refusals().join(u';'));
    EXPECT_TRUE(team.ok());
    EXPECT_EQ(team.object().value(QStringLiteral("team")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Harbor Labs"));

    const SlackAnswer marked = call(QStringLiteral("POST"), QStringLiteral("conversations.mark"), std::nullopt);
    ASSERT_EQ(m_peer.requests().size(), 2);
    EXPECT_EQ(m_peer.requests().last().contentType, QByteArray("application/json"));
    EXPECT_EQ(m_peer.requests().last().body, QByteArray("{}"));
    Q_UNUSED(marked);
}

TEST_F(SlackFrame, WebSignInAccountsSendTheirSessionCookie)
{
    m_peer.setAnswers(QStringLiteral("auth.test"), {{QJsonObject{{"ok", true}, {"user_id", "U02LKQ7M3"}}}});
    const SlackAccount web = account(QStringLiteral("T09NORTH"), kWebToken, QStringLiteral("s3ss10n"));
    const SlackAnswer answer = call(QStringLiteral("POST"), QStringLiteral("auth.test"), QJsonObject(), web);
    EXPECT_TRUE(answer.ok()) << QJsonDocument(answer.object()).toJson().constData();
    EXPECT_EQ(m_peer.requests().first().cookie, QByteArray("d=s3ss10n"));
}

TEST_F(SlackFrame, CredentialsGoOnlyToSlackHostsAndTheConfiguredAddress)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://slack.com/api/chat.postMessage", true},
        {"https://files.slack.com/upload/v1/CwABAAAAXw", true},
        {"https://HARBOR-LABS.slack.com/archives/C03PLAN", true},
        {"http://slack.com/api/chat.postMessage", false},
        {"https://slack.com.files-cdn.example/upload", false},
        {"https://notslack.com/api", false},
        {"https://user@files.slack.com/upload", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mayCarrySlackCredentials(QUrl(QLatin1String(c.url))), c.allowed) << c.url;
    EXPECT_TRUE(mayCarrySlackCredentials(slackMethodUrl(QStringLiteral("users.list"))));

    // Another origin (the same loopback host on another port) gets no token or cookie.
    SlackPeer elsewhere;
    elsewhere.setAnswers(QStringLiteral("users.list"), {{QJsonObject{{"ok", true}}}});
    const SlackAccount web = account(QStringLiteral("T09NORTH"), kWebToken, QStringLiteral("s3ss10n"));
    QUrl foreign = elsewhere.apiUrl();
    foreign.setPath(foreign.path() + QStringLiteral("/users.list"));
    (void)runAsync(m_frame->send(QStringLiteral("GET"), foreign, QJsonObject(), withSlackAuth(formContentHeaders(), web), web));
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_TRUE(elsewhere.requests().first().authorization.isEmpty());
    EXPECT_TRUE(elsewhere.requests().first().cookie.isEmpty());
}

TEST_F(SlackFrame, UploadsKeepQtsBoundaryAndTheirCredentialsAtHome)
{
    SlackPeer elsewhere;
    const SlackAccount web = account(QStringLiteral("T09NORTH"), kWebToken, QStringLiteral("s3ss10n"));
    const QList<SlackFilePart> files{{QStringLiteral("file"), QStringLiteral("Q3-board-deck.pdf"),
                                      QStringLiteral("application/pdf"), QByteArray("%PDF-1.7 deck")}};
    QUrl target = elsewhere.url();
    target.setPath(QStringLiteral("/upload/CwABAAAAXw"));
    const std::optional<QByteArray> answer =
        runAsync(m_frame->upload(target, withSlackAuth(multipartContentHeaders(), web), files));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->startsWith("OK - "));
    ASSERT_EQ(elsewhere.requests().size(), 1);
    const SlackPeer::Request &sent = elsewhere.requests().first();
    EXPECT_TRUE(sent.authorization.isEmpty());
    EXPECT_TRUE(sent.cookie.isEmpty());
    EXPECT_TRUE(sent.contentType.startsWith("multipart/form-data; boundary=")) << sent.contentType.constData();
    QByteArray boundary = sent.contentType.mid(sent.contentType.indexOf("boundary=") + 9);
    boundary.replace('"', "");
    EXPECT_TRUE(sent.body.contains(QByteArray(QByteArray("--") + boundary)));
    EXPECT_TRUE(sent.body.contains("%PDF-1.7 deck"));
    EXPECT_TRUE(sent.body.contains("filename=\"Q3-board-deck.pdf\""));

    elsewhere.setUploadStatus(201);
    EXPECT_FALSE(runAsync(m_frame->upload(target, multipartContentHeaders(), files)));
}

TEST_F(SlackFrame, AnswersAreInspectedOnlyWhenTheyCarryOk)
{
    struct Case {
        const char *what;
        QJsonObject body;
        bool inspected;
        QStringList notices;
    };
    const QString noPermission = QStringLiteral("You don't have permissions to do this action");
    const Case cases[] = {
        {"token error", QJsonObject{{"ok", false}, {"error", "token_revoked"}}, true, {}},
        {"update refused", QJsonObject{{"ok", false}, {"error", "cant_update_message"}}, true, {noPermission}},
        {"delete refused", QJsonObject{{"ok", false}, {"error", "cant_delete_message"}}, true, {noPermission}},
        {"ok with an error", QJsonObject{{"ok", true}, {"error", "cant_update_message"}}, true, {}},
        {"another error", QJsonObject{{"ok", false}, {"error", "channel_not_found"}}, true, {}},
        {"no ok", QJsonObject{{"error", "cant_update_message"}}, false, {}},
    };
    for (const Case &c : cases) {
        m_accounts->inspected.clear();
        m_notices.clear();
        m_peer.setAnswers(QStringLiteral("chat.update"), {{c.body}});
        const SlackAnswer answer = call(QStringLiteral("POST"), QStringLiteral("chat.update"), QJsonObject{{"ts", "1.5"}});
        EXPECT_EQ(answer.object(), c.body) << c.what;
        EXPECT_EQ(m_accounts->inspected.size(), c.inspected ? 1 : 0) << c.what;
        EXPECT_EQ(m_notices, c.notices) << c.what;
    }

    m_peer.setAnswers(QStringLiteral("chat.update"), {{QJsonObject{{"ok", "yes"}}}});
    EXPECT_THROW((void)call(QStringLiteral("POST"), QStringLiteral("chat.update"), QJsonObject()), TypeError);

    // Without an account nothing is inspected.
    m_accounts->inspected.clear();
    m_peer.setAnswers(QStringLiteral("chat.update"), {{QJsonObject{{"ok", false}, {"error", "cant_update_message"}}}});
    const SlackAccount who = account(QStringLiteral("T01HARBOR"), kToken);
    (void)runAsync(m_frame->send(QStringLiteral("POST"), slackMethodUrl(QStringLiteral("chat.update")), QJsonObject(),
                                 withSlackAuth(jsonContentHeaders(), who), std::nullopt));
    EXPECT_TRUE(m_accounts->inspected.isEmpty());
}

TEST_F(SlackFrame, RateLimitedLookupsAreRetriedWithGrowingWaitsAndOneNotice)
{
    const SlackPeer::Answer limited{QJsonObject{{"ok", false}, {"error", "ratelimited"}}};
    const SlackPeer::Answer fine{QJsonObject{{"ok", true}, {"members", QJsonArray()}}};
    const auto lookup = [this] {
        const SlackAccount who = account(QStringLiteral("T01HARBOR"), kToken);
        return m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("usergroups.list")), QJsonObject{{"include_users", true}},
                             withSlackAuth(formContentHeaders(), who), who);
    };
    const QString path = QStringLiteral("/api/usergroups.list");

    m_peer.setAnswers(QStringLiteral("usergroups.list"), {limited});
    QElapsedTimer timer;
    timer.start();
    SlackAnswer answer = runAsync(m_frame->retryWhenRateLimited(lookup));
    EXPECT_EQ(m_peer.requestsTo(path), 6);
    EXPECT_EQ(answer.error(), QStringLiteral("ratelimited"));
    EXPECT_GE(timer.elapsed(), 5 + 10 + 20 + 40 + 80);
    EXPECT_EQ(m_notices, QStringList{QStringLiteral("Slack API limit reached. Try again later")});

    m_notices.clear();
    m_peer.setAnswers(kToken, QStringLiteral("usergroups.list"), {limited, fine});
    answer = runAsync(m_frame->retryWhenRateLimited(lookup));
    EXPECT_EQ(m_peer.requestsTo(path), 8);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(m_notices.size(), 1);

    // Another spelling is an ordinary answer.
    m_peer.setAnswers(kToken, QStringLiteral("usergroups.list"), {{QJsonObject{{"ok", false}, {"error", "rateLimited"}}}});
    (void)runAsync(m_frame->retryWhenRateLimited(lookup));
    EXPECT_EQ(m_peer.requestsTo(path), 9);
}

TEST_F(SlackFrame, AnHttpRateLimitWaitsAsLongAsSlackAsks)
{
    const auto lookup = [this] {
        const SlackAccount who = account(QStringLiteral("T01HARBOR"), kToken);
        return m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("emoji.list")), QJsonObject(),
                             withSlackAuth(formContentHeaders(), who), who);
    };
    m_peer.setAnswers(QStringLiteral("emoji.list"),
                      {{QJsonObject{{"ok", false}, {"error", "ratelimited"}}, 429, 1},
                       {QJsonObject{{"ok", true}, {"emoji", QJsonObject{{"shipit", "https://emoji.slack-edge.com/shipit.png"}}}}}});
    QElapsedTimer timer;
    timer.start();
    const SlackAnswer answer = runAsync(m_frame->retryWhenRateLimited(lookup));
    EXPECT_TRUE(answer.ok());
    // Without Retry-After the first wait would be 5 ms; coarse timers may end 5% early.
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_EQ(m_peer.requestsTo(QStringLiteral("/api/emoji.list")), 2);
}

// A Retry-After too large to count in milliseconds waits the longest wait allowed; it
// must not wrap around into no wait at all.
TEST_F(SlackFrame, AnEnormousRetryAfterWaitsTheLongestAllowedWait)
{
    SlackApiSettings settings = slackApiSettings();
    settings.retryAfterCapMs = 400;
    setSlackApiSettings(settings);
    const auto lookup = [this] {
        const SlackAccount who = account(QStringLiteral("T01HARBOR"), kToken);
        return m_frame->send(QStringLiteral("GET"), slackMethodUrl(QStringLiteral("emoji.list")), QJsonObject(),
                             withSlackAuth(formContentHeaders(), who), who);
    };
    m_peer.setAnswers(QStringLiteral("emoji.list"),
                      {{QJsonObject{{"ok", false}, {"error", "ratelimited"}}, 429, 2147483647},
                       {QJsonObject{{"ok", true}, {"emoji", QJsonObject()}}}});
    QElapsedTimer timer;
    timer.start();
    const SlackAnswer answer = runAsync(m_frame->retryWhenRateLimited(lookup));
    EXPECT_TRUE(answer.ok());
    EXPECT_GE(timer.elapsed(), 380);
    EXPECT_EQ(m_peer.requestsTo(QStringLiteral("/api/emoji.list")), 2);
}

TEST_F(SlackFrame, AnswersAreParsedWhateverTheirStatus)
{
    m_peer.setAnswers(QStringLiteral("users.list"), {{QJsonObject{{"ok", false}, {"error", "internal_error"}}, 500}});
    const SlackAnswer failed = call(QStringLiteral("GET"), QStringLiteral("users.list"), QJsonObject());
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.error(), QStringLiteral("internal_error"));

    // A download checks its status instead.
    const SlackAccount who = account(QStringLiteral("T01HARBOR"), kToken);
    EXPECT_THROW((void)runAsync(m_frame->download(slackMethodUrl(QStringLiteral("users.list")),
                                                  withSlackAuth(formContentHeaders(), who))),
                 SlackRequestError);
}

TEST_F(SlackFrame, AWorkspaceWithoutAnAccountFailsBeforeAnyRequest)
{
    m_accounts->accounts = {account(QStringLiteral("T09NORTH"), kWebToken, QStringLiteral("s3ss10n"))};
    EXPECT_EQ(m_frame->findSlackAccount(QStringLiteral("T09NORTH")).email, QStringLiteral("priya@harbor-labs.example"));
    try {
        (void)m_frame->findSlackAccount(QStringLiteral("T01HARBOR"));
        ADD_FAILURE() << "an account was found";
    } catch (const Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("\"oAuth not exists\""));
        EXPECT_EQ(error.message().size(), 18);
    }
    EXPECT_TRUE(m_peer.requests().isEmpty());
}

} // namespace
