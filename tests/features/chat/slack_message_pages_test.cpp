// History and reply pages from a local Slack peer.

#include "app/core/http_client_factory.h"
#include "app/features/chat/data/slack_message_pages.h"
#include "tests/features/chat/slack_test_support.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::SlackPeer;
using quorin::test::runAsync;

namespace {

const QString kToken = QStringLiteral("xoxp-harbor-7781");

QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

using chat_test::FakeSlackAccounts;

QStringList tsOf(const MessageFetchResultEntity &page)
{
    QStringList list;
    for (const MessageEntity &message : page.messages)
        list.append(message.slackMessage.ts.value_or(QStringLiteral("?")));
    return list;
}

class MessagePagesFromSlack : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        m_saved = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = m_peer.apiUrl();
        setSlackApiSettings(settings);
        m_peer.addToken(kToken);
        auto accounts = std::make_shared<FakeSlackAccounts>();
        SlackAccount account;
        account.email = QStringLiteral("priya@harbor-labs.example");
        MessageTeamEntity team;
        team.slackTeam.id = QStringLiteral("T01HARBOR");
        account.team = team;
        account.accessToken.insert(QStringLiteral("access_token"), kToken);
        accounts->accounts = {account};
        m_reader = std::make_unique<SlackMessagePageReader>(std::make_shared<SlackRequestFrame>(accounts, nullptr));
        m_planning.slackChannel = SlackMessageChannelEntity{};
        m_planning.slackChannel->id = QStringLiteral("C03PLAN");
        m_planning.slackChannel->name = QStringLiteral("planning");
        m_planning.teamId = QStringLiteral("T01HARBOR");
        m_planning.meId = QStringLiteral("U02LKQ7M3");
    }
    void TearDown() override { setSlackApiSettings(m_saved); }

    SlackPeer m_peer;
    SlackApiSettings m_saved;
    std::unique_ptr<SlackMessagePageReader> m_reader;
    MessageChannelEntity m_planning;
};

TEST_F(MessagePagesFromSlack, TheNewestPageSendsOnlyItsBaseParametersAndKeepsOneMessagePerTs)
{
    m_peer.setAnswers(QStringLiteral("conversations.history"), {{parse(R"({"ok": true, "has_more": true,
        "messages": [{"ts": "1726023700.000100", "text": "Moved standup to 9:30"},
                     {"ts": "1726023700.000100", "text": "Moved standup to 9:30"},
                     {"ts": "1726023600.123400", "subtype": "huddle", "text": "unknown kind"},
                     "loose",
                     {"ts": "1726023500.000200", "text": "Morning all"}],
        "response_metadata": {"next_cursor": "bmV4dF90czoxNzI2MDIzNTAw"}})")}});
    const MessageFetchResultEntity page = runAsync(m_reader->fetchHistory(m_planning, std::nullopt, std::nullopt));
    EXPECT_EQ(tsOf(page), (QStringList{QStringLiteral("1726023700.000100"), QStringLiteral("1726023500.000200")}));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.hasRecent, false);
    EXPECT_EQ(page.isRateLimited, false);
    EXPECT_EQ(page.nextCursor, QStringLiteral("bmV4dF90czoxNzI2MDIzNTAw"));
    EXPECT_EQ(page.channel, m_planning);

    // conversations.history takes its arguments form-encoded, never as JSON.
    ASSERT_EQ(m_peer.requests().size(), 1);
    EXPECT_EQ(m_peer.requests().first().contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(m_peer.requests().first().body)).queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{"channel", "C03PLAN"}, {"include_all_metadata", "true"}, {"limit", "40"}}));
    EXPECT_TRUE(m_peer.refusals().isEmpty());
}

