/*
 * Runs CalendarSubscriptions against two peers that play Google Calendar and Microsoft Graph, to
 * check how change notices for calendars are opened, kept, renewed and stopped. The fixture points
 * the endpoints at the peers, hands out the tokens they expect and supplies the clock, so time
 * moves only when a test moves it. A test calls watchCalendars, renew or stopAll, then compares
 * what the object holds with the requests the peers recorded and with what they still hold open.
 * The tests that change process-wide state, the asset root and the message handler, put it back
 * before they end.
 */
#include "app/core/asset_bundle.h"
#include "app/core/config/environment.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/calendar_list_session.h"
#include "app/features/calendar/application/calendar_subscriptions.h"
#include "app/features/calendar/module/calendar_module.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/peers/graph_calendar/graph_calendar_peer.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace quorin;
using namespace quorin::test;

namespace {

// The email is the link between a calendar and an account: the test calendars carry it, and
// TokenAccess lists the same address together with its service.
const QString kGoogleAccount = QStringLiteral("ann@gmail.com");
const QString kOutlookAccount = QStringLiteral("ann@outlook.com");
// The hyphen shows up in the expectations: in a channel id it becomes an underscore, so this
// user's ids begin with "12_34_".
const QString kUser = QStringLiteral("12-34");
const QString kWebhook = QStringLiteral("https://hooks.example.com/gcal");

// Account access without a sign-in: one connected account for each service and a fixed token for
// it. The tokens must equal those that SetUp gives to the peers.
class TokenAccess : public AccountAccess {
public:
    QList<IntegrationAccount> accounts(IntegrationUse use) const override
    {
        // Accounts are connected for calendar use only, so a lookup under another use finds
        // nobody.
        if (use != IntegrationUse::calendar)
            return {};
        return {{kGoogleAccount, IntegrationService::google}, {kOutlookAccount, IntegrationService::microsoft}};
    }
    QCoro::Task<QString> accessToken(IntegrationUse, IntegrationAccount account, QStringList, bool) override
    {
        co_return account.service == IntegrationService::google ? QStringLiteral("google-token")
                                                                : QStringLiteral("graph-token");
    }
    QCoro::Task<> reportRequestFailure(IntegrationUse, IntegrationAccount account, QString) override
    {
        // Adds one entry for each report without removing repeats, so a test that compares the
        // whole list also notices a failure reported twice.
        reported.append(account.email);
        co_return;
    }
    QStringList reported;
};

// Builds a calendar with just the fields these tests depend on. The id doubles as the name, and
// the email decides which account, if any, it belongs to.
CalendarEntity calendar(const QString &id, const QString &email, CalendarEntityType type)
{
    CalendarEntity made;
    made.id = id;
    made.name = id;
    made.email = email;
    made.type = type;
    return made;
}

// Builds a subscription in the form Graph lists it. The calendar appears twice, in the resource
// and inside the options, and the last argument lets the two differ: ("c", "another", kUser,
// "team") sits on the resource of "team" while its options name "another".
QJsonObject listedSubscription(const QString &id, const QString &calendarId, const QString &user,
                               const QString &resourceCalendar = {})
{
    const QJsonObject options{{"userId", user}, {"calendarId", calendarId}};
    // The options are nested as compact JSON text, not as an object, so whoever reads them has to
    // parse the string a second time.
    return QJsonObject{{"id", id},
                       {"resource", graphCalendarResource(resourceCalendar.isEmpty() ? calendarId : resourceCalendar)},
                       {"expirationDateTime", "2026-01-01T00:00:00.000Z"},
                       {"notificationQueryOptions", QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact))}};
}

QStringList idsOf(const QJsonArray &subscriptions)
{
    QStringList ids;
    for (const QJsonValue &value : subscriptions)
        ids.append(value.toObject().value("id").toString());
    // Sorted, so that a comparison does not depend on the order in which the peer lists them.
    ids.sort();
    return ids;
}

class SubscriptionsTest : public ::testing::Test {
protected:
    // Runs before each test. The peers' addresses have to go into the endpoints before
    // CalendarSubscriptions is built from them.
    void SetUp() override
    {
        google.setAccessToken(QStringLiteral("google-token"));
        graph.setAccessToken(QStringLiteral("graph-token"));
        CalendarSubscriptionEndpoints endpoints;
        endpoints.googleApi = google.baseUrl();
        endpoints.graphRoot = graph.graphRoot();
        endpoints.googleWebhookUrl = kWebhook;
        endpoints.outlookNotificationUrl = QUrl(QStringLiteral("https://hooks.example.com/outlook"));
        subscriptions = std::make_shared<CalendarSubscriptions>(access, endpoints);
        // The lambda reads the member at each call, so assigning to clock is enough to move time
        // for an object that already exists.
        subscriptions->setClock([this] { return clock; });
    }

