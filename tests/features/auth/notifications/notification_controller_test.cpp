#include "tests/core/backend/backend_fixture.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/peers/notifications/notification_server.h"

#include "app/core/named_timers.h"
#include "app/features/auth/notifications/notification_controller.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QUrl>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromLatin1(s); }

// Wraps a payload in the broadcast envelope the controller is given, so a test spells out only the
// part that varies.
QJsonObject push(QJsonObject payload)
{
    return {{text("type"), text("broadcast")}, {text("event"), text("notification_sent")}, {text("payload"), payload}};
}

// Gives each test a signed-in client and a controller for device dev-1. The hooks only record:
// payloads go to stored, window requests are counted in windowShown.
class Controller : public test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        ann = signedInClient(text("ann@example.com"), &annId);
        // The pending payload is not held by the fixture, so a value left by an earlier test would
        // make the wait after a click end at once.
        pendingNavigationPayload().setValue(std::nullopt);
        NotificationController::Hooks hooks;
        hooks.storePayload = [this](const NavigationPayload &payload) { stored << payload; };
        hooks.showMainWindow = [this] { ++windowShown; };
        controller = std::make_unique<NotificationController>(ann.get(), annId, true, text("dev-1"), hooks);
    }

    // The controller was given the bare client pointer, so it goes first. This also runs after a
    // skipped SetUp, when both pointers are null and reset() does nothing.
    void TearDown() override
    {
        controller.reset();
        ann.reset();
    }

    QString annId;
    std::unique_ptr<backend::BackendClient> ann;
    std::unique_ptr<NotificationController> controller;
    QList<NavigationPayload> stored;
    int windowShown = 0;
};

// With a stand-in notification service owning its name on the session bus.
class Toasts : public Controller {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        ASSERT_TRUE(server.start()) << "could not own the notification service name";
        server.watchBadges(QDBusConnection::sessionBus().baseService());
        Controller::SetUp();
    }

    testpeer::NotificationServer server;
};

// One push followed from arrival to click: the title becomes the summary, subtitle and body are
// joined by a newline, the picture becomes a local file, and the data object becomes the
// navigation payload.
TEST_F(Toasts, APushShowsWithItsPictureSetsTheBadgeAndAClickStoresItsTarget)
{
    // 608 bytes: the PNG signature and filler that does not make a decodable image. The hint is
    // still expected, so showing a picture must not depend on decoding it here.
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(600, 'p');
    backend::UploadOptions upload;
    upload.contentType = text("image/png");
    test::runAsync(ann->uploadObject(text("notification_profile"), text("a/picture.png"), picture, upload));
    const QString address = ann->publicObjectUrl(text("notification_profile"), text("a/picture.png")).toString();

    controller->handlePushedNotification(push({{text("title"), text("Ann Lee")},
                                               {text("subtitle"), text("Project <b>plan</b>")},
                                               {text("body"), text("See the draft")},
                                               {text("image"), address},
                                               {text("badge"), 3},
                                               {text("data"), QJsonObject{{text("type"), text("gmail_notification")},
                                                                          {text("threadId"), text("th-1")},
                                                                          {text("messageId"), text("m-1")}}}}));
    // Notification and badge are recorded separately, so both are awaited before either is read.
    ASSERT_TRUE(test::spinUntil([&] { return server.shown().size() == 1 && !server.badges().isEmpty(); }, 3s));
    const testpeer::ShownNotification shown = server.shown().first();
    EXPECT_EQ(shown.appName, text("Quorin"));
    EXPECT_EQ(shown.summary, text("Ann Lee"));
    EXPECT_EQ(shown.body, text("Project &lt;b&gt;plan&lt;/b&gt;\nSee the draft")) << "markup in pushed text is escaped";
    EXPECT_TRUE(shown.actions.contains(text("default")));
    // The hint must be a file URL and not the pushed address: the picture is fetched and cached
    // before the notification goes out.
    const QUrl picturePath(shown.hints.value(text("image-path")).toString());
    ASSERT_TRUE(picturePath.isLocalFile()) << qPrintable(picturePath.toString());
    EXPECT_FALSE(picturePath.fileName().contains(text("picture.png"))) << "cache files are named by a hash";
    QFile file(picturePath.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), picture);
    EXPECT_EQ(server.badges().last().count, 3);
    EXPECT_TRUE(server.badges().last().visible);
    EXPECT_EQ(server.badges().last().appUri, text("application://quorin.desktop"));

    server.invokeAction(shown.id, text("default"));
    // The pushed gmail_notification becomes gmail and messageId becomes mailId, while threadId
    // keeps its name.
    const NavigationPayload expected{{text("type"), text("gmail")}, {text("threadId"), text("th-1")}, {text("mailId"), text("m-1")}};
    // Only the pending payload is awaited, so the stored copy and the window request must have
    // happened by the time it is seen.
    ASSERT_TRUE(test::spinUntil([&] { return pendingNavigationPayload().value().has_value(); }, 2s));
    EXPECT_EQ(*pendingNavigationPayload().value(), expected);
    EXPECT_EQ(stored, QList<NavigationPayload>{expected});
    EXPECT_EQ(windowShown, 1);

    // A click on a notification this process did not show is not ours.
    pendingNavigationPayload().setValue(std::nullopt);
    server.invokeAction(shown.id + 100, text("default"));
    // An absence cannot be awaited, so the event loop runs for a fixed time before the check.
    test::spin(200ms);
    EXPECT_FALSE(pendingNavigationPayload().value().has_value());
}