TEST_F(MessagePagesFromSlack, APageAroundAMessageJoinsTheNewerAndOlderHalves)
{
    m_peer.setAnswers(QStringLiteral("conversations.history"),
                      {{parse(R"({"ok": true, "has_more": false, "messages": [
                           {"ts": "1726023800.000300", "text": "Shipped"}, {"ts": "1726023700.000100", "text": "anchor"}]})"),
                        200, std::nullopt, QByteArray("oldest=")},
                       {parse(R"({"ok": true, "has_more": true, "messages": [
                           {"ts": "1726023700.000100", "text": "anchor"}, {"ts": "1726023600.000200", "text": "Earlier"}],
                           "response_metadata": {"next_cursor": "b2xkZXI="}})"),
                        200, std::nullopt, QByteArray("latest=")}});
    const MessageFetchResultEntity page =
        runAsync(m_reader->fetchHistory(m_planning, QStringLiteral("ignored-cursor"), QStringLiteral("1726023700.000100")));
    EXPECT_EQ(tsOf(page), (QStringList{QStringLiteral("1726023800.000300"), QStringLiteral("1726023700.000100"),
                                       QStringLiteral("1726023600.000200")}));
    EXPECT_EQ(page.hasRecent, false);
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.nextCursor, QStringLiteral("b2xkZXI="));
    EXPECT_EQ(page.isRateLimited, false);

    ASSERT_EQ(m_peer.requests().size(), 2);
    for (const SlackPeer::Request &request : m_peer.requests()) {
        const QUrlQuery body(QString::fromUtf8(request.body));
        EXPECT_FALSE(body.hasQueryItem(QStringLiteral("cursor")));
        if (body.hasQueryItem(QStringLiteral("oldest"))) {
            EXPECT_EQ(body.queryItemValue(QStringLiteral("oldest")), QStringLiteral("1726023700.000100"));
            EXPECT_EQ(body.queryItemValue(QStringLiteral("inclusive")), QStringLiteral("true"));
        } else {
            EXPECT_EQ(body.queryItemValue(QStringLiteral("latest")), QStringLiteral("1726023700.000100"));
        }
    }
}

TEST_F(MessagePagesFromSlack, ARateLimitedHalfEndsThePageAndSaysSo)
{
    // Slack's answer over its rate limit: HTTP 429 and no page fields at all.
    m_peer.setAnswers(QStringLiteral("conversations.history"),
                      {{parse(R"({"ok": true, "has_more": true, "messages": [
                           {"ts": "1726023800.000300", "text": "Shipped"}, {"ts": "1726023700.000100", "text": "anchor"}]})"),
                        200, std::nullopt, QByteArray("oldest=")},
                       {parse(R"({"ok": false, "error": "ratelimited"})"), 429, 1, QByteArray("latest=")}});
    const MessageFetchResultEntity page =
        runAsync(m_reader->fetchHistory(m_planning, std::nullopt, QStringLiteral("1726023700.000100")));
    EXPECT_EQ(tsOf(page), (QStringList{QStringLiteral("1726023800.000300"), QStringLiteral("1726023700.000100")}));
    EXPECT_TRUE(page.hasRecent);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    EXPECT_EQ(page.isRateLimited, true);

    m_peer.setAnswers(QStringLiteral("conversations.history"), {{parse(R"({"ok": false, "error": "ratelimited"})"), 429}});
    const MessageFetchResultEntity limited = runAsync(m_reader->fetchHistory(m_planning, std::nullopt, std::nullopt));
    EXPECT_TRUE(limited.messages.isEmpty());
    EXPECT_FALSE(limited.hasMore);
    EXPECT_EQ(limited.isRateLimited, true);
}

TEST_F(MessagePagesFromSlack, RepliesKeepRepeatsAndLeaveNewerUnsaid)
{
    m_peer.setAnswers(QStringLiteral("conversations.replies"), {{parse(R"({"ok": true, "has_more": false, "messages": [
        {"ts": "1726023600.123400", "thread_ts": "1726023600.123400", "reply_count": 2},
        {"ts": "1726027211.004100", "thread_ts": "1726023600.123400"},
        {"ts": "1726027211.004100", "thread_ts": "1726023600.123400"}]})")}});
    const MessageFetchResultEntity page =
        runAsync(m_reader->fetchSlackReplies(m_planning, QStringLiteral("cmVwbGllcw=="), QStringLiteral("1726023600.123400")));
    EXPECT_EQ(page.messages.size(), 3);
    EXPECT_FALSE(page.hasRecent);
    const QUrlQuery sent(m_peer.requests().first().query);
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("ts")), QStringLiteral("1726023600.123400"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded), QStringLiteral("cmVwbGllcw=="));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("limit")), QStringLiteral("40"));
}

TEST_F(MessagePagesFromSlack, APageWithoutItsMoreFlagOrAccountFails)
{
    m_peer.setAnswers(QStringLiteral("conversations.history"), {{parse(R"({"ok": false, "error": "channel_not_found"})")}});
    EXPECT_THROW((void)runAsync(m_reader->fetchHistory(m_planning, std::nullopt, std::nullopt)), TypeError);

    MessageChannelEntity elsewhere = m_planning;
    elsewhere.teamId = QStringLiteral("T09NORTH");
    const qsizetype before = m_peer.requests().size();
    EXPECT_THROW((void)runAsync(m_reader->fetchSlackReplies(elsewhere, std::nullopt, QStringLiteral("1.5"))), Error);
    EXPECT_EQ(m_peer.requests().size(), before);
}

