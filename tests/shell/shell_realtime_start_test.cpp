#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/named_timers.h"
#include "app/core/secrets/sealed_text.h"
#include "app/core/start_task.h"
#include "app/db/app_database.h"
#include "app/features/auth/data/local_pref_datasource.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/notifications/notification_entity.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/core/google/batch_requests.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/chat/logic/chat_send_flows.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/tab_chat_selection.h"
#include "app/features/inbox/application/inbox_items.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/ui/inbox_panel.h"
#include "app/features/inbox/ui/linked_tasks_card.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/task/data/task_entity.h"
#include "app/ui/quorin_button.h"
#include "app/ui/text_label.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/shell_realtime.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/peers/slack/slack_conversation_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/inbox_panel_probe.h"
#include "app/ui/ui_clock.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_pref_record.h"
#include "tests/shell/task_list_probe.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

constexpr char kPassword[] = "plum-orchard-17";

} // namespace

// The program as started in a temporary home, signed in against the local backend, with
// another device of the same user that writes rows.
class SignedInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        peer.addTable({text("users"), {text("id"), text("email"), text("name"), text("badge")}, text("id"), text("id")});
        peer.addTable(testpeer::notificationsTable());
        peer.addTable({text("inbox_config"),
                       {text("id"), text("user_id"), text("date_time"), text("is_read"), text("is_deleted"), text("is_task"),
                        text("updated_at")},
                       text("id"),
                       text("user_id")});
        peer.addTable({text("message_unread"),
                       {text("id"), text("channel_id"), text("team_id"), text("user_id"), text("last_message_user_read_at")},
                       text("id"),
                       text("user_id")});
        tasks = std::make_unique<testpeer::TaskBackend>(peer);
        userId = peer.createUser(email, text(kPassword));

        ASSERT_TRUE(test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(), peer.url(), peer.anonKey(),
                                        {{text("encryptAESKey"), text("realtime-start-passphrase")}}));
        AssetBundle::instance().setRoot(assetRoot.path());
        AssetBundle::instance().clearCache();
        desktop::setExecutablePath(QStringLiteral("/bin/true"));

        // Another device of the same user, and the session an earlier run left here.
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 3'000;
        other = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(other->auth().signInWithPassword(email, text(kPassword)));
        ASSERT_TRUE(other->auth().currentSession());
        test::runAsync(other->from(text("users")).upsert(
            QJsonArray{QJsonObject{{text("id"), userId}, {text("email"), email}, {text("name"), text("Nora Lindqvist")}}}));
        backend::AuthSession stored = *other->auth().currentSession();
        here = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(here->auth().signInWithPassword(email, text(kPassword)));
        stored = *here->auth().currentSession();
        backend::FileSessionStore().save(backend::defaultStorageKey(peer.url()), backend::sessionToJson(stored));

        // Google Calendar is the local peer; no account of it is connected until a test
        // connects one.
        google.setAccessToken(text("ya29.calendar"));
        CalendarEndpoints calendarRoots;
        calendarRoots.googleApi = google.baseUrl();
        setCalendarEndpoints(calendarRoots);
        setGoogleBatchBaseUrl(google.baseUrl());

        beforeStart();
        // A process starts signed out; an earlier start in this process left the flag set.
        signedInNotifier().setValue(false);
        std::vector<startup::AppModule> modules;
        gate = test::startProgram(window, plugins, owner, modules);

        // The first container comes up with the stored session before the signed-in flag
        // turns, and the turn replaces it: the container kept here is the one running once
        // the flag is set (a later change would show as a switching gate).
        ASSERT_TRUE(test::spinUntil([&] {
            startup::AppContainer *container =
                gate->phase() == root::SplashGate::Phase::running && signedInNotifier().value()
                    ? gate->currentContainer()
                    : nullptr;
            if (!container || container->isDisposed() || !isRealUser(container->providers().read(authControllerProvider)))
                return false;
            if (!container->providers().read(localPrefControllerProvider).valueOrNull())
                return false;
            providers = &container->providers();
            return true;
        }, 20s)) << qPrintable(gate->splash()->failureText());

        const auto deviceId = providers->read(backend::deviceIdProvider);
        ASSERT_TRUE(deviceId.valueOrNull());
        rowId = notificationRowId(userId, *deviceId.valueOrNull());
        // The notification controller registered this device after the first frame.
        ASSERT_TRUE(test::spinUntil([this] { return rowStored(); }, 10s));
    }

    // What an earlier run left for the start beyond the session (none here).
    virtual void beforeStart() {}

    void TearDown() override
    {
        // A container the test made the program switch to (a sign-out makes one) finishes
        // its start before it goes: its first-frame work reads it.
        test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        test::spin(50ms);
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        // The next test of this process starts signed out.
        signedInNotifier().setValue(false);
        named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
        if (other)
            other->dispose();
        if (here)
            here->dispose();
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
        setCalendarEndpoints({});
        setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    }

    bool rowStored() const
    {
        for (const QJsonValue &row : peer.tableRows(text("notifications"))) {
            if (row.toObject().value(text("id")).toString() == rowId)
                return true;
        }
        return false;
    }

    test::TempHome home;
    testpeer::BackendPeer peer;
    test::GoogleCalendarPeer google;
    std::unique_ptr<testpeer::TaskBackend> tasks;
    const QString email = text("nora.lindqvist@example.com");
    QString userId;
    QString rowId;
    QTemporaryDir assetRoot;
    QString previousRoot = AssetBundle::instance().root();
    backend::BackendClientOptions options;
    std::unique_ptr<backend::BackendClient> other;
    std::unique_ptr<backend::BackendClient> here;
    ui::RootHost window;
    root::SplashGate *gate = nullptr;
    engine::PluginRegistrar plugins;
    QObject owner;
    state::ProviderContainer *providers = nullptr;
};