TEST_F(Toasts, APictureThatCannotBeFetchedShowsTheNotificationWithoutIt)
{
    struct Case {
        const char *name;
        QString address;
    };
    backend::UploadOptions upload;
    upload.contentType = text("text/html");
    test::runAsync(ann->uploadObject(text("notification_profile"), text("page.html"), "<html></html>", upload));
    upload.contentType = text("image/png");
    // This object has an image type and is 1024 bytes over the cap, so its type is no reason to
    // refuse it.
    test::runAsync(ann->uploadObject(text("notification_profile"), text("huge.png"),
                                     QByteArray(NotificationPictureCache::kMaxBytes + 1024, 'x'), upload));
    const QList<Case> cases{
        {"missing object", ann->publicObjectUrl(text("notification_profile"), text("none.png")).toString()},
        {"not an image", ann->publicObjectUrl(text("notification_profile"), text("page.html")).toString()},
        {"over the size cap", ann->publicObjectUrl(text("notification_profile"), text("huge.png")).toString()},
        {"plain http elsewhere", text("http://127.0.0.2:1/picture.png")},
        {"a local file", text("file:///etc/passwd")},
    };
    for (const Case &c : cases) {
        // The server keeps what it has shown, so each case waits for one more than before: 1 in
        // the first round, 5 in the last.
        const int before = server.shown().size();
        controller->handlePushedNotification(push({{text("title"), text("T")}, {text("body"), text("B")}, {text("image"), c.address}}));
        ASSERT_TRUE(test::spinUntil([&] { return server.shown().size() == before + 1; }, 3s)) << c.name;
        EXPECT_FALSE(server.shown().last().hints.contains(text("image-path"))) << c.name;
    }
    // A push without a badge field still sends a badge update, so five are expected, and the last
    // is read only when all have arrived.
    ASSERT_TRUE(test::spinUntil([&] { return server.badges().size() >= cases.size(); }, 2s));
    EXPECT_EQ(server.badges().last().count, 0) << "no badge count clears the badge";
    EXPECT_FALSE(server.badges().last().visible);
}

// One bad field drops the whole push. A fractional badge such as 2.5, or one far beyond the
// integer range such as 1e300, also keeps a valid title and body from showing.
TEST_F(Toasts, IllTypedOrEmptyPushesShowNothing)
{
    const QList<QJsonObject> payloads{
        {{text("body"), text("no title")}},
        {{text("title"), 5}, {text("body"), text("B")}},
        {{text("title"), text("T")}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("badge"), text("3")}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("badge"), 2.5}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("badge"), 1e300}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("badge"), -1e300}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("subtitle"), QJsonArray{}}},
        {{text("title"), text("T")}, {text("body"), text("B")}, {text("data"), text("x")}},
        {{text("title"), text("T")},
         {text("body"), text("B")},
         {text("data"), QJsonObject{{text("type"), text("calendar_reminder")}, {text("reminder"), text("not json")}}}},
        {{text("title"), text("")}, {text("body"), text("B")}, {text("badge"), 4}},
    };
    for (const QJsonObject &payload : payloads)
        controller->handlePushedNotification(push(payload));
    controller->handlePushedNotification(QJsonObject{{text("payload"), text("not an object")}});
    test::spin(300ms);
    EXPECT_TRUE(server.shown().isEmpty());
    // The last payload of the list has a valid badge of 4, yet its empty title keeps that from
    // being set as well.
    EXPECT_TRUE(server.badges().isEmpty());
}