TEST(InboxQueries, FiltersAndTextChooseTheTwoSearches)
{
    MessageChannelEntity planning;
    planning.slackChannel = SlackMessageChannelEntity{};
    planning.slackChannel->id = QStringLiteral("C03PLAN");
    planning.teamId = QStringLiteral("T01HARBOR");
    MessageChannelEntity dm = planning;
    dm.slackChannel->id = QStringLiteral("D04LENA");
    dm.slackChannel->isIm = true;
    const QList<MessageChannelEntity> conversations{planning, dm};
    const QString me = QStringLiteral("U02LKQ7M3");
    struct Case {
        const char *text;
        const char *channelFilter;
        const char *dmFilter;
        std::optional<QDate> after;
        std::optional<QDate> before;
        const char *channels;
        const char *directMessages;
    };
    const Case cases[] = {
        {"", "mentions", "none", std::nullopt, std::nullopt, "<@U02LKQ7M3>  in:<#C03PLAN> -from:me -is:dm", ""},
        {"budget", "none", "none", QDate(2025, 3, 10), std::nullopt, "budget after:2025-03-09 in:<#C03PLAN> -is:dm",
         "budget after:2025-03-09  is:dm"},
        {"", "all", "all", std::nullopt, QDate(2025, 3, 7), "<@U02LKQ7M3>  before:2025-03-07 in:<#C03PLAN> -from:me -is:dm",
         " before:2025-03-07   -from:me is:dm"},
        {"", "none", "mentions", std::nullopt, std::nullopt, "", "<@U02LKQ7M3>   -from:me is:dm"},
    };
    for (const Case &c : cases) {
        const InboxQueries queries = inboxQueries(QLatin1String(c.text), me, conversations, c.before, c.after,
                                                  QLatin1String(c.channelFilter), QLatin1String(c.dmFilter));
        EXPECT_EQ(queries.channels, QLatin1String(c.channels)) << c.text << c.channelFilter;
        EXPECT_EQ(queries.directMessages, QLatin1String(c.directMessages)) << c.text << c.dmFilter;
    }
}

TEST_F(MessagePagesFromSlack, TheInboxSearchCarriesPageTokensAndThreads)
{
    m_peer.setAnswers(QStringLiteral("search.messages"), {{parse(R"({"ok": true, "messages": {
        "matches": [{"ts": "1726023600.123400", "text": "<@U02LKQ7M3> can you check the revenue slide?",
                     "channel": {"id": "C03PLAN", "name": "planning"},
                     "permalink": "https://harbor-labs.slack.com/archives/C03PLAN/p1726023600123400?thread_ts=1726023000.000100"},
                    {"ts": "1726023500.000200", "text": "no channel object", "channel": "C03PLAN"}],
        "pagination": {"page": 1, "page_count": 2}}})")}});
    const MessageFetchResultEntity page = runAsync(m_reader->searchInboxMessages(
        {m_planning}, std::nullopt, QMap<QString, QString>{{QStringLiteral("cmT01HARBOR"), QStringLiteral("1")}}, QString(),
        std::nullopt, {}, {}));
    // Only the channel search has a token, so only it is sent.
    ASSERT_EQ(m_peer.requests().size(), 1);
    const QUrlQuery sent(m_peer.requests().first().query);
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    EXPECT_TRUE(sent.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded).endsWith(QStringLiteral(" -from:me -is:dm")));
    ASSERT_EQ(page.messages.size(), 1);
    const MessageEntity &found = page.messages.first();
    EXPECT_EQ(found.slackMessage.channel, QStringLiteral("C03PLAN"));
    EXPECT_EQ(found.slackMessage.threadTs, QStringLiteral("1726023000.000100"));
    EXPECT_EQ(found.slackMessage.team, QStringLiteral("T01HARBOR"));
    EXPECT_EQ(found.pageToken, QStringLiteral("2"));
    EXPECT_EQ(page.nextCursor, QStringLiteral("2"));
    EXPECT_FALSE(page.hasMore);
    EXPECT_FALSE(page.channel);
}

} // namespace