    // Picks the recorded Google requests by method and last path segment, in the order they were
    // recorded. "watch" and "stop" are both POSTs, so the method alone would not tell them apart.
    QList<GoogleCalendarPeer::Request> googleRequests(const QString &method, const QString &last) const
    {
        QList<GoogleCalendarPeer::Request> found;
        for (const GoogleCalendarPeer::Request &request : google.requests()) {
            // The check for an empty path must come first, because last() may not be called on an
            // empty list.
            if (request.method == method && !request.segments.isEmpty() && request.segments.last() == last)
                found.append(request);
        }
        return found;
    }

    // For Graph the method is enough: here a POST creates a subscription, a PATCH renews one and a
    // DELETE removes one.
    QList<GraphCalendarPeer::Request> graphRequests(const QString &method) const
    {
        QList<GraphCalendarPeer::Request> found;
        for (const GraphCalendarPeer::Request &request : graph.requests()) {
            if (request.method == method)
                found.append(request);
        }
        return found;
    }

    GoogleCalendarPeer google;
    GraphCalendarPeer graph;
    // Kept by the fixture as well, so that tests can read the reported failures and build further
    // CalendarSubscriptions on the same accounts.
    std::shared_ptr<TokenAccess> access = std::make_shared<TokenAccess>();
    std::shared_ptr<CalendarSubscriptions> subscriptions;
    // A fixed start in UTC. Expected expiry values are computed from it, never from the real time.
    QDateTime clock = QDateTime(QDate(2026, 3, 16), QTime(9, 0), Qt::UTC);
};

} // namespace

TEST(GoogleWatchChannelId, SixtyFourAllowedCharactersNewForEachWatch)
{
    const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9\\-_\\+/=]{64}$"));
    // The first user id has 36 characters and is longer than the part that goes into the channel
    // id, the second is short and has a hyphen, and the third holds a "#", which the pattern does
    // not allow.
    for (const QString user : {QStringLiteral("6f1c2a9e-4b7d-4e1a-9c3f-2d8b5a7e0c41"), QStringLiteral("12-34"),
                               QStringLiteral("u#1")}) {
        const QString first = googleWatchChannelId(user);
        const QString second = googleWatchChannelId(user);
        EXPECT_TRUE(allowed.match(first).hasMatch()) << first.toStdString();
        // Two calls for the same user must differ, so the part after the prefix cannot be derived
        // from the user alone.
        EXPECT_NE(first, second);
        // The cut to 32 characters comes before the clean-up, so a removed character shortens the
        // prefix: "u#1" gives "u1" and "12-34" gives "12_34". An underscore follows, and the rest
        // fills the id up to 64.
        QString prefix = user.left(32);
        prefix.replace(QLatin1Char('-'), QLatin1Char('_')).remove(QLatin1Char('#'));
        EXPECT_TRUE(first.startsWith(prefix + QLatin1Char('_'))) << first.toStdString();
    }
}