// A calendar reminder arrives as JSON text inside the data object, so it has to be parsed a second
// time. Its provider picks the type: google gives gcal, microsoft gives task.
TEST(NavigationPayload, IsBuiltFromThePushedData)
{
    struct Case {
        QJsonObject data;
        NavigationPayload expected;
    };
    // The Slack channel id is upper-cased, c01 to C01, and a thread id missing from the data still
    // yields a threadId key with an empty string. The numeric date 5 becomes the text 5. An
    // unknown or missing type gives an empty payload.
    const QList<Case> cases{
        {{{text("type"), text("slack_notification")}, {text("channel_id"), text("c01")}, {text("event_id"), text("e")}},
         {{text("type"), text("slack")}, {text("channelId"), text("C01")}, {text("messageId"), text("e")}, {text("threadId"), QString()}}},
        {{{text("type"), text("calendar_reminder")},
          {text("reminder"), text(R"({"provider":"google","event_id":"ev","date":"2026-01-02"})")}},
         {{text("type"), text("gcal")}, {text("eventId"), text("ev")}, {text("date"), text("2026-01-02")}}},
        {{{text("type"), text("calendar_reminder")}, {text("reminder"), text(R"({"provider":"microsoft","event_id":"ev","date":5})")}},
         {{text("type"), text("task")}, {text("eventId"), text("ev")}, {text("date"), text("5")}}},
        {{{text("type"), text("something_new")}}, {}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(navigationPayloadFromData(c.data), c.expected);
}

// Follows one row through its life: written in full at set-up, left alone when the same
// preferences come again, changed in one column, then deleted by forgetDevice.
TEST_F(Controller, TheWholeRowIsWrittenAtStartOnlyWhenItChanged)
{
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
    QStringList columns{text("id"), text("device_id"), text("user_id"), text("platform"), text("fcm_token"), text("show_task_notification"),
                        text("show_gmail_notification"), text("linked_gmails"), text("gmail_server_code"), text("gmail_notification_image"),
                        text("show_outlook_mail_notification"), text("linked_outlook_mails"), text("outlook_mail_server_code"),
                        text("outlook_mail_notification_image"), text("show_calendar_notification"), text("linked_google_calendars"),
                        text("gcal_server_code"), text("gcal_notification_image"), text("linked_slack_teams"), text("token_slack_teams"),
                        text("slack_notification_image"), text("show_slack_notification"), text("apns_token"), text("slack_server_code")};
    peer.addTable({text("notifications"), columns, text("id"), text("user_id")});

    LocalPrefEntity prefs;
    OAuthEntity gmail;
    gmail.email = text("b@example.com");
    gmail.type = OAuthType::google;
    gmail.serverCode = text("code-b");
    // The second account drops the server code and gets no filter entry, so the row has to show
    // both a configured account and a default one.
    OAuthEntity gmail2 = gmail;
    gmail2.email = text("a@example.com");
    gmail2.serverCode.reset();
    prefs.mailOAuths = QList<OAuthEntity>{gmail, gmail2};
    prefs.mailNotificationFilterTypes = QMap<QString, MailNotificationFilterType>{{text("b@example.com"), MailNotificationFilterType::none}};
    prefs.calendarOAuths = QList<OAuthEntity>{gmail};
    prefs.excludedCalendarIds = QStringList{text("hiddenb@example.com")};

    test::runAsync(controller->setUpToasts(prefs, {{text("primary"), text("b@example.com")}, {text("hidden"), text("b@example.com")}}));
    const QString rowId = notificationRowId(annId, text("dev-1"));
    // Hides the fixture's list of the same name within this test.
    std::optional<QJsonObject> stored;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const QJsonValue &v : peer.tableRows(text("notifications")))
            if (v.toObject().value(text("id")).toString() == rowId)
                stored = v.toObject();
        return stored.has_value();
    }, 2s));
    // The addresses are sorted: b was given before a.
    EXPECT_EQ(stored->value(text("linked_gmails")).toArray(), (QJsonArray{text("a@example.com"), text("b@example.com")}));
    // The filter none gives b an empty label list; a has no filter and falls back to INBOX.
    EXPECT_EQ(stored->value(text("show_gmail_notification")).toObject(),
              (QJsonObject{{text("a@example.com"), QJsonArray{text("INBOX")}}, {text("b@example.com"), QJsonArray{}}}));
    EXPECT_EQ(stored->value(text("gmail_server_code")).toObject(), (QJsonObject{{text("b@example.com"), text("code-b")}}));
    // Exclusion takes hidden out of the linked calendars only; it keeps its entry in
    // show_calendar_notification.
    EXPECT_EQ(stored->value(text("linked_google_calendars")).toArray(), QJsonArray{text("primary")});
    EXPECT_EQ(stored->value(text("show_calendar_notification")).toObject(),
              (QJsonObject{{text("primary"), true}, {text("hidden"), true}}));
    EXPECT_EQ(stored->value(text("fcm_token")).toString(), text("dev-1"));
    EXPECT_EQ(stored->value(text("show_task_notification")), QJsonValue(true));

    // The same settings again build the same row: nothing is written.
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
    // Drops the requests of the first write, so those seen below come from the second
    // registration.
    peer.clearRequests();
    controller->registerDevice(text("dev-1"), prefs, {{text("primary"), text("b@example.com")}, {text("hidden"), text("b@example.com")}});
    test::spin(200ms);
    for (const auto &request : peer.requests())
        EXPECT_FALSE(request.path.endsWith(u"/rest/v1/notifications")) << request.method.constData();

    // A partial update changes only its columns.
    test::runAsync(controller->syncTaskNotificationSetting(false));
    test::spin(100ms);
    for (const QJsonValue &v : peer.tableRows(text("notifications")))
        if (v.toObject().value(text("id")).toString() == rowId)
            stored = v.toObject();
    EXPECT_EQ(stored->value(text("show_task_notification")), QJsonValue(false));
    // Both linked addresses remain, so the update did not replace the row with one holding only
    // the task column.
    EXPECT_EQ(stored->value(text("linked_gmails")).toArray().size(), 2);

    test::runAsync(controller->forgetDevice());
    for (const QJsonValue &v : peer.tableRows(text("notifications")))
        EXPECT_NE(v.toObject().value(text("id")).toString(), rowId);
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
}