// Rows that another device writes reach both task lists through the user channel, and a
// sign-out deletes this device's notification row before the session ends.
TEST_F(SignedInProgram, AnotherDevicesTaskRowsReachTheTaskListsAndSignOutForgetsThisDevice)
{
    shell::ShellRealtime realtime(*providers);
    const int joinsBefore = peer.realtimeJoins();
    realtime.startRealtimeSubscriptions(true);
    ASSERT_TRUE(test::spinUntil([&] { return peer.realtimeJoins() >= joinsBefore + 2; }, 10s));
    test::spin(300ms);

    const QString taskId = text("7c0e1f52-4b8e-4d0a-9a53-2f1d8c6e3b10");
    const auto seenWithTitle = [&](const QString &title) {
        const test::TaskListsSeen seen = test::taskListsSee(*providers, taskId);
        return seen.taskTabTitle == title && seen.calendarTitle == title;
    };
    test::runAsync(other->from(text("tasks")).upsert(QJsonArray{test::plannedTaskRow(taskId, userId, text("Book the dentist"))}));
    EXPECT_TRUE(test::spinUntil([&] { return seenWithTitle(text("Book the dentist")); }, 10s));

    test::runAsync(other->from(text("tasks")).upsert(
        QJsonArray{test::plannedTaskRow(taskId, userId, text("Book the dentist for Thursday"))}));
    EXPECT_TRUE(test::spinUntil([&] { return seenWithTitle(text("Book the dentist for Thursday")); }, 10s));
    EXPECT_EQ(test::taskListsSee(*providers, taskId).taskTabCopies, 1);

    test::runAsync(other->from(text("tasks")).eq(text("id"), taskId).remove());
    EXPECT_TRUE(test::spinUntil([&] {
        const test::TaskListsSeen seen = test::taskListsSee(*providers, taskId);
        return !seen.taskTabTitle && !seen.calendarTitle;
    }, 10s));

    const auto auth = providers->notifier(authControllerProvider);
    const UnitResult signedOut = test::runAsync(auth->signOut(), 15s);
    EXPECT_FALSE(signedOut.isFailure());
    EXPECT_FALSE(rowStored());

}