// Three entries go in and one watch comes out: the second repeats the first, and the third belongs
// to an account that TokenAccess does not list.
TEST_F(SubscriptionsTest, EachGoogleCalendarOfAConnectedAccountGetsOneChannelHeldUntilCloseToItsEnd)
{
    const QList<CalendarEntity> calendars{calendar("team.plan#2", kGoogleAccount, CalendarEntityType::google),
                                          calendar("team.plan#2", kGoogleAccount, CalendarEntityType::google),
                                          calendar("stranger", "nobody@gmail.com", CalendarEntityType::google)};
    runAsync(subscriptions->watchCalendars(calendars, kUser));
    const auto watches = googleRequests("POST", "watch");
    ASSERT_EQ(watches.size(), 1);
    const QJsonObject body = watches.first().body;
    // The id has to arrive whole as one path segment. Sent without encoding, its "#" would start
    // the URL fragment and cut off the rest of the path.
    EXPECT_EQ(watches.first().segments.at(1), QStringLiteral("team.plan#2"));
    EXPECT_TRUE(body.value("id").toString().startsWith(QStringLiteral("12_34_"))) << body.value("id").toString().toStdString();
    EXPECT_EQ(body.value("id").toString().size(), 64);
    EXPECT_EQ(body.value("type").toString(), QStringLiteral("web_hook"));
    EXPECT_EQ(body.value("address").toString(), kWebhook);
    // The user is found in the prefix of the channel id, the calendar in the token.
    EXPECT_EQ(body.value("token").toString(), QStringLiteral("team.plan#2"));
    // The expiry is sent as text, in milliseconds since the epoch: 30 days after 16 March 2026
    // 09:00 UTC is 15 April 09:00 UTC.
    EXPECT_EQ(body.value("expiration").toString(), QString::number(clock.addDays(30).toMSecsSinceEpoch()));
    ASSERT_EQ(subscriptions->channels().size(), 1);
    EXPECT_EQ(google.openChannels().size(), 1);

    // The list again, a day later: the open channel is not sent twice.
    clock = clock.addDays(1);
    runAsync(subscriptions->watchCalendars(calendars, kUser));
    EXPECT_EQ(googleRequests("POST", "watch").size(), 1);
    // Close to its end it is stopped and opened again.
    clock = clock.addDays(28);
    // The clock now stands 29 days after the first watch. One of the 30 days is left, which is
    // already close enough to the end for renew() to act.
    runAsync(subscriptions->renew());
    EXPECT_EQ(googleRequests("POST", "stop").size(), 1);
    EXPECT_EQ(googleRequests("POST", "watch").size(), 2);
    ASSERT_EQ(google.openChannels().size(), 1);
    // The held entry must be that of the new channel. A stop request names its resource id, so an
    // entry left over from the first watch would send the wrong one.
    EXPECT_EQ(subscriptions->channels().first().resourceId, google.openChannels().first().resourceId);
}

TEST_F(SubscriptionsTest, HolidayAndSharedCalendarsGetTheirChannelsToo)
{
    // Their ids are longer than a channel id may be (72 and 125 characters).
    const QString holidays = QStringLiteral("en.german#holiday@group.v.calendar.google.com_with_a_longer_name_1234567");
    // Adds up to 2 + 80 + 26 + 17 = 125 characters, nearly twice the 64 that a channel id has.
    const QString shared = QStringLiteral("c_") + QString(80, QLatin1Char('a')) + QStringLiteral("@group.calendar.google.com")
                           + QString(17, QLatin1Char('b'));
    ASSERT_GE(shared.size(), 125);
    runAsync(subscriptions->watchCalendars({calendar(holidays, kGoogleAccount, CalendarEntityType::google),
                                            calendar(shared, kGoogleAccount, CalendarEntityType::google)},
                                           kUser));
    EXPECT_EQ(google.openChannels().size(), 2);
    EXPECT_EQ(subscriptions->channels().size(), 2);
    // An open channel for each calendar is not the whole check: this also rules out that the peer
    // turned down some request on the way.
    EXPECT_TRUE(google.refusals().isEmpty()) << google.refusals().join(", ").toStdString();
}

// Follows notices of both services from opening to sign-out, with one calendar leaving the list in
// between.
TEST_F(SubscriptionsTest, SignOutStopsEveryChannelAndDeletesEverySubscription)
{
    const QList<CalendarEntity> calendars{calendar("work", kGoogleAccount, CalendarEntityType::google),
                                          calendar("home", kGoogleAccount, CalendarEntityType::google),
                                          calendar("team", kOutlookAccount, CalendarEntityType::microsoft)};
    runAsync(subscriptions->watchCalendars(calendars, kUser));
    ASSERT_EQ(google.openChannels().size(), 2);
    ASSERT_EQ(graph.subscriptions().size(), 1);
    // A calendar that leaves the list has its channel stopped.
    runAsync(subscriptions->watchCalendars({calendars.at(0), calendars.at(2)}, kUser));
    // The list passed in counts as the complete one: "home" was missing from the second call, so
    // its channel is gone while "work" stays open.
    ASSERT_EQ(google.openChannels().size(), 1);
    EXPECT_EQ(google.openChannels().first().calendarId, QStringLiteral("work"));

    // One call has to clear both services, at the peers as well as in the object's own records.
    runAsync(subscriptions->stopAll());
    EXPECT_TRUE(google.openChannels().isEmpty());
    EXPECT_TRUE(graph.subscriptions().isEmpty());
    EXPECT_FALSE(subscriptions->holdsAny());
    // Two stops are on record by now, one for "home" when it left the list and one for "work" at
    // sign-out. Both need the resource id that came with the opened channel.
    for (const auto &stop : googleRequests("POST", "stop"))
        EXPECT_FALSE(stop.body.value("resourceId").toString().isEmpty());
}