// Checks how Slack levels are keyed and defaulted. An entry is named by kind, team id and user id,
// as in dm-T1-U1. Without a matching filter a channel gets mentions and a direct message gets all.
TEST_F(Controller, ThePartialUpdatesFollowTheLevelAndLabelRules)
{
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
    peer.addTable({text("notifications"),
                   {text("id"), text("device_id"), text("user_id"), text("platform"), text("fcm_token"), text("show_task_notification"),
                    text("linked_slack_teams"), text("token_slack_teams"), text("slack_notification_image"), text("show_slack_notification"),
                    text("linked_gmails"), text("gmail_server_code"), text("gmail_notification_image"), text("show_gmail_notification"),
                    text("linked_outlook_mails"), text("outlook_mail_server_code"), text("outlook_mail_notification_image"),
                    text("show_outlook_mail_notification"), text("show_calendar_notification"), text("linked_google_calendars"),
                    text("gcal_server_code"), text("gcal_notification_image")},
                   text("id"),
                   text("user_id")});
    LocalPrefEntity prefs;
    // The cookie flag adds a cookie to the access token object, which is what sets T2 apart in
    // token_slack_teams below.
    const auto slackAccount = [](const char *teamId, const char *email, bool cookie) {
        OAuthEntity account;
        account.email = text(email);
        account.type = OAuthType::slack;
        MessageTeamEntity team;
        team.slackTeam.id = text(teamId);
        account.team = team;
        account.accessToken = cookie ? QJsonObject{{text("access_token"), text("x")}, {text("cookie"), text("c")}}
                                     : QJsonObject{{text("access_token"), text("x")}};
        account.notificationUrl = QString(text("https://pictures.example/") + text(teamId));
        return account;
    };
    // T2 comes before T1, so a sorted team list can be told from the given order.
    prefs.messengerOAuths = QList<OAuthEntity>{slackAccount("T2", "s@example.com", true), slackAccount("T1", "s@example.com", false),
                                               slackAccount("T3", "s@example.com", false)};
    prefs.messageDmNotificationFilterTypes = QMap<QString, MessagNotificationFilterType>{
        {text("T1s@example.com"), MessagNotificationFilterType::none}, {text("T2"), MessagNotificationFilterType::none}};
    prefs.messageChannelNotificationFilterTypes =
        QMap<QString, MessagNotificationFilterType>{{text("T2s@example.com"), MessagNotificationFilterType::all}};
    OAuthEntity gmail;
    gmail.email = text("g@example.com");
    gmail.type = OAuthType::google;
    prefs.mailOAuths = QList<OAuthEntity>{gmail};
    prefs.mailNotificationFilterTypes =
        QMap<QString, MailNotificationFilterType>{{text("g@example.com"), MailNotificationFilterType::withSpecificLables}};

    test::runAsync(controller->setUpToasts(prefs, {}));
    const QString rowId = notificationRowId(annId, text("dev-1"));
    // Reads the peer's table afresh at each call; an empty object stands for no row.
    const auto row = [&]() -> QJsonObject {
        for (const QJsonValue &v : peer.tableRows(text("notifications")))
            if (v.toObject().value(text("id")).toString() == rowId)
                return v.toObject();
        return {};
    };
    ASSERT_TRUE(test::spinUntil([&] { return !row().isEmpty(); }, 2s));
    // A filter on specific labels writes null for the address, unlike the empty list that none
    // gives.
    EXPECT_EQ(row().value(text("show_gmail_notification")).toObject(), (QJsonObject{{text("g@example.com"), QJsonValue::Null}}));

    // T3's conversations are not loaded yet: no level entries for it.
    test::runAsync(controller->syncSlackNotificationSettings(
        prefs, {{text("T1"), {{text("T1"), text("U1")}}}, {text("T2"), {{text("T2"), text("U2")}}}}));
    const QJsonObject stored = row();
    EXPECT_EQ(stored.value(text("linked_slack_teams")).toArray(), (QJsonArray{text("T1"), text("T2"), text("T3")}));
    EXPECT_EQ(stored.value(text("token_slack_teams")).toArray(), QJsonArray{text("T2")});
    EXPECT_EQ(stored.value(text("show_slack_notification")).toObject(),
              (QJsonObject{{text("channel-T1-U1"), text("mentions")},
                           {text("channel-T2-U2"), text("all")},
                           {text("dm-T1-U1"), text("none")},
                           {text("dm-T2-U2"), text("all")}}));
    // Pictures come from the accounts, so T3 has one even while its conversations are not loaded.
    EXPECT_EQ(stored.value(text("slack_notification_image")).toObject().value(text("T3")).toString(), text("https://pictures.example/T3"));
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
}