// The preferences steer the window: a stored notification payload selects the route's
// tab, and account changes settle once, 2 s after the last.
TEST_F(SignedInProgram, PreferenceChangesRouteToTheirTabAndSettleOnce)
{
    // The route and the settles run on the window's clock, stepped here by hand, and on
    // real time again for whatever runs next.
    ui::UiClock &clock = ui::UiClock::instance();
    clock.useManualTime();
    const std::shared_ptr<void> realTimeAgain(nullptr, [](void *) { ui::UiClock::instance().useRealTime(); });
    shell::ShellRealtime realtime(*providers);
    realtime.registerListeners();
    const auto prefs = providers->notifier(localPrefControllerProvider);

    shellNotifiers().currentTab.setValue(TabType::task);
    // A payload of its own: the preference record lives in the process's database, where an
    // earlier run of this test may have left the same one (and then nothing changes).
    const NotificationRoute route{{text("type"), text("gmail")},
                                  {text("threadId"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    shellNotifiers().pendingNotificationRoute.setValue(route);
    test::runAsync(prefs->update({.notificationPayload = route}));
    EXPECT_TRUE(test::spinUntil([&] {
        clock.advance(16);
        return shellNotifiers().currentTab.value() == TabType::mail;
    }, 5s));

    const auto outlook = [](const QString &access, const QString &refresh) {
        OAuthEntity account;
        account.email = text("nora@contoso.com");
        account.type = OAuthType::microsoft;
        account.accessToken = {{text("type"), text("Bearer")}, {text("data"), access}, {text("expiry"), text("2030-01-01T00:00:00Z")}};
        account.refreshToken = refresh;
        return account;
    };
    OAuthEntity gmail;
    gmail.email = text("nora.lindqvist@gmail.com");
    gmail.type = OAuthType::google;
    gmail.refreshToken = text("g-refresh");
    QSignalSpy settled(&realtime, &shell::ShellRealtime::mailAccountsSettled);
    QSignalSpy chatSettled(&realtime, &shell::ShellRealtime::chatAccountsSettled);
    test::runAsync(prefs->update({.mailOAuths = QList<OAuthEntity>{outlook(text("old-access"), text("old-refresh"))}}));
    clock.advance(800);
    test::runAsync(prefs->update({.mailOAuths = QList<OAuthEntity>{outlook(text("old-access"), text("old-refresh")), gmail}}));
    clock.advance(1900);
    EXPECT_EQ(settled.count(), 0);
    clock.advance(200);
    EXPECT_EQ(settled.count(), 1);
    clock.advance(2200);
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(chatSettled.count(), 0);
}

// Outlook tokens that the backend put on this device's row reach the mail accounts in
// the sealed record only.
TEST_F(SignedInProgram, TheDevicesRenewedOutlookTokensReachTheSealedRecordOnly)
{
    shell::ShellRealtime realtime(*providers);
    realtime.registerListeners();
    const auto prefs = providers->notifier(localPrefControllerProvider);
    OAuthEntity outlookAccount;
    outlookAccount.email = text("nora@contoso.com");
    outlookAccount.type = OAuthType::microsoft;
    outlookAccount.accessToken = {{text("type"), text("Bearer")}, {text("data"), text("old-access")},
                                  {text("expiry"), text("2030-01-01T00:00:00Z")}};
    outlookAccount.refreshToken = text("old-refresh");
    test::runAsync(prefs->update({.mailOAuths = QList<OAuthEntity>{outlookAccount}}));

    // The backend renews the Outlook tokens on this device's row; the next read of the row
    // (as each build of the controller makes it) carries them.
    const QString newAccess = text("eyJ0eXAiOiJKV1Qi.renewed-outlook-access");
    const QString newRefresh = text("M.C553_BAY.renewed-outlook-refresh");
    const QJsonObject code{{text("accessToken"), QJsonObject{{text("type"), text("Bearer")}, {text("data"), newAccess},
                                                             {text("expiry"), text("2030-02-01T00:00:00Z")}}},
                           {text("refreshToken"), newRefresh}};
    QJsonObject renewedRow;
    for (const QJsonValue &row : peer.tableRows(text("notifications"))) {
        if (row.toObject().value(text("id")).toString() == rowId)
            renewedRow = row.toObject();
    }
    renewedRow.insert(text("outlook_mail_server_code"), QJsonObject{{text("nora@contoso.com"), code}});
    test::runAsync(other->from(text("notifications")).upsert(QJsonArray{renewedRow}));
    const auto controller = providers->read(notificationControllerProvider);
    ASSERT_TRUE(controller);
    test::runAsync(controller->loadDeviceRow());
    EXPECT_TRUE(test::spinUntil([&] {
        const state::AsyncValue<LocalPrefEntity> current = providers->read(localPrefControllerProvider);
        const LocalPrefEntity *record = current.valueOrNull();
        if (!record || !record->mailOAuths)
            return false;
        for (const OAuthEntity &account : *record->mailOAuths) {
            if (account.type == OAuthType::microsoft && account.refreshToken == newRefresh
                && account.accessToken.value(text("data")).toString() == newAccess)
                return true;
        }
        return false;
    }, 5s));

    test::runAsync(db::appDatabase().flushCacheEntries());
    const QList<db::CacheEntry> stored = test::runAsync(db::appDatabase().readCacheEntries({kLocalPrefKey}));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(secrets::isSealedText(stored.first().value));
    EXPECT_FALSE(stored.first().value.contains(newRefresh));
    EXPECT_FALSE(stored.first().value.contains(newAccess));
}

// A calendar service's change notice on the user channel, sent by the backend, reloads
// the home pane's and the calendar tab's events of the running program with the calendars
// of its calendar list, so both show the event as the service now holds it; the inbox
// tab's list is not touched.
TEST_F(SignedInProgram, ACalendarChangeNoticeShowsTheChangedEventInTheHomeAndCalendarLists)
{
    // A Google account connected on this device, with one calendar and one event today.
    const QDateTime nine = QDateTime(QDate::currentDate(), QTime(9, 0));
    const auto standUp = [&](const QString &title) {
        // Google gives every version of an event an entity tag of its own.
        return QJsonObject{{"id", "e1"},
                           {"etag", QString(QLatin1Char('"') + title + QLatin1Char('"'))},
                           {"summary", title},
                           {"start", QJsonObject{{"dateTime", nine.toUTC().toString(Qt::ISODate)}}},
                           {"end", QJsonObject{{"dateTime", nine.addSecs(1800).toUTC().toString(Qt::ISODate)}}}};
    };
    google.setCalendarList(QJsonArray{QJsonObject{{"id", "primary"}, {"summary", "Nora"},
                                                  {"backgroundColor", "#4285f4"}, {"foregroundColor", "#ffffff"}}});
    google.setEvents(text("primary"), QJsonArray{standUp(text("Stand-up"))});
    OAuthEntity account;
    account.email = email;
    account.type = OAuthType::google;
    account.refreshToken = text("refresh-1");
    account.accessToken = integrations::TokenRecord{text("Bearer"), text("ya29.calendar"),
                                                    QDateTime::currentDateTimeUtc().addSecs(3600)}
                              .toJson();
    const auto prefs = providers->notifier(localPrefControllerProvider);
    test::runAsync(prefs->update({.calendarOAuths = QList<OAuthEntity>{account}}));
    const auto calendars = providers->notifier(calendarListControllerProvider);
    const Result<std::optional<QStringList>> loaded = test::runAsync(calendars->loadCalendars(), 20s);
    ASSERT_FALSE(loaded.isFailure());
    ASSERT_EQ(flattenedCalendars(calendars->calendars()).size(), 1);

    shell::ShellRealtime realtime(*providers);
    const int joinsBefore = peer.realtimeJoins();
    realtime.startRealtimeSubscriptions(true);
    ASSERT_TRUE(test::spinUntil([&] { return peer.realtimeJoins() >= joinsBefore + 2; }, 10s));
    test::spin(300ms);

    const auto home = providers->notifierIfExists(calendarEventListControllerProvider(TabType::home));
    const auto calendar = providers->notifierIfExists(calendarEventListControllerProvider(TabType::calendar));
    ASSERT_TRUE(home && calendar) << "the program keeps both lists from its start";
    const auto inbox = providers->notifier(calendarEventListControllerProvider(TabType::inbox));
    const auto titles = [](const std::shared_ptr<CalendarEventListController> &list) {
        QStringList shown;
        for (const EventEntity &event : list->events())
            shown << eventTitle(event).value_or(QString());
        return shown;
    };
    ASSERT_TRUE(home->events().isEmpty());
    ASSERT_TRUE(calendar->events().isEmpty());

    int round = 0;
    for (const auto &[event, key] : {std::pair{"gcal_changed", "calendarId"}, std::pair{"outlook_cal_changed", "eventId"}}) {
        SCOPED_TRACE(event);
        const QString title = text("Stand-up ") + QString::number(++round);
        google.setEvents(text("primary"), QJsonArray{standUp(title)});
        peer.broadcast(text("realtime:") + userId, text(event), {{text(key), text("primary")}});
        EXPECT_TRUE(test::spinUntil([&] {
            return titles(home) == QStringList{title} && titles(calendar) == QStringList{title};
        }, 10s)) << titles(home).join(u',').toStdString() << " / " << titles(calendar).join(u',').toStdString();
        EXPECT_TRUE(inbox->events().isEmpty());
        EXPECT_TRUE(inbox->loadToken().isEmpty());
    }
}

// The refresh after a resubscription, in the running program: with the task tab
// current, the calendars' tasks reload with their loading shown, then the calendar list
// loads and the home pane's events reload; the calendar tab's events are only reloaded
// while that tab is current.
TEST_F(SignedInProgram, AResubscriptionRefreshesTheCurrentTabThenTheOthers)
{
    shellNotifiers().currentTab.setValue(TabType::task);
    const auto home = providers->notifierIfExists(calendarEventListControllerProvider(TabType::home));
    const auto calendar = providers->notifierIfExists(calendarEventListControllerProvider(TabType::calendar));
    ASSERT_TRUE(home && calendar);
    // The home pane and the calendar screen load their events when they start; the
    // refresh is measured from the loads they leave.
    test::spin(1500ms);
    const QString homeBefore = home->loadToken();
    const QString calendarBefore = calendar->loadToken();
    QList<std::optional<bool>> taskLoading;
    const auto watching = shellNotifiers().loads.calendarTasks.loading.listen(
        [&] { taskLoading << shellNotifiers().loads.calendarTasks.loading.value(); });

    startTask(shell::refreshTabsAfterSubscribe(*providers), "refreshing as after a resubscription");
    ASSERT_TRUE(test::spinUntil([&] { return !home->loadToken().isEmpty() && home->loadToken() != homeBefore; }, 10s));
    EXPECT_EQ(home->loadedMonths().size(), 5);
    EXPECT_TRUE(taskLoading.contains(std::optional<bool>(true)));
    test::spin(500ms);
    EXPECT_EQ(calendar->loadToken(), calendarBefore);
    shellNotifiers().currentTab.setValue(TabType::home);
}

// Slack events reach the running program through the user channel of the backend's
// realtime websocket and land once, in order, in the three tabs that show the
// conversation, while Slack answers the user's own post late.
// A Slack workspace of the signed-in user on a local peer: the conversation "C03PLAN" with
// the user Nora and the member Ari, and one message; the Slack settings are put back after.
struct HarborWorkspace {
    QString team = QStringLiteral("T01HARBOR");
    QString me = QStringLiteral("U02NORA");
    test::SlackConversationPeer slack{QStringLiteral("xoxp-harbor-nora"), QStringLiteral("U02NORA")};
    SlackApiSettings saved = slackApiSettings();
    MessageChannelEntity planning;

    HarborWorkspace(state::ProviderContainer &providers, const QString &email)
    {
        SlackApiSettings settings;
        settings.apiBase = slack.apiUrl();
        setSlackApiSettings(settings);
        slack.addChannel(QStringLiteral("C03PLAN"));
        slack.addMember(QJsonObject{{"id", me}, {"name", "nora"}, {"profile", QJsonObject{{"display_name", "Nora"}}}});
        slack.addMember(QJsonObject{{"id", "U03ARI"}, {"name", "ari"}, {"profile", QJsonObject{{"display_name", "Ari"}}}});
        slack.addMessage(QStringLiteral("C03PLAN"), QJsonObject{{"type", "message"}, {"ts", "1726023600.123456"},
                                                                {"user", "U03ARI"}, {"text", "Kick-off"}});
        OAuthEntity account;
        account.email = email;
        account.type = OAuthType::slack;
        account.accessToken = QJsonObject{{"access_token", "xoxp-harbor-nora"}};
        MessageTeamEntity workspace;
        workspace.slackTeam.id = team;
        account.team = workspace;
        test::runAsync(providers.notifier(localPrefControllerProvider)->update({.messengerOAuths = QList<OAuthEntity>{account}}));
        planning.slackChannel = SlackMessageChannelEntity{};
        planning.slackChannel->id = QStringLiteral("C03PLAN");
        planning.teamId = team;
        planning.meId = me;
    }
    ~HarborWorkspace() { setSlackApiSettings(saved); }
};

TEST_F(SignedInProgram, SlackEventsFromTheRealtimeChannelReachEveryTabOnceAndInOrder)
{
    HarborWorkspace harbor(*providers, email);
    const QString team = harbor.team;
    test::SlackConversationPeer &slack = harbor.slack;
    const MessageChannelEntity planning = harbor.planning;
    std::vector<state::ProviderSubscription> open;
    std::vector<std::shared_ptr<MessageListController>> lists;
    for (const TabType tab : {TabType::messages, TabType::home, TabType::inbox}) {
        providers->notifier(tabChatSelectionProvider)->select(tab, TabChatSelection{planning});
        open.push_back(providers->listen(messageListControllerProvider(tab), [](const auto *, const auto &) {}));
        lists.push_back(providers->notifier(messageListControllerProvider(tab)));
    }
    const auto shownTs = [](const std::shared_ptr<MessageListController> &list) {
        QStringList ts;
        for (const MessageEntity &message : list->messages())
            ts << message.slackMessage.ts.value_or(QString()) + u'=' + message.slackMessage.text.value_or(QString());
        return ts;
    };
    const auto everyTabShows = [&](const QStringList &expected) {
        return std::all_of(lists.cbegin(), lists.cend(), [&](const auto &list) { return shownTs(list) == expected; });
    };
    ASSERT_TRUE(test::spinUntil([&] { return everyTabShows({text("1726023600.123456=Kick-off")}); }, 10s))
        << shownTs(lists.front()).join(u',').toStdString();

    shell::ShellRealtime realtime(*providers);
    const int joinsBefore = peer.realtimeJoins();
    realtime.startRealtimeSubscriptions(true);
    ASSERT_TRUE(test::spinUntil([&] { return peer.realtimeJoins() >= joinsBefore + 2; }, 10s));
    test::spin(300ms);
    const auto broadcast = [&](const QList<QJsonObject> &events) {
        for (const QJsonObject &event : events)
            peer.broadcast(text("realtime:") + userId, text("slack_changed"),
                           {{text("teamId"), team}, {text("body"), QJsonObject{{"event", event}}}});
    };

    // 1. The user posts from the messages tab; Slack's event comes before its answer.
    slack.setDelays(text("chat.postMessage"), {600});
    slack.setNextTs(text("1726023700.000100"));
    std::optional<std::optional<MessageEntity>> sent;
    QObject context;
    startTask(&context, sendChatMessage(*providers, TabType::messages, {planning, text("<p>Agenda is up</p>")}), "sending",
              std::function<void(std::optional<MessageEntity>)>([&](std::optional<MessageEntity> m) { sent = m; }));
    ASSERT_TRUE(test::spinUntil([&] { return slack.requestsTo(text("chat.postMessage")) == 1; }, 10s));
    broadcast(slack.takeEvents());
    const QStringList afterPost{text("1726023700.000100=Agenda is up"), text("1726023600.123456=Kick-off")};
    ASSERT_TRUE(test::spinUntil([&] { return everyTabShows(afterPost); }, 10s)) << shownTs(lists[1]).join(u',').toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return sent.has_value(); }, 10s));
    EXPECT_TRUE(*sent);
    test::spin(100ms);
    EXPECT_TRUE(everyTabShows(afterPost)) << shownTs(lists.front()).join(u',').toStdString();

    // 2. Another member's message, its edit and its deletion arrive back to back.
    QJsonObject aris{{"type", "message"}, {"channel", "C03PLAN"}, {"user", "U03ARI"}, {"text", "Running late"},
                     {"ts", "1726023800.000200"}};
    QJsonObject edited = aris;
    edited.insert(text("text"), text("Running very late"));
    edited.remove(text("channel"));
    broadcast({aris, QJsonObject{{"type", "message"}, {"subtype", "message_changed"}, {"channel", "C03PLAN"},
                                 {"ts", "1726023801.000100"}, {"message", edited}, {"previous_message", aris}}});
    const QStringList afterEdit{text("1726023800.000200=Running very late"), afterPost[0], afterPost[1]};
    ASSERT_TRUE(test::spinUntil([&] { return everyTabShows(afterEdit); }, 10s)) << shownTs(lists[2]).join(u',').toStdString();
    broadcast({QJsonObject{{"type", "message"}, {"subtype", "message_deleted"}, {"channel", "C03PLAN"},
                           {"ts", "1726023802.000100"}, {"deleted_ts", "1726023800.000200"}, {"previous_message", edited}},
               QJsonObject{{"type", "reaction_added"}, {"user", "U03ARI"}, {"reaction", "tada"},
                           {"item", QJsonObject{{"type", "message"}, {"channel", "C03PLAN"}, {"ts", "1726023600.123456"}}}}});
    ASSERT_TRUE(test::spinUntil([&] {
        return everyTabShows(afterPost) && std::all_of(lists.cbegin(), lists.cend(), [](const auto &list) {
                   return list->messages().back().slackMessage.reactions.value_or(QList<SlackMessageReactionEntity>()).size() == 1;
               });
    }, 10s)) << shownTs(lists.front()).join(u',').toStdString();
}

