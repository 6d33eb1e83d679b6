/*
 * Sends events and profiles through the analytics calls to a local peer and compares the recorded
 * requests with the exact JSON, path and query expected. The asset bundle, base URL and sources
 * are process-wide state, so the fixture sets them up before each test and puts the sources and
 * bundle root back afterwards. A test makes its call, waits in settle() for the report to arrive,
 * and then reads the peer's list. The later suites need no network: they check how event names,
 * event properties and tab names are derived.
 */
#include "app/core/analytics/analytics.h"
#include "app/core/analytics/creation_events.h"
#include "app/core/asset_bundle.h"
#include "tests/core/time/qt_printers.h"
#include "tests/peers/analytics/analytics_peer.h"
#include "tests/peers/redirect/redirect_peer.h"
#include "tests/support/async_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::AnalyticsPeer;

namespace {

// Config entries that these tests do not vary. writeConfig() gives each an empty string and adds
// the token separately, so the token is the one value that differs between configs.
const char *const kConfigKeys[] = {
    "supabaseUrl", "supabaseAnonKey", "googleClientIdDesktop", "googleCliendSecretDesktop",
    "googleClientCallbackUrlDesktop", "googleClientIdWeb", "googleCliendSecretWeb", "googleClientIdIOS",
    "googleClientIdAndroid", "googleAPiWeb", "googleCalendarWebhookUrl", "slackClientId", "encryptAESKey",
    "fcmWebVapidKey", "openAiApiKey", "microsoftClientSecret", "microsoftClientId", "microsoftTenantId"};

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before writeConfig(), which moves the root to the temporary folder; reading it
        // later would save that folder instead.
        previousRoot = AssetBundle::instance().root();
        writeConfig(QStringLiteral("tok123"));
        setAnalyticsBaseUrl(peer.baseUrl());
        AnalyticsSources sources;
        // Both sources read the fixture's members when they are called, so a test can reset an id
        // halfway through without installing new sources.
        sources.deviceId = [this] { return deviceId; };
        sources.sessionUserId = [this] { return sessionUserId; };
        setAnalyticsSources(sources);
    }
    void TearDown() override
    {
        // The installed lambdas hold `this`, so they have to be replaced before the fixture is
        // destroyed.
        setAnalyticsSources({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
    }

    // May be called again within a test to swap the token: opening with WriteOnly truncates the
    // old file.
    void writeConfig(const QString &token)
    {
        QJsonObject config;
        for (const char *key : kConfigKeys)
            config.insert(QLatin1String(key), QString());
        config.insert(QStringLiteral("mixpanelToken"), token);
        QDir(home.path()).mkpath(QStringLiteral("assets/config"));
        QFile file(home.filePath(QStringLiteral("assets/config/config.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        // Closing flushes the buffered JSON to disk before the bundle can read it.
        file.close();
        AssetBundle::instance().setRoot(home.path());
        // A second config has the same root and file name as the first, so text cached from the
        // first could hide the new token.
        AssetBundle::instance().clearCache();
    }

    // Waits for `count` reports, or a while when none is expected.
    void settle(int count)
    {
        // `count` is the total since the test began, not the number of new reports: a test that
        // sends two in turn calls settle(1) and then settle(2). More reports than `count` also end
        // the wait, so callers check the exact size themselves.
        if (count == 0)
            quorin::test::spin(std::chrono::milliseconds(300));
        else
            EXPECT_TRUE(quorin::test::spinUntil([&] { return peer.received().size() >= count; }))
                << peer.lastProblem().toStdString();
        // A request the peer refused fails the test even when the expected number of reports came
        // in.
        EXPECT_EQ(peer.refusedCount(), 0) << peer.lastProblem().toStdString();
    }

    QTemporaryDir home;
    QString previousRoot;
    AnalyticsPeer peer;
    std::optional<QString> deviceId = QStringLiteral("dev-1");
    std::optional<QString> sessionUserId = QStringLiteral("user-9");
};

} // namespace

TEST_F(AnalyticsTest, TrackSendsTheFormBodyOfTheEvent)
{
    // The mixed-case name is sent in lower case. The caller's "mac" replaces the default platform
    // but stays in its place after the token, while the new key `count` goes last.
    quorin::test::runAsync(trackEvent("inbox_Slack_app_open", {{"platform", "mac"}, {"count", 3}}));
    settle(1);
    ASSERT_EQ(peer.received().size(), 1);
    const AnalyticsPeer::Received &report = peer.received().first();
    EXPECT_EQ(report.path, "/track");
    EXPECT_EQ(report.query, "ip=1");
    // Compared as text rather than as parsed JSON, so the order of the keys is part of what is
    // checked.
    const QByteArray json =
        R"({"event":"inbox_slack_app_open","properties":{"token":"tok123","platform":"mac",)"
        R"("distinct_id":"user-9","device_id":"dev-1","count":3}})";
    EXPECT_EQ(report.json, json);
    // Base64 can contain "+", "/" and "=", which have meanings of their own in a form body; a
    // plain "+" would be read back as a space. Percent-encoding turns it into "%2B".
    EXPECT_EQ(report.body, "data=" + QUrl::toPercentEncoding(QString::fromLatin1(json.toBase64())));
}

TEST_F(AnalyticsTest, DistinctIdComesFromTheCallerElseTheSessionElseIsNull)
{
    quorin::test::runAsync(trackEvent("taskTabChange", {}, QStringLiteral("caller-id")));
    // Waiting here gets the first report out before the ids are reset, and fixes which report is
    // at index 0.
    settle(1);
    sessionUserId.reset();
    deviceId.reset();
    quorin::test::runAsync(trackEvent("sign_out"));
    settle(2);
    ASSERT_EQ(peer.received().size(), 2);
    // "caller-id" wins over the session's "user-9", and the camel-case name becomes
    // task_tab_change.
    EXPECT_EQ(peer.received()[0].json,
              R"({"event":"task_tab_change","properties":{"token":"tok123","platform":"windows",)"
              R"("distinct_id":"caller-id","device_id":"dev-1"}})");
    // The two missing ids are treated differently: distinct_id stays as an explicit null, while
    // device_id is left out.
    EXPECT_EQ(peer.received()[1].json,
              R"({"event":"sign_out","properties":{"token":"tok123","platform":"windows","distinct_id":null}})");
}

TEST_F(AnalyticsTest, IdentifySendsTheProfile)
{
    quorin::test::runAsync(identifyUser("u1", QStringLiteral("ann@example.com"), 120));
    settle(1);
    quorin::test::runAsync(identifyUser("u2", std::nullopt));
    settle(2);
    ASSERT_EQ(peer.received().size(), 2);
    EXPECT_EQ(peer.received()[0].path, "/engage");
    EXPECT_EQ(peer.received()[0].query, "ip=1"); // the fragment is not transmitted
    // The amount appears under "Money Saved" when given. Without it the key is absent, whereas a
    // missing address is still sent as null, as the second profile shows.
    EXPECT_EQ(peer.received()[0].json,
              R"({"$token":"tok123","$distinct_id":"u1","$set":{"$email":"ann@example.com","user_id":"u1","Money Saved":120}})");
    EXPECT_EQ(peer.received()[1].json,
              R"({"$token":"tok123","$distinct_id":"u2","$set":{"$email":null,"user_id":"u2"}})");
}

TEST_F(AnalyticsTest, NothingIsSentWithAnEmptyTokenOrBeforeTheShellExists)
{
    writeConfig(QString());
    quorin::test::runAsync(trackEvent("refresh"));
    quorin::test::runAsync(identifyUser("u1", std::nullopt));
    settle(0);
    EXPECT_TRUE(peer.received().isEmpty());

    // The token is back, so the unset sources are the only thing left that can stop the next
    // report.
    writeConfig(QStringLiteral("tok123"));
    setAnalyticsSources({});
    quorin::test::runAsync(trackEvent("refresh"));
    settle(0);
    EXPECT_TRUE(peer.received().isEmpty());

    // A session that cannot be read drops the report too.
    AnalyticsSources failing;
    // A missing device id does not stop a report by itself, as the sign_out event above shows;
    // here it is the throwing session source that does.
    failing.deviceId = [] { return std::optional<QString>(); };
    failing.sessionUserId = []() -> std::optional<QString> { throw std::runtime_error("no client"); };
    setAnalyticsSources(failing);
    quorin::test::runAsync(trackEvent("refresh"));
    settle(0);
    EXPECT_TRUE(peer.received().isEmpty());
}

// The report starts and is dropped: the call completes at once, nothing is retried or
// queued, and the next report goes out as usual once the service is back.
TEST_F(AnalyticsTest, AnUnreachableServiceDropsTheReportQuietly)
{
    // Listening briefly makes the system pick a free port; once closed, nothing answers there and
    // the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    QUrl nowhere = peer.baseUrl();
    nowhere.setPort(closed.serverPort());
    closed.close();
    setAnalyticsBaseUrl(nowhere);
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(quorin::test::runAsync(trackEvent("refresh")));
    EXPECT_LT(clock.elapsed(), 1000);
    // Lets the failed attempt finish before the base URL points at the working peer again.
    quorin::test::spin(std::chrono::milliseconds(200));

    setAnalyticsBaseUrl(peer.baseUrl());
    quorin::test::runAsync(trackEvent("sign_out"));
    settle(1);
    // Time for a late copy of "refresh" to turn up. Exactly one report, named sign_out, shows that
    // the dropped one was not kept.
    quorin::test::spin(std::chrono::milliseconds(200));
    ASSERT_EQ(peer.received().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(peer.received().first().json).object().value("event").toString(), "sign_out");
}

TEST_F(AnalyticsTest, ARedirectToAnotherOriginGetsNoReport)
{
    quorin::testpeer::RedirectPeer redirect;
    setAnalyticsBaseUrl(redirect.redirectingUrl());
    // 307 and 308 ask a client to repeat the request with its body, while 301 and 302 are commonly
    // followed with a GET, so both kinds are tried. Clearing the peer each round lets the wait
    // look for exactly one redirect.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        redirect.setRedirectStatus(status);
        redirect.clear();
        quorin::test::runAsync(trackEvent("refresh"));
        EXPECT_TRUE(quorin::test::spinUntil([&] { return redirect.redirectsSent() == 1; }));
        quorin::test::spin(std::chrono::milliseconds(100));
        // A request that reaches the target is tolerated as long as it carries no body, since the
        // body is what holds the report.
        for (const auto &received : redirect.targetReceived())
            EXPECT_TRUE(received.body.isEmpty()) << received.body.toStdString();
    }
}

TEST_F(AnalyticsTest, CreationsSendTheirNamedEvent)
{
    using S = CalendarTaskEditSourceType;
    const QDateTime now = QDateTime::currentDateTime();
    // Three creations give two reports: a drag on the mail tab has no event name, so nothing is
    // sent for it.
    quorin::test::runAsync(trackCreation(S::drag, false, true, false, false, true, now, TabType::calendar));
    quorin::test::runAsync(trackCreation(S::drag, false, true, false, false, true, now, TabType::mail));
    quorin::test::runAsync(trackCreation(S::fab, false, false, false, false, false, now, TabType::task));
    settle(2);
    quorin::test::spin(std::chrono::milliseconds(100));
    ASSERT_EQ(peer.received().size(), 2);
    QStringList events;
    for (const AnalyticsPeer::Received &report : peer.received())
        events << QJsonDocument::fromJson(report.json).object().value("event").toString();
    // The reports were started without waiting in between, so their order of arrival is not relied
    // on.
    events.sort();
    EXPECT_EQ(events, (QStringList{"calendar_drag_event", "task_add_fab"}));
    for (const AnalyticsPeer::Received &report : peer.received()) {
        const QJsonObject properties = QJsonDocument::fromJson(report.json).object().value("properties").toObject();
        // The drag carries its repeat flag as the string "true", not as a JSON boolean. The fab
        // event has no properties of its own and shows just the four common ones.
        if (properties.contains("is_repeat"))
            EXPECT_EQ(properties.value("is_repeat"), QJsonValue("true"));
        else
            EXPECT_EQ(properties.keys(), (QStringList{"device_id", "distinct_id", "platform", "token"}));
    }
}

TEST(CreationEvents, NamesFollowSourceTabAndFlags)
{
    using S = CalendarTaskEditSourceType;
    using T = TabType;
    // The tab comes second here but last in creationEventName(), so take care with the order when
    // adding rows.
    struct Row {
        S source;
        T tab;
        bool isChannel, isEvent, isMail, isChat;
        const char *name;
    };
    // Where a row sets both isMail and isChat, chat decides: inboxDrag on the inbox tab gives
    // inbox_slack_drag_task. On the task tab isEvent is ignored for fab, which stays task_add_fab.
    const Row rows[] = {
        {S::drag, T::calendar, false, false, false, false, "calendar_drag_task"},
        {S::drag, T::home, false, true, false, false, "home_drag_event"},
        {S::drag, T::mail, false, true, false, false, ""},
        {S::doubleClick, T::calendar, false, true, false, false, "calendar_double_click_event"},
        {S::doubleClick, T::home, false, false, false, false, "home_double_click_task"},
        {S::fab, T::task, false, true, false, false, "task_add_fab"},
        {S::fab, T::home, false, true, false, false, "home_fab_event"},
        {S::message, T::messages, true, false, false, true, "chat_channel_create_task"},
        {S::message, T::messages, false, true, false, true, "chat_dm_create_event"},
        {S::mail, T::mail, false, false, true, false, "mail_create_task"},
        {S::addTaskTop, T::task, false, false, false, false, "task_add_top"},
        {S::addTaskOnDate, T::task, false, false, false, false, "task_add_date"},
        {S::inboxDrag, T::inbox, false, false, true, true, "inbox_slack_drag_task"},
        {S::inboxDrag, T::home, false, true, true, false, "inbox_gmail_drag_event"},
        {S::inboxDrag, T::inbox, false, false, false, false, ""},
        {S::inboxSuggestion, T::home, false, false, false, true, "inbox_slack_suggestion_task"},
        {S::inboxSuggestion, T::inbox, false, true, true, false, "inbox_gmail_suggestion_event"},
        {S::inboxSuggestion, T::calendar, false, true, true, false, ""},
        {S::editOriginal, T::calendar, false, true, false, false, ""},
        {S::commandBarCreate, T::calendar, false, true, false, false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(creationEventName(row.source, row.isChannel, row.isEvent, row.isMail, row.isChat, row.tab),
                  QString::fromLatin1(row.name));
    }
}

TEST(CreationEvents, PropertiesCountCalendarDays)
{
    using S = CalendarTaskEditSourceType;
    // Days are counted between dates, not from elapsed hours. From 31 March to 28 October is 30
    // days to the end of April and 211 in all, although the clocks change twice in that span.
    const QDate today(2024, 3, 31); // Europe's spring change: a 23-hour day
    const auto dateAfter = [&](QDate date) {
        const auto properties = creationEventProperties(S::addTaskOnDate, false, QDateTime(date, QTime(15, 0)), TabType::task, today);
        EXPECT_TRUE(properties.has_value());
        // Entry 0 is is_repeat, so date_after is at index 1. EXPECT is used above because ASSERT
        // cannot return from a lambda that yields a value.
        return properties ? properties->at(1).second.toString() : QString();
    };
    EXPECT_EQ(dateAfter(QDate(2024, 3, 30)), "-1");
    EXPECT_EQ(dateAfter(QDate(2024, 4, 1)), "1");
    EXPECT_EQ(dateAfter(QDate(2024, 10, 28)), "211");
    const auto onDate = creationEventProperties(S::addTaskOnDate, true, QDateTime(today, QTime(9, 0)), TabType::task, today);
    ASSERT_TRUE(onDate.has_value());
    EXPECT_EQ(*onDate, (AnalyticsProperties{{"is_repeat", "true"}, {"date_after", "0"}}));

    // Sources other than addTaskOnDate get no date_after, so the invalid date passed here does not
    // matter. fab and mail yield no property list at all, which differs from an empty one.
    EXPECT_EQ(creationEventProperties(S::drag, false, {}, TabType::home, today), (AnalyticsProperties{{"is_repeat", "false"}}));
    EXPECT_EQ(creationEventProperties(S::addTaskTop, true, {}, TabType::task, today), (AnalyticsProperties{{"is_repeat", "true"}}));
    EXPECT_EQ(creationEventProperties(S::fab, false, {}, TabType::task, today), std::nullopt);
    EXPECT_EQ(creationEventProperties(S::mail, false, {}, TabType::mail, today), std::nullopt);
}

TEST(TabTypes, ReadAndWriteTheirNames)
{
    // A new TabType has to be added to this list by hand to be covered.
    for (TabType tab : {TabType::home, TabType::messages, TabType::mail, TabType::calendar, TabType::inbox, TabType::task, TabType::global})
        EXPECT_EQ(tabTypeFromName(toString(tab)), tab);
    EXPECT_EQ(toString(TabType::messages), "messages");
    // Names are matched with their case, so "Mail" is not "mail".
    EXPECT_EQ(tabTypeFromName("Mail"), std::nullopt);
}