// A device registered for the first time: its row waits a moment before it is written,
// and the Slack levels the conversation list sends meanwhile land on it, not before it.
TEST_F(Controller, SlackLevelsSentBeforeTheFirstRowIsWrittenLandOnIt)
{
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
    peer.addTable(testpeer::notificationsTable());
    LocalPrefEntity prefs;
    OAuthEntity slack;
    slack.email = text("s@example.com");
    slack.type = OAuthType::slack;
    MessageTeamEntity team;
    team.slackTeam.id = text("T1");
    slack.team = team;
    slack.accessToken = QJsonObject{{text("access_token"), text("x")}};
    prefs.messengerOAuths = QList<OAuthEntity>{slack};
    const QString rowId = notificationRowId(annId, text("dev-1"));
    const auto row = [&]() -> QJsonObject {
        for (const QJsonValue &v : peer.tableRows(text("notifications")))
            if (v.toObject().value(text("id")).toString() == rowId)
                return v.toObject();
        return {};
    };

    ASSERT_TRUE(controller->registerDevice(text("dev-1"), prefs, {}));
    ASSERT_TRUE(row().isEmpty()) << "the first write waits for its window";
    // The row is read as soon as this returns, so the call has to outlast the held first write;
    // the 5 s limit leaves room for that.
    test::runAsync(controller->syncSlackNotificationSettings(prefs, {{text("T1"), {{text("T1"), text("U1")}}}}), 5s);
    EXPECT_EQ(row().value(text("show_slack_notification")).toObject(),
              (QJsonObject{{text("channel-T1-U1"), text("mentions")}, {text("dm-T1-U1"), text("all")}}));
    // The owner is set too, so the whole row was written and not just the Slack columns.
    EXPECT_EQ(row().value(text("user_id")).toString(), annId);
    named::cancel(text(NotificationRowStore::kSaveThrottleTag));
}

} // namespace