// A Slack message that mentions the user, broadcast on the user's realtime channel, joins
// today's inbox list of the running program; one that names nobody does not, and the
// mention's deletion takes it out again.
TEST_F(SignedInProgram, ARealtimeSlackMentionJoinsTodaysInboxAndLeavesItWhenDeleted)
{
    HarborWorkspace harbor(*providers, email);
    // The conversation open in the messages tab: its member list names the author.
    providers->notifier(tabChatSelectionProvider)->select(TabType::messages, TabChatSelection{harbor.planning});
    state::ProviderSubscription openList =
        providers->listen(messageListControllerProvider(TabType::messages), [](const auto *, const auto &) {});
    state::ProviderSubscription openInbox = providers->listen(inbox::inboxListControllerProvider, [](const auto *, const auto &) {});
    const std::shared_ptr<inbox::InboxListController> inbox = providers->notifier(inbox::inboxListControllerProvider);
    ASSERT_TRUE(test::spinUntil([&] { return inbox->isRealUser() && providers->read(inbox::inboxListControllerProvider).has_value(); }, 10s))
        << "the signed-in inbox has published its day";

    shell::ShellRealtime realtime(*providers);
    const int joinsBefore = peer.realtimeJoins();
    realtime.startRealtimeSubscriptions(true);
    ASSERT_TRUE(test::spinUntil([&] { return peer.realtimeJoins() >= joinsBefore + 2; }, 10s));
    test::spin(300ms);
    const auto broadcast = [&](const QJsonObject &event) {
        peer.broadcast(text("realtime:") + userId, text("slack_changed"),
                       {{text("teamId"), harbor.team}, {text("body"), QJsonObject{{"event", event}}}});
    };
    const auto listed = [&](const QString &id) -> std::optional<inbox::InboxEntity> {
        for (const inbox::InboxEntity &item : inbox->visibleItems()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    };

    // 1. Ari mentions Nora now: the message is today's, so the inbox lists it.
    const QString ts = QString::number(QDateTime::currentSecsSinceEpoch()) + text(".000300");
    const QString id = inbox::chatItemId(harbor.team, text("C03PLAN"), ts);
    QJsonObject mention{{"type", "message"}, {"channel", "C03PLAN"}, {"user", "U03ARI"}, {"team", harbor.team},
                        {"text", "<@U02NORA> can you review the plan?"}, {"ts", ts}};
    broadcast(mention);
    ASSERT_TRUE(test::spinUntil([&] { return listed(id).has_value(); }, 10s)) << "the mention joins the inbox";
    EXPECT_TRUE(listed(id)->linkedMessage);

    // 2. A message that names nobody stays out of the inbox (the channel filter is mentions).
    const QString plainTs = QString::number(QDateTime::currentSecsSinceEpoch()) + text(".000400");
    broadcast(QJsonObject{{"type", "message"}, {"channel", "C03PLAN"}, {"user", "U03ARI"}, {"team", harbor.team},
                          {"text", "Lunch at noon"}, {"ts", plainTs}});
    test::spin(1s);
    EXPECT_FALSE(listed(inbox::chatItemId(harbor.team, text("C03PLAN"), plainTs)));
    EXPECT_TRUE(listed(id)) << "the listed mention stays";

    // 3. Deleted in Slack, the mention leaves the inbox.
    const QString deletionTs = QString::number(QDateTime::currentSecsSinceEpoch()) + text(".000500");
    broadcast(QJsonObject{{"type", "message"}, {"subtype", "message_deleted"}, {"channel", "C03PLAN"},
                          {"ts", deletionTs}, {"deleted_ts", ts}, {"previous_message", mention}});
    ASSERT_TRUE(test::spinUntil([&] { return !listed(id).has_value(); }, 10s)) << "the deleted mention leaves the inbox";
}

// A signed-in user whose Gmail account holds a mail of today that was already made into a
// task on another device; the account was connected in an earlier run.
class SignedInMailProgram : public SignedInProgram {
protected:
    void beforeStart() override
    {
        gmail.setAccessToken(text("ya29.nora"));
        const QString sent = QLocale::c().toString(QDateTime::currentDateTime(), text("ddd, d MMM yyyy HH:mm:ss t"));
        QJsonObject message = mail_test::gmailMessageJson(messageId, text("t-figures"), {text("INBOX")}, text("Quarterly figures"), sent);
        message.insert(text("internalDate"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        gmail.addThread(mail_test::gmailThreadJson(text("t-figures"), {message}));
        setGmailApiRoot(gmail.baseUrl());
        setGoogleBatchBaseUrl(gmail.batch().baseUrl());
        integrations::resetCredentialsCache();

        // The task as the other device stored it, linked to that mail, its texts sealed
        // with the passphrase of the deployment (the program takes it from there at start).
        setEncryptionPassphrase(text("realtime-start-passphrase"));
        LinkedMailEntity linked;
        linked.hostMail = mailbox;
        linked.messageId = messageId;
        linked.threadId = text("t-figures");
        linked.title = text("Quarterly figures");
        linked.fromName = text("Ari");
        linked.date = QDateTime::currentDateTimeUtc();
        TaskEntity task;
        task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        task.ownerId = userId;
        task.title = text("Answer the quarterly figures");
        task.startAt = QDateTime(QDate::currentDate().addDays(1), QTime(10, 0));
        task.endAt = task.startAt->addSecs(3600);
        task.recurrenceEndAt = task.endAt;
        task.createdAt = QDateTime::currentDateTimeUtc().addSecs(-600);
        task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
        task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(QList<LinkedMailEntity>{linked});
        test::runAsync(other->from(text("tasks")).upsert(QJsonArray{taskToJson(task, false)}));

        OAuthEntity account;
        account.email = mailbox;
        account.type = OAuthType::google;
        account.refreshToken = text("refresh-nora");
        account.accessToken =
            integrations::TokenRecord{text("Bearer"), text("ya29.nora"), QDateTime::currentDateTimeUtc().addSecs(3600)}.toJson();
        LocalPrefEntity stored;
        stored.mailOAuths = QList<OAuthEntity>{account};
        test::storePrefRecord(stored);
    }

    void TearDown() override
    {
        SignedInProgram::TearDown();
        setGmailApiRoot(savedGmailRoot);
    }

    const QString mailbox = text("nora.lindqvist@gmail.example");
    const QString messageId = text("m-figures");
    test::GmailPeer gmail;
    QUrl savedGmailRoot = gmailApiRoot();
};

// The day's first load shows the task on the mail's row, and its chip opens the task.
TEST_F(SignedInMailProgram, ATodaysMailWithATaskShowsItsLinkedChipAtLoad)
{
    window.resize(1400, 900);
    const QString itemId = text("mail_google_") + mailbox + u'_' + messageId;
    inbox_ui::InboxPanel *panel = nullptr;
    const auto rowOfMail = [&]() {
        panel = nullptr;
        for (inbox_ui::InboxPanel *each : window.findChildren<inbox_ui::InboxPanel *>()) {
            if (each->tab() == TabType::home && each->isVisible())
                panel = each;
        }
        if (!panel)
            return -1;
        for (int i = 0; i < panel->rows().size(); ++i) {
            const inbox_ui::InboxPanel::Row &row = panel->rows()[i];
            if (row.kind == inbox_ui::InboxPanel::Row::Kind::item && panel->navigationList()[row.navigationIndex].id == itemId)
                return i;
        }
        return -1;
    };
    const auto linkedChip = [&]() -> QString {
        const int at = rowOfMail();
        return panel ? test::linkedChipText(*panel, at) : QString();
    };

    // 1. The Home tab's inbox lists the mail with the count of its task.
    ASSERT_TRUE(test::spinUntil([&] { return rowOfMail() >= 0; }, 20s))
        << "the mail of today is listed";
    ASSERT_TRUE(test::spinUntil([&] { return linkedChip() == text("1"); }, 10s)) << "the row shows its linked task";
    EXPECT_EQ(tasks->refusedCalls(), 0);

    // 2. The chip opens the task itself; Escape closes it and the chip stays.
    const QRect chip = panel->chipRect(rowOfMail(), inbox_ui::InboxChip::Kind::linked);
    ASSERT_FALSE(chip.isEmpty());
    const qsizetype routesBefore = window.routes().size();
    QTest::mouseClick(panel->listViewport(), Qt::LeftButton, Qt::NoModifier, chip.center());
    const auto shownTitles = [&] {
        QStringList titles;
        for (QPlainTextEdit *field : window.findChildren<QPlainTextEdit *>()) {
            if (field->isVisible())
                titles << field->toPlainText();
        }
        return titles;
    };
    ASSERT_TRUE(test::spinUntil([&] { return shownTitles().contains(text("Answer the quarterly figures")); }, 5s))
        << qPrintable(shownTitles().join(u','));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] {
        return window.routes().size() == routesBefore && !shownTitles().contains(text("Answer the quarterly figures"));
    }, 5s)) << "Escape closes the task";
    EXPECT_EQ(linkedChip(), text("1"));
}