// Each case puts subscriptions on the Graph side and then starts with an object that holds
// nothing, as after a restart. What is kept, deleted or created therefore depends only on what
// Graph lists.
TEST_F(SubscriptionsTest, OneGraphSubscriptionStaysPerUserAndCalendarAndIsRenewedWithANewExpiry)
{
    struct Case {
        const char *name;
        QJsonArray listed;
        QStringList deleted;
        bool created;
        QString kept; // empty: a new one
    };
    // On the resource of "team" but without options, so it cannot be matched to a user. It is
    // treated like one that does not match and gets deleted.
    const QJsonObject unreadable{{"id", "broken"}, {"resource", graphCalendarResource("team")}};
    // In the first case "b" has another user and "c" names another calendar in its options, so
    // both are deleted from the resource of "team" and "a" is kept. "elsewhere" is on a different
    // resource and is left alone, although its user matches. In the second case "x" and "broken"
    // go, "y" stays for the same reason as "elsewhere", and a new subscription is made because
    // none matched.
    const QList<Case> cases{
        {"three on the resource, one matching",
         {listedSubscription("b", "team", "someone-else"), listedSubscription("a", "team", kUser),
          listedSubscription("c", "another", kUser, "team"), listedSubscription("elsewhere", "other", kUser)},
         {"b", "c"}, false, "a"},
        {"two on the resource, neither matching",
         {listedSubscription("x", "team", "someone-else"), listedSubscription("y", "other-user-calendar", kUser), unreadable},
         {"broken", "x"}, true, {}},
        {"none", {}, {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        graph.setSubscriptions(c.listed);
        // Drops the requests recorded in the previous case. The subscriptions set just above must
        // survive it, since the case depends on their being listed.
        graph.clear();
        auto fresh = std::make_shared<CalendarSubscriptions>(access, CalendarSubscriptionEndpoints{
                                                                         google.baseUrl(), graph.graphRoot(), kWebhook,
                                                                         QUrl("https://hooks.example.com/outlook")});
        // A new object needs the test clock too, or its expiry times could not be compared with
        // those computed below.
        fresh->setClock([this] { return clock; });
        runAsync(fresh->watchCalendars({calendar("team", kOutlookAccount, CalendarEntityType::microsoft)}, kUser));
        QStringList deleted;
        for (const auto &request : graphRequests("DELETE"))
            deleted.append(request.segments.last());
        // The expected ids are written in alphabetical order, so the order of the deletions is not
        // part of the check.
        deleted.sort();
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(graphRequests("POST").size(), c.created ? 1 : 0);
        ASSERT_EQ(fresh->subscriptions().size(), 1);
        // 604200 seconds are seven days, which gives 2026-03-23T09:00:00.000Z with the clock of
        // the fixture.
        const QString expiry = clock.addSecs(604200).toString(Qt::ISODateWithMs);
        // A kept subscription is renewed in place: a single PATCH moves its expiry from the listed
        // 1 January to seven days after the clock.
        if (!c.created) {
            EXPECT_EQ(fresh->subscriptions().first().id, c.kept);
            const auto patches = graphRequests("PATCH");
            ASSERT_EQ(patches.size(), 1);
            EXPECT_EQ(patches.first().body.value("expirationDateTime").toString(), expiry);
            continue;
        }
        const QJsonObject made = graphRequests("POST").first().body;
        EXPECT_EQ(made.value("changeType").toString(), QStringLiteral("created,updated,deleted"));
        EXPECT_EQ(made.value("notificationUrl").toString(), QStringLiteral("https://hooks.example.com/outlook"));
        EXPECT_EQ(made.value("resource").toString(), QStringLiteral("me/calendars/team/events"));
        EXPECT_EQ(made.value("expirationDateTime").toString(), expiry);
        // Compared after parsing, so the order of the keys in the text does not matter. These are
        // the two values by which a later run recognises the subscription as its own.
        const QJsonObject options = QJsonDocument::fromJson(made.value("notificationQueryOptions").toString().toUtf8()).object();
        EXPECT_EQ(options, (QJsonObject{{"userId", kUser}, {"calendarId", "team"}}));
        // The client state is a secret of its own, not the user id.
        const QString secret = made.value("clientState").toString();
        EXPECT_GE(secret.size(), 40);
        EXPECT_NE(secret, kUser);
        // A new subscription already carries the full seven days, so no renewal may follow it.
        EXPECT_TRUE(graphRequests("PATCH").isEmpty());
    }
}

// Both subscriptions come from one call for one user, so a client state made once per call or per
// user would fail here.
TEST_F(SubscriptionsTest, EveryNewSubscriptionHasItsOwnClientState)
{
    runAsync(subscriptions->watchCalendars({calendar("one", kOutlookAccount, CalendarEntityType::microsoft),
                                            calendar("two", kOutlookAccount, CalendarEntityType::microsoft)},
                                           kUser));
    const auto posts = graphRequests("POST");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_NE(posts.at(0).body.value("clientState"), posts.at(1).body.value("clientState"));
    // Making the second must not remove the first: the two calendars have different resources.
    EXPECT_EQ(idsOf(graph.subscriptions()).size(), 2);
}

TEST_F(SubscriptionsTest, ARefusedCalendarGetsNothingAndTheOthersGoOn)
{
    google.failFor(QStringLiteral("locked"), 403);
    // The refused calendar comes first in the list, so a run that stopped at the first failure
    // would never reach "open".
    runAsync(subscriptions->watchCalendars({calendar("locked", kGoogleAccount, CalendarEntityType::google),
                                            calendar("open", kGoogleAccount, CalendarEntityType::google)},
                                           kUser));
    ASSERT_EQ(subscriptions->channels().size(), 1);
    EXPECT_EQ(subscriptions->channels().first().calendarId, QStringLiteral("open"));
    // One entry for one refused request. The success for the other calendar of the same account
    // neither hides the report nor repeats it.
    EXPECT_EQ(access->reported, QStringList{kGoogleAccount});
}

// The calendar module as every container has it: a replaced calendar list of a real user
// brings the notices in line with its calendars; a placeholder user's list makes none.
TEST_F(SubscriptionsTest, TheModuleRegistersTheNoticesOfEachReplacedCalendarListOfARealUser)
{
    for (const bool realUser : {false, true}) {
        SCOPED_TRACE(realUser ? "real user" : "placeholder user");
        // Both rounds share the fixture's Google peer, so the records of earlier requests have to
        // go first.
        google.clear();
        CalendarListSession session;
        session.realUser = realUser;
        session.userId = kUser;
        session.preferencesLoaded = true;
        session.deviceId = QStringLiteral("device-1");
        // Made here and handed to the container below, so the test can look at the same object
        // that the module works with.
        auto held = std::make_shared<CalendarSubscriptions>(access, CalendarSubscriptionEndpoints{
                                                                        google.baseUrl(), graph.graphRoot(), kWebhook,
                                                                        QUrl("https://hooks.example.com/outlook")});
        std::vector<state::Override> overrides;
        overrides.push_back(calendarListSessionProvider.overrideWithValue([session] { return session; }));
        overrides.push_back(calendarSubscriptionsProvider.overrideWithValue(held));
        overrides.push_back(driftCalendarDatasourceProvider.overrideWithValue(nullptr));
        state::ProviderContainer container(std::move(overrides));
        // Holds the subscriptions that the warm-up steps return, so the providers stay alive
        // during the round. Declared after the container, it is destroyed before it.
        std::vector<state::ProviderSubscription> kept;
        // Runs the module's own warm-up steps instead of wiring the parts by hand, so the test
        // fails if the module no longer connects the list to the notices.
        for (const auto &step : calendarModule().warmUp.keptAlive)
            kept.push_back(step(container));
        const std::shared_ptr<CalendarListController> list = container.notifier(calendarListControllerProvider);
        list->applyCalendars({{kGoogleAccount, {calendar("work", kGoogleAccount, CalendarEntityType::google)}}}, true);
        if (!realUser) {
            // That nothing happens can only be seen by waiting: the event loop gets 300 ms in
            // which a watch could have gone out.
            test::spin(std::chrono::milliseconds(300));
            EXPECT_TRUE(googleRequests("POST", "watch").isEmpty());
            continue;
        }
        // Nothing here awaits the watch, because it is started by the change of the list. The test
        // therefore waits up to three seconds for the channel to appear.
        ASSERT_TRUE(spinUntil([&] { return held->channels().size() == 1; }, std::chrono::seconds(3)));
        EXPECT_EQ(google.openChannels().first().calendarId, QStringLiteral("work"));
        runAsync(held->stopAll());
    }
}

TEST_F(SubscriptionsTest, WithoutAWebhookAddressGoogleIsNotAskedAndGraphStillIs)
{
    // The bundle is shared by the whole process, so its root is remembered here and put back
    // below.
    const QString previousRoot = AssetBundle::instance().root();
    QTemporaryDir empty; // no configuration asset in it
    AssetBundle::instance().setRoot(empty.path());
    // Without this, a configuration loaded earlier could still be answered from the cache and
    // supply a webhook address.
    AssetBundle::instance().clearCache();
    // Only the Google webhook is left empty. The Outlook address is given, so the Graph half can
    // go through in the same call.
    auto unaddressed = std::make_shared<CalendarSubscriptions>(access, CalendarSubscriptionEndpoints{
                                                                           google.baseUrl(), graph.graphRoot(), QString(),
                                                                           QUrl("https://hooks.example.com/outlook")});
    runAsync(unaddressed->watchCalendars({calendar("work", kGoogleAccount, CalendarEntityType::google),
                                          calendar("team", kOutlookAccount, CalendarEntityType::microsoft)},
                                         kUser));
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
    EXPECT_TRUE(googleRequests("POST", "watch").isEmpty());
    EXPECT_EQ(unaddressed->subscriptions().size(), 1);
}

// Graph makes a subscription only once its webhook answered. The address comes from the
// configuration; while it is unset nothing is asked of Graph and the log says so once.
TEST_F(SubscriptionsTest, OutlookCalendarsAreSubscribedOnlyWithAConfiguredNotificationAddress)
{
    const QString previousRoot = AssetBundle::instance().root();
    QTemporaryDir assets;
    // Writes the configuration asset into the temporary directory and makes the bundle read it.
    // The folder must exist before the file is opened, and the cache is cleared last so that the
    // next lookup sees the new content.
    const auto configure = [&](const QJsonObject &config) {
        QDir(assets.path()).mkpath(QStringLiteral("assets/config"));
        QFile file(assets.filePath(QLatin1String(kConfigAssetKey)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
        file.close();
        AssetBundle::instance().setRoot(assets.path());
        AssetBundle::instance().clearCache();
    };
    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing. It outlives the test, hence the clear() for a repeated run.
    static QStringList logged;
    logged.clear();
    // While installed, this takes all Qt messages of the process and keeps only those that name
    // the configuration key.
    const QtMessageHandler previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains(QLatin1String("outlookCalendarNotificationUrl")))
            logged << text;
    });
    const QList<CalendarEntity> team{calendar("team", kOutlookAccount, CalendarEntityType::microsoft)};
    // Watches the same calendar with a new object for each address. The subscriptions are returned
    // by value, since the object is gone when the lambda ends.
    const auto watchWith = [&](const QUrl &address) {
        auto held = std::make_shared<CalendarSubscriptions>(
            access, CalendarSubscriptionEndpoints{google.baseUrl(), graph.graphRoot(), kWebhook, address});
        runAsync(held->watchCalendars(team, kUser));
        return held->subscriptions();
    };

    // The address the program used to build in reaches nobody: Graph refuses it.
    EXPECT_TRUE(watchWith(QUrl("https://backend.quorin.invalid/functions/v1/outlook-calendar-notifications")).isEmpty());
    EXPECT_EQ(graph.refusals().size(), 1);

    // The key is present but empty, which has to count as unset.
    configure(QJsonObject{{"outlookCalendarNotificationUrl", ""}});
    graph.clear();
    EXPECT_TRUE(watchWith(QUrl()).isEmpty());
    EXPECT_TRUE(watchWith(QUrl()).isEmpty());
    EXPECT_TRUE(graph.requests().isEmpty());
    // Each of the two calls had an object of its own, so a single line means that the message is
    // not repeated for every new object.
    EXPECT_EQ(logged.size(), 1) << logged.join("; ").toStdString();

    configure(QJsonObject{{"outlookCalendarNotificationUrl", "https://hooks.example.com/from-config"}});
    // An empty address in the endpoints means that the configuration decides. The changed file
    // takes effect within the same process.
    EXPECT_EQ(watchWith(QUrl()).size(), 1);
    EXPECT_EQ(graphRequests("POST").last().body.value("notificationUrl").toString(), "https://hooks.example.com/from-config");
    // Still the one refusal from the first address: graph.clear() dropped the recorded requests
    // but not this list, so the configured address was accepted.
    EXPECT_EQ(graph.refusals().size(), 1);

    // Without these steps later tests would lose their log output and look for assets in a
    // temporary directory that has been removed.
    qInstallMessageHandler(previousHandler);
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
}
