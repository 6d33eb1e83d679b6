// The messages tab of the signed-in program, built before any Slack workspace was
// connected: it shows the card that connects one, switches to the conversations as soon
// as a workspace is connected, and back to the card when it is removed.

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/named_timers.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/chat/ui/channel/channel_history_list.h"
#include "app/features/chat/ui/channel/chat_channel_view.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/features/chat/ui/composer/composer_format.h"
#include "app/features/chat/ui/message/emoji_picker.h"
#include "app/features/chat/ui/thread/thread_view.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_request_frame.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/ui/chat_button.h"
#include "app/features/chat/ui/sidebar/chat_tab_screen.h"
#include "app/features/chat/ui/sidebar/conversation_sidebar.h"
#include "app/features/preferences/ui/chat_settings_page.h"
#include "app/features/preferences/ui/preference_window.h"
#include "app/features/preferences/application/preference_screen_type.h"
#include "app/ui/quorin_button.h"
#include "app/ui/search_field.h"
#include "app/root/splash_gate.h"
#include "app/shell/refresh_button.h"
#include "app/ui/app_icons.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/features/chat/ui/chat_walkthrough.h"
#include "tests/peers/slack/slack_conversation_peer.h"
#include "tests/peers/images/image_peer.h"
#include "tests/peers/slack/slack_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/sign_in_steps.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QBuffer>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString connectText(const char *s) { return QString::fromUtf8(s); }

constexpr char kConnectPassword[] = "quay-lantern-17";
constexpr char kSlackToken[] = "xoxp-harbor-connect";

QJsonObject parsed(const char *json) { return QJsonDocument::fromJson(json).object(); }

// The workspace as Slack lists it for the user's token: its team, members and channels.
const QList<std::pair<const char *, const char *>> &workspaceAnswers()
{
    static const QList<std::pair<const char *, const char *>> answers{
        {"team.info", R"({"ok": true, "team": {"id": "T01HARBOR", "name": "Harbor Labs", "domain": "harbor-labs",
                                                     "email_domain": "harbor-labs.example"}})"},
        {"users.list", R"({"ok": true, "members": [
            {"id": "U01ANN", "name": "ann", "profile": {"display_name": "Ann Okafor", "real_name": "Ann Okafor"}},
            {"id": "U02PRIYA", "name": "priya", "profile": {"display_name": "Priya", "real_name": "Priya Nair",
                                                            "email": "priya@harbor-labs.example"}}]})"},
        {"usergroups.list", R"({"ok": true, "usergroups": []})"},
        {"emoji.list", R"({"ok": true, "emoji": {}})"},
        {"users.profile.get", R"({"ok": true, "profile": {"display_name": "Priya", "real_name": "Priya Nair"}})"},
        {"auth.test", R"({"ok": true, "user_id": "U02PRIYA", "user": "priya"})"},
        {"users.conversations", R"({"ok": true, "channels": [
            {"id": "C03PLAN", "name": "planning", "is_channel": true, "is_member": true},
            {"id": "C04SHIP", "name": "shipping", "is_channel": true, "is_member": true}],
            "response_metadata": {"next_cursor": ""}})"},
        {"conversations.members", R"({"ok": true, "members": ["U01ANN", "U02PRIYA"]})"},
    };
    return answers;
}

class ChatTabConnectProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.start());
        backend.addTable({connectText("users"), {connectText("id"), connectText("email"), connectText("name"), connectText("badge"),
                                                 connectText("desktop_app_opened")},
                          connectText("id"), connectText("id")});
        backend.addTable({connectText("message_unread"),
                          {connectText("id"), connectText("user_id"), connectText("channel_id"), connectText("team_id"),
                           connectText("last_message_user_read_at")},
                          connectText("id"), connectText("user_id")});
        backend.addTable({connectText("message_channel_last"),
                          {connectText("id"), connectText("channel_id"), connectText("team_id"),
                           connectText("last_message_created_at")},
                          connectText("id"), QString()});
        backend.addTable({connectText("inbox_config"),
                          {connectText("id"), connectText("user_id"), connectText("date_time"), connectText("is_read"),
                           connectText("is_deleted"), connectText("is_task"), connectText("updated_at")},
                          connectText("id"), connectText("user_id")});
        // The task tables: the user's realtime channel listens to them with the chat rows.
        tasks = std::make_unique<testpeer::TaskBackend>(backend);
        userId = backend.createUser(email, connectText(kConnectPassword));
        // A returning user: no welcome of a first desktop start covers the window.
        {
            backend::BackendClientOptions options;
            options.sessionStore = std::make_shared<backend::MemorySessionStore>();
            backend::BackendClient earlier(backend.url(), backend.anonKey(), options);
            quorin::test::runAsync(earlier.auth().signInWithPassword(email, connectText(kConnectPassword)));
            ASSERT_TRUE(earlier.auth().currentSession());
            quorin::test::runAsync(earlier.from(connectText("users")).upsert(QJsonArray{QJsonObject{
                {"id", userId}, {"email", email}, {"desktop_app_opened", true}}}));
            earlier.dispose();
        }
        ASSERT_TRUE(quorin::test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(), backend.url(),
                                        backend.anonKey(), {{connectText("encryptAESKey"), connectText("chat-connect-passphrase")}}));
        AssetBundle::instance().setRoot(assetRoot.path());
        AssetBundle::instance().clearCache();
        desktop::setExecutablePath(connectText("/bin/true"));

        savedSlack = slackApiSettings();
        SlackApiSettings settings;
        settings.apiBase = slack.apiUrl();
        settings.retryBaseMs = 1;
        setSlackApiSettings(settings);
        const QString token = connectText(kSlackToken);
        slack.addToken(token);
        for (const auto &[method, json] : workspaceAnswers())
            slack.setAnswers(token, connectText(method), {quorin::test::SlackPeer::Answer{parsed(json)}});
    }

    // Forty notes in #planning, newest first; the twentieth heads a thread of two replies.
    void planningHistory()
    {
        const QString token = connectText(kSlackToken);
        QJsonArray messages;
        for (int n = 40; n >= 1; --n) {
            QJsonObject message{{"type", "message"}, {"user", "U01ANN"}, {"text", QStringLiteral("Note %1").arg(n)},
                                {"ts", noteTs(n)}};
            if (n == 20) {
                message.insert("thread_ts", noteTs(20));
                message.insert("reply_count", 2);
                message.insert("latest_reply", replyTs(2));
            }
            messages.append(message);
        }
        slack.setAnswers(token, connectText("conversations.history"),
                         {quorin::test::SlackPeer::Answer{QJsonObject{{"ok", true}, {"messages", messages}, {"has_more", false}}}});
        QJsonArray thread{messages.at(20)};
        for (int r = 1; r <= 2; ++r)
            thread.append(QJsonObject{{"type", "message"}, {"user", "U02PRIYA"}, {"text", QStringLiteral("Reply %1").arg(r)},
                                      {"ts", replyTs(r)}, {"thread_ts", noteTs(20)}});
        slack.setAnswers(token, connectText("conversations.replies"),
                         {quorin::test::SlackPeer::Answer{QJsonObject{{"ok", true}, {"messages", thread}, {"has_more", false}}}});
    }
    static QString noteTs(int n) { return QStringLiteral("17570%1.000100").arg(10000 + n * 60, 5, 10, QLatin1Char('0')); }
    static QString replyTs(int r) { return QStringLiteral("17570%1.000200").arg(10000 + 20 * 60 + r, 5, 10, QLatin1Char('0')); }

    // Signed in with the Slack workspace connected, on the messages tab with its two
    // channels listed.
    bool startConnected()
    {
        startSignedIn();
        storeSlackAccounts(slackAccounts());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_4, Qt::ControlModifier);
        return quorin::test::spinUntil([&] {
            return chatScreen() && chatScreen()->sidebar()->list()->lists().channels.size() == 2;
        }, 15s);
    }

    void TearDown() override
    {
        if (gate) {
            quorin::test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
            while (window.routes().size() > 1)
                window.pop();
            delete gate;
            gate = nullptr;
        }
        named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
        signedInNotifier().setValue(false);
        setSlackApiSettings(savedSlack);
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
    }

    // The program started and signed in, with no Slack workspace connected.
    void startSignedIn()
    {
        signedInNotifier().setValue(false);
        gate = quorin::test::startProgram(window, plugins, owner, modules);
        window.resize(1280, 760);
        ASSERT_NO_FATAL_FAILURE(signIn());
        QApplication::setActiveWindow(&window);
    }

    SignInDialog *openDialog() const { return quorin::test::openSignInDialog(window); }

    void signIn()
    {
        ASSERT_NO_FATAL_FAILURE(quorin::test::signInWithEmail(window, email, connectText(kConnectPassword)))
            << qPrintable(gate->splash()->failureText());
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            startup::AppContainer *container = quorin::test::signedInContainer(gate);
            return container && isRealUser(container->providers().read(authControllerProvider)) && !openDialog()
                   && gate->phase() == root::SplashGate::Phase::running;
        }, 20s)) << qPrintable(gate->splash()->failureText());
    }

    // What the messages tab shows now: its connect card, or the chat screens.
    QWidget *messagesFace(bool screens) const
    {
        for (QWidget *root : window.findChildren<QWidget *>(connectText("tabRoot_messages"))) {
            if (!root->isVisible())
                continue;
            if (screens) {
                for (auto *screen : root->findChildren<chat_ui::ChatTabScreen *>())
                    if (screen->isVisible())
                        return screen;
            } else {
                for (auto *card : root->findChildren<ui::IntegrationConnectPlaceholder *>())
                    if (card->isVisible())
                        return card;
            }
        }
        return nullptr;
    }

    // Stores `accounts` as the Slack sign-in does, in the preferences of the container
    // running now: the sign-in may still replace the first signed-in container, whose
    // preferences go with it.
    void storeSlackAccounts(const QList<OAuthEntity> &accounts)
    {
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            startup::AppContainer *container = quorin::test::signedInContainer(gate);
            if (!container || gate->phase() != root::SplashGate::Phase::running)
                return false;
            const auto prefs = container->providers().notifier(localPrefControllerProvider);
            const LocalPrefEntity *record = prefs->state().valueOrNull();
            if (!record)
                return false;
            if (record->messengerOAuths.value_or(QList<OAuthEntity>()).size() == accounts.size())
                return true;
            quorin::test::runAsync(prefs->update({.messengerOAuths = accounts}), 10s);
            return false;
        }, 15s));
    }

    // The chat screens the messages tab shows now, looked up afresh: a change of the
    // accounts builds the tab's face again.
    chat_ui::ChatTabScreen *chatScreen() const { return qobject_cast<chat_ui::ChatTabScreen *>(messagesFace(true)); }
    chat_ui::ChatChannelView *openView() const { return chatScreen() ? chatScreen()->channelView() : nullptr; }

    QList<OAuthEntity> slackAccounts() const
    {
        OAuthEntity account;
        account.email = connectText("priya@harbor-labs.example");
        account.type = OAuthType::slack;
        MessageTeamEntity team;
        team.slackTeam.id = connectText("T01HARBOR");
        team.slackTeam.name = connectText("Harbor Labs");
        account.team = team;
        account.accessToken = QJsonObject{{connectText("access_token"), connectText(kSlackToken)}};
        return {account};
    }

    quorin::test::TempHome home;
    quorin::test::SourceTreeProgram surroundings;
    testpeer::BackendPeer backend;
    std::unique_ptr<testpeer::TaskBackend> tasks;
    quorin::test::SlackPeer slack;
    SlackApiSettings savedSlack;
    const QString email = connectText("priya.nair@example.com");
    QString userId;
    QTemporaryDir assetRoot;
    QString previousRoot = AssetBundle::instance().root();
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
};

} // namespace

TEST_F(ChatTabConnectProgram, AWorkspaceConnectedAfterTheTabWasBuiltShowsItsConversationsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    // Ctrl+4: nothing connected yet, the card that connects Slack.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return messagesFace(false) != nullptr; }, 10s));
    EXPECT_EQ(messagesFace(true), nullptr);

    // The workspace is connected (the Slack sign-in stores the account): the tab shows
    // its conversations, loaded from Slack.
    ASSERT_NO_FATAL_FAILURE(storeSlackAccounts(slackAccounts()));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return chatScreen() && chatScreen()->sidebar()->list()->lists().channels.size() == 2;
    }, 15s));
    EXPECT_EQ(messagesFace(false), nullptr);
    EXPECT_EQ(chatScreen()->sidebar()->list()->lists().channels.first().customName, "planning");

    // Removed again: the card comes back.
    ASSERT_NO_FATAL_FAILURE(storeSlackAccounts({}));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return messagesFace(false) != nullptr && messagesFace(true) == nullptr; }, 10s));
}

namespace {

bool showsMessage(chat_ui::ChannelHistoryList *history, const QString &ts)
{
    const QRect rect = history->messageRect(ts);
    return !rect.isEmpty() && history->viewport()->rect().contains(rect.center());
}

} // namespace

// A tapped notification of a message brings the messages tab forward with the message's
// conversation open at it; one of a reply opens its thread at the reply; one of a message
// that no longer exists changes nothing and is let go.
TEST_F(ChatTabConnectProgram, ATappedNotificationOpensTheConversationAtItsMessageAndAReplyInItsThread)
{
    planningHistory();
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    startup::AppContainer *container = quorin::test::signedInContainer(gate);
    const std::shared_ptr<NotificationController> notifications = container->providers().read(notificationControllerProvider);
    ASSERT_TRUE(notifications);
    const auto tap = [&](const QString &messageTs, const QString &threadTs) {
        notifications->routeTappedNotification(QString::fromUtf8(QJsonDocument(QJsonObject{
            {"type", "slack"}, {"channelId", "C03PLAN"}, {"messageId", messageTs}, {"threadId", threadTs}}).toJson()));
    };
    const auto planningShows = [&](const QString &ts) {
        chat_ui::ChatChannelView *view = openView();
        return view && view->conversation().slackChannel->id == "C03PLAN" && showsMessage(view->history(), ts);
    };

    // From the task tab: an old note of #planning, well above the newest end.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return chatScreen() == nullptr; }, 5s));
    tap(noteTs(5), QString());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return planningShows(noteTs(5)); }, 15s))
        << qPrintable(slack.refusals().join("; ")) << " route " << shellNotifiers().pendingNotificationRoute.value().has_value();
    EXPECT_FALSE(planningShows(noteTs(40)));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return !shellNotifiers().pendingNotificationRoute.value(); }, 5s));

    // A reply: its parent in the history, the thread open with the reply.
    tap(replyTs(2), noteTs(20));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        chat_ui::ThreadView *thread = openView() ? openView()->threadView() : nullptr;
        return thread && thread->isVisible() && thread->parentMessage().slackMessage.ts == noteTs(20)
               && showsMessage(thread->replies(), replyTs(2)) && planningShows(noteTs(20));
    }, 15s));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return !shellNotifiers().pendingNotificationRoute.value(); }, 5s));

    // A message Slack no longer has: looked for once around its place, then let go.
    const int historyCalls = slack.requestsTo(connectText("/api/conversations.history"));
    tap(connectText("1757000001.000999"), QString());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !shellNotifiers().pendingNotificationRoute.value(); }, 15s));
    quorin::test::spin(300ms);
    // One load around it: the messages from it on and those before it.
    EXPECT_EQ(slack.requestsTo(connectText("/api/conversations.history")), historyCalls + 2);
    ASSERT_TRUE(openView());
    EXPECT_EQ(openView()->conversation().slackChannel->id, "C03PLAN");
}

namespace {

bool conversationUnread(chat_ui::ChatTabScreen *screen, const QString &id)
{
    if (!screen)
        return false;
    for (const MessageChannelEntity &conversation : screen->sidebar()->list()->lists().channels) {
        if (conversation.slackChannel->id == id)
            return channelHasUnread(conversation);
    }
    return false;
}

} // namespace

// Signed in: a message that arrives through the user's realtime channel in a conversation
// not open marks it unread, and the read mark another device of the user writes clears it.
TEST_F(ChatTabConnectProgram, ARealtimeMessageMarksItsConversationUnreadAndAnotherDevicesReadMarkClearsIt)
{
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return backend.realtimeJoins() >= 1; }, 10s));
    quorin::test::spin(300ms);
    ASSERT_FALSE(conversationUnread(chatScreen(), connectText("C04SHIP")));

    const QString arrived = QString::number(QDateTime::currentSecsSinceEpoch()) + connectText(".000300");
    backend.broadcast(connectText("realtime:") + userId, connectText("slack_changed"),
                      {{"teamId", "T01HARBOR"},
                       {"body", QJsonObject{{"event", QJsonObject{{"type", "message"}, {"channel", "C04SHIP"}, {"user", "U01ANN"},
                                                                   {"text", "Crates leave at four"}, {"ts", arrived}}}}}});
    ASSERT_TRUE(quorin::test::spinUntil([&] { return conversationUnread(chatScreen(), connectText("C04SHIP")); }, 10s));

    // Read on the phone a second later.
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient phone(backend.url(), backend.anonKey(), options);
    quorin::test::runAsync(phone.auth().signInWithPassword(email, connectText(kConnectPassword)));
    ASSERT_TRUE(phone.auth().currentSession());
    const QString readAt = QDateTime::currentDateTimeUtc().addSecs(2).toString(Qt::ISODateWithMs);
    quorin::test::runAsync(phone.from(connectText("message_unread")).upsert(QJsonArray{QJsonObject{
        {"id", QString(userId + connectText("T01HARBORC04SHIP"))}, {"user_id", userId}, {"channel_id", "C04SHIP"}, {"team_id", "T01HARBOR"},
        {"last_message_user_read_at", readAt}}}));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return !conversationUnread(chatScreen(), connectText("C04SHIP")); }, 10s));
    phone.dispose();
}

namespace {

void clickWidget(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseMove(widget, widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A picture of the settings window goes to QUORIN_WALKTHROUGH_DIR when it is set.
void grabPage(QWidget *page, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    page->window()->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// The rows a workspace block of the Chat page lists now under one sub-heading, by name.
QStringList listedRows(preferences::ChatSettingsPage *page, const QString &teamId, const QString &section)
{
    QStringList rows;
    QWidget *block = page ? page->workspaceBlock(teamId) : nullptr;
    if (!block)
        return rows;
    for (auto *row : block->findChildren<ui::QuorinButton *>()) {
        if (row->isVisible() && row->objectName().startsWith(section + u':'))
            rows << row->objectName().mid(section.size() + 1);
    }
    return rows;
}

} // namespace

// The settings window's Chat page as a person uses it: the workspace's channels listed
// closed, opened, searched, one hidden and shown again, the search kept through the
// rebuilds a change makes, and Escape leaving the field before it closes the window.
TEST_F(ChatTabConnectProgram, TheChatPageSearchesHidesAndShowsTheWorkspacesChannels)
{
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    QWidget *mainTarget = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(mainTarget, Qt::Key_Control);
    QTest::keyClick(mainTarget, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyRelease(mainTarget, Qt::Key_Control, Qt::ControlModifier);
    preferences::PreferenceWindow *settings = nullptr;
    ASSERT_TRUE(quorin::test::spinUntil([&] { return (settings = preferences::openedPreferenceWindow()) && settings->isVisible(); }, 5s));
    const qsizetype chatEntry = settings->entries().indexOf(preferences::PreferenceScreenType::chat);
    ASSERT_GE(chatEntry, 0);
    ASSERT_NO_FATAL_FAILURE(clickWidget(settings->entryButtons().at(chatEntry)));
    preferences::ChatSettingsPage *page = nullptr;
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        page = qobject_cast<preferences::ChatSettingsPage *>(settings->currentPage());
        return page && page->isVisible() && page->workspaceBlock(connectText("T01HARBOR"));
    }, 10s));
    const QString team = connectText("T01HARBOR");
    EXPECT_TRUE(listedRows(page, team, connectText("channels")).isEmpty()) << "the lists start closed";

    // Opened: every channel, sorted, after "All channels".
    clickWidget(page->workspaceBlock(team)->findChild<ui::QuorinButton *>(connectText("channels")));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return listedRows(page, team, connectText("channels")) == QStringList{"all", "C03PLAN", "C04SHIP"};
    }, 5s)) << qPrintable(listedRows(page, team, connectText("channels")).join(u','));
    quorin::test::spin(200ms);
    grabPage(page, connectText("chat-settings-01-open"));

    // A search narrows the list and drops "All channels".
    QLineEdit *search = page->searchField()->input();
    clickWidget(search);
    QTest::keyClicks(search, connectText("SHI"));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedRows(page, team, connectText("channels")) == QStringList{"C04SHIP"}; }, 5s));

    // Hidden: stored in the user record; the page keeps the search and its focus.
    clickWidget(page->workspaceBlock(team)->findChild<ui::QuorinButton *>(connectText("channels:C04SHIP")));
    const auto excluded = [&] {
        startup::AppContainer *container = quorin::test::signedInContainer(gate);
        return container ? container->providers().read(authControllerProvider).excludedChannelIds.value_or(QStringList()) : QStringList();
    };
    ASSERT_TRUE(quorin::test::spinUntil([&] { return excluded() == QStringList{"C04SHIP"}; }, 5s));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedRows(page, team, connectText("channels")).isEmpty(); }, 5s));
    search = page->searchField()->input();
    EXPECT_EQ(search->text(), connectText("SHI"));
    clickWidget(page->workspaceBlock(team)->findChild<ui::QuorinButton *>(connectText("hidden")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedRows(page, team, connectText("hidden")) == QStringList{"C04SHIP"}; }, 5s));

    // Typing goes on in the field after the rebuilds.
    clickWidget(page->searchField()->input());
    QTest::keyClicks(page->searchField()->input(), connectText("P"));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return page->searchField()->input()->text() == connectText("SHIP"); }, 5s));
    EXPECT_TRUE(quorin::test::spinUntil([&] { return listedRows(page, team, connectText("hidden")) == QStringList{"C04SHIP"}; }, 5s));
    grabPage(page, connectText("chat-settings-02-hidden"));

    // Escape with Shift does nothing; Escape alone empties the field and leaves it.
    QTest::keyClick(page->searchField()->input(), Qt::Key_Escape, Qt::ShiftModifier);
    quorin::test::spin(200ms);
    ASSERT_EQ(preferences::openedPreferenceWindow(), settings);
    EXPECT_EQ(page->searchField()->input()->text(), connectText("SHIP"));
    QTest::keyClick(page->searchField()->input(), Qt::Key_Escape);
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return page->searchField()->input()->text().isEmpty() && !page->searchField()->input()->hasFocus();
    }, 5s));
    ASSERT_EQ(preferences::openedPreferenceWindow(), settings) << "the first Escape leaves the field only";
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedRows(page, team, connectText("channels")) == QStringList{"all", "C03PLAN"}; }, 5s));

    // "All channels" under "Hidden channels" shows every channel again.
    clickWidget(page->workspaceBlock(team)->findChild<ui::QuorinButton *>(connectText("hidden:all")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return excluded().isEmpty(); }, 5s));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return listedRows(page, team, connectText("channels")) == QStringList{"all", "C03PLAN", "C04SHIP"};
    }, 5s));

    // The next Escape closes the window.
    QTest::keyClick(settings->currentPage(), Qt::Key_Escape);
    EXPECT_TRUE(quorin::test::spinUntil([&] { return preferences::openedPreferenceWindow() == nullptr; }, 5s));
}

namespace {

// The same program on a device whose notification row the backend keeps, and with the
// backend's membership table.
class ChatTabConnectProgramOnDevice : public ChatTabConnectProgram {
protected:
    void SetUp() override
    {
        ChatTabConnectProgram::SetUp();
        backend.addTable(testpeer::notificationsTable());
        backend.addTable(testpeer::memberInfoTable());
    }

    QJsonObject deviceRow() const
    {
        for (const QJsonValue &row : backend.tableRows(connectText("notifications"))) {
            if (row.toObject().value("user_id") == userId)
                return row.toObject();
        }
        return {};
    }

    QStringList memberRowIds() const
    {
        QStringList ids;
        for (const QJsonValue &row : backend.tableRows(connectText("message_member_info")))
            ids << row.toObject().value("id").toString();
        ids.sort();
        return ids;
    }

    // The rows the writes to the membership table carried since `from` requests.
    qsizetype memberRowsSent(qsizetype from) const
    {
        qsizetype rows = 0;
        const QList<testpeer::PeerRequest> requests = backend.requests();
        for (qsizetype i = from; i < requests.size(); ++i) {
            if (requests[i].method == "POST" && requests[i].path == u"/rest/v1/message_member_info")
                rows += QJsonDocument::fromJson(requests[i].body).array().size();
        }
        return rows;
    }
};

} // namespace

// The device's Slack notification settings and the backend's membership rows follow the
// conversation list: a workspace connected after sign-in, a refresh after Slack lists a
// new channel and member, and the workspace disconnected in the settings window.
TEST_F(ChatTabConnectProgramOnDevice, TheDevicesSlackSettingsAndTheMembershipRowsFollowTheConversationList)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    // This device is registered once the signed-in screens stand.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !deviceRow().isEmpty(); }, 10s));

    // 1. Slack connected: the list loads, the device takes the workspace's levels, and
    // each channel has a row for each member.
    ASSERT_NO_FATAL_FAILURE(storeSlackAccounts(slackAccounts()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return chatScreen() && chatScreen()->sidebar()->list()->lists().channels.size() == 2;
    }, 15s));
    const QJsonObject levels{{"channel-T01HARBOR-U02PRIYA", "mentions"}, {"dm-T01HARBOR-U02PRIYA", "all"}};
    ASSERT_TRUE(quorin::test::spinUntil([&] { return deviceRow().value("show_slack_notification").toObject() == levels; }, 10s))
        << qPrintable(QString::fromUtf8(QJsonDocument(deviceRow()).toJson()));
    EXPECT_EQ(deviceRow().value("linked_slack_teams").toArray(), QJsonArray{"T01HARBOR"});
    const QStringList firstRows{"member-T01HARBOR-C03PLAN-U01ANN", "member-T01HARBOR-C03PLAN-U02PRIYA",
                                "member-T01HARBOR-C04SHIP-U01ANN", "member-T01HARBOR-C04SHIP-U02PRIYA"};
    ASSERT_TRUE(quorin::test::spinUntil([&] { return memberRowIds() == firstRows; }, 10s)) << qPrintable(memberRowIds().join(u','));

    // 2. Slack now lists #docs and a new member; the title bar's refresh loads the list
    // again and only the new pairings are written.
    const QString token = connectText(kSlackToken);
    slack.setAnswers(token, connectText("users.list"), {quorin::test::SlackPeer::Answer{parsed(R"({"ok": true, "members": [
        {"id": "U01ANN", "name": "ann", "profile": {"display_name": "Ann Okafor", "real_name": "Ann Okafor"}},
        {"id": "U02PRIYA", "name": "priya", "profile": {"display_name": "Priya", "real_name": "Priya Nair"}},
        {"id": "U05LEE", "name": "lee", "profile": {"display_name": "Lee Park", "real_name": "Lee Park"}}]})")}});
    slack.setAnswers(token, connectText("users.conversations"), {quorin::test::SlackPeer::Answer{parsed(R"({"ok": true, "channels": [
        {"id": "C03PLAN", "name": "planning", "is_channel": true, "is_member": true},
        {"id": "C04SHIP", "name": "shipping", "is_channel": true, "is_member": true},
        {"id": "C05DOCS", "name": "docs", "is_channel": true, "is_member": true}],
        "response_metadata": {"next_cursor": ""}})")}});
    const qsizetype before = backend.requests().size();
    shell::RefreshButton *refresh = window.findChild<shell::RefreshButton *>();
    ASSERT_TRUE(refresh);
    ASSERT_NO_FATAL_FAILURE(clickWidget(refresh->findChild<ui::QuorinButton *>()));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return chatScreen() && chatScreen()->sidebar()->list()->lists().channels.size() == 3 && memberRowIds().size() == 9;
    }, 15s)) << qPrintable(memberRowIds().join(u','));
    quorin::test::spin(300ms);
    EXPECT_EQ(memberRowsSent(before), 5) << "Lee in the two channels, #docs with its three members";
    EXPECT_EQ(deviceRow().value("show_slack_notification").toObject(), levels);

    // 3. Disconnected in the settings window: the workspace leaves the list, and the
    // device no longer takes its notifications.
    QWidget *mainTarget = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyPress(mainTarget, Qt::Key_Control);
    QTest::keyClick(mainTarget, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyRelease(mainTarget, Qt::Key_Control, Qt::ControlModifier);
    preferences::PreferenceWindow *settings = nullptr;
    ASSERT_TRUE(quorin::test::spinUntil([&] { return (settings = preferences::openedPreferenceWindow()) && settings->isVisible(); }, 5s));
    QTest::keyPress(settings->currentPage(), Qt::Key_Control);
    QTest::keyClick(settings->currentPage(), Qt::Key_2, Qt::ControlModifier);
    QTest::keyRelease(settings->currentPage(), Qt::Key_Control, Qt::ControlModifier);
    const auto slackRow = [&] {
        return settings->currentPage() ? settings->currentPage()->findChild<QWidget *>(connectText("account:T01HARBORpriya@harbor-labs.example"))
                                       : nullptr;
    };
    ASSERT_TRUE(quorin::test::spinUntil([&] { return slackRow() != nullptr; }, 5s));
    ASSERT_NO_FATAL_FAILURE(clickWidget(slackRow()->findChild<ui::QuorinButton *>(connectText("disconnect"))));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return deviceRow().value("show_slack_notification").toObject().isEmpty(); }, 10s))
        << qPrintable(QString::fromUtf8(QJsonDocument(deviceRow()).toJson()));
    EXPECT_TRUE(deviceRow().value("linked_slack_teams").toArray().isEmpty());
    EXPECT_TRUE(quorin::test::spinUntil([&] { return messagesFace(false) != nullptr; }, 10s)) << "the tab offers to connect again";
}

namespace {

// The same workspace on a peer that holds #planning's messages and changes them as Slack
// does, its refusals included.
class ChatThreadChangesProgram : public ChatTabConnectProgram {
protected:
    void SetUp() override
    {
        ChatTabConnectProgram::SetUp();
        for (const auto &[method, json] : workspaceAnswers())
            conversations.setAnswer(connectText(method), parsed(json));
        conversations.addChannel(connectText("C03PLAN"));
        conversations.addChannel(connectText("C04SHIP"));
        for (const QJsonValue &member : parsed(workspaceAnswers().at(1).second).value(connectText("members")).toArray())
            conversations.addMember(member.toObject());
        SlackApiSettings settings = slackApiSettings();
        settings.apiBase = conversations.apiUrl();
        setSlackApiSettings(settings);
    }

    // Ann's question in #planning with two replies of the user's.
    void minutesThread()
    {
        QJsonObject question{{"type", "message"}, {"user", "U01ANN"}, {"text", "Who takes the minutes on Friday?"},
                             {"ts", kQuestionTs}, {"thread_ts", kQuestionTs}, {"reply_count", 2}};
        conversations.addMessage(connectText("C03PLAN"), question);
        for (const auto &[ts, text] : {std::pair{kWillTs, "I will"}, std::pair{kAgendaTs, "Agenda is in the doc"}})
            conversations.addMessage(connectText("C03PLAN"), QJsonObject{{"type", "message"}, {"user", "U02PRIYA"},
                                                                         {"text", text}, {"ts", ts},
                                                                         {"thread_ts", kQuestionTs}});
    }

    // The question and its replies as the thread shows them.
    static QStringList minutesTexts()
    {
        return {connectText("Who takes the minutes on Friday?"), connectText("I will"), connectText("Agenda is in the doc")};
    }

    // #planning opened and a click on the question's replies: the thread once it shows them.
    chat_ui::ThreadView *openMinutesThread()
    {
        using namespace quorin::chat_walkthrough;
        chat_ui::ChatChannelView *view = openConversation(chatScreen(), connectText("C03PLAN"));
        if (!view)
            return nullptr;
        chat_ui::ChannelHistoryList *history = view->history();
        history->scrollToMessage(connectText(kQuestionTs));
        history->viewport()->repaint();
        click(history->viewport(), history->repliesRect(connectText(kQuestionTs)));
        chat_ui::ThreadView *thread = nullptr;
        const bool shown = quorin::test::spinUntil([&] {
            thread = view->threadView();
            return thread && thread->isVisible() && shownTexts(thread->replies()) == minutesTexts();
        }, 15s);
        return shown ? thread : nullptr;
    }

    static constexpr char kQuestionTs[] = "1757010000.000100";
    static constexpr char kWillTs[] = "1757010060.000100";
    static constexpr char kAgendaTs[] = "1757010120.000100";
    quorin::test::SlackConversationPeer conversations{connectText(kSlackToken), connectText("U02PRIYA")};
};

} // namespace

// Signed in, the user edits replies of their own in a thread: Slack takes one edit, shown
// where the reply stood; the next it refuses (the reply was deleted on another device
// meanwhile), and the reply shows as it was while the edit comes back to the composer.
TEST_F(ChatThreadChangesProgram, AnEditSlackRefusesBringsTheReplyBackAsItWasAndTheTextBackToTheComposer)
{
    using namespace quorin::chat_walkthrough;
    minutesThread();
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    QStringList expected = minutesTexts();
    chat_ui::ThreadView *thread = openMinutesThread();
    ASSERT_TRUE(thread) << "the thread of the question with its two replies";
    chat_ui::MessageComposer *composer = thread->composer();
    QTest::keyClicks(composer->editor(), connectText("half a thought"));
    const auto editReply = [&](const char *ts, const QString &text) {
        ASSERT_NO_FATAL_FAILURE(clickHoverAction(thread->replies(), connectText(ts), chat_ui::ChannelHistoryList::kActionEdit));
        ASSERT_TRUE(quorin::test::spinUntil([&] { return composer->editingTs == connectText(ts); }, 5s));
        composer->editor()->selectAll();
        QTest::keyClicks(composer->editor(), text);
        QTest::keyClick(composer->editor(), Qt::Key_Return);
    };

    // Slack takes the first edit: in place, Slack holds it, the half reply is back.
    ASSERT_NO_FATAL_FAILURE(editReply(kAgendaTs, connectText("Agenda is in the shared doc")));
    expected[2] = connectText("Agenda is in the shared doc");
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return shownTexts(thread->replies()) == expected
               && !shownMessage(thread->replies(), expected[2])->slackMessage.isLocalTempMessage.value_or(false);
    }, 10s)) << shownTexts(thread->replies()).join(u'|').toStdString();
    EXPECT_EQ(conversations.message(connectText("C03PLAN"), connectText(kAgendaTs)).value("text").toString(), expected[2]);
    EXPECT_EQ(composer->editor()->toPlainText(), connectText("half a thought"));

    // The other reply goes on another device; Slack refuses its edit ("message_not_found").
    conversations.dropMessage(connectText("C03PLAN"), connectText(kWillTs));
    ASSERT_NO_FATAL_FAILURE(editReply(kWillTs, connectText("I will, from 10:00")));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return conversations.requestsTo(connectText("chat.update")) == 2 && composer->editingTs == connectText(kWillTs)
               && composer->editor()->toPlainText() == connectText("I will, from 10:00");
    }, 10s)) << qPrintable(composer->editor()->toPlainText());
    EXPECT_EQ(shownTexts(thread->replies()), expected);
    EXPECT_EQ(shownMessage(thread->replies(), connectText("I will"))->slackMessage.ts, connectText(kWillTs));

    // Escape leaves the edit and gives the half reply back.
    QTest::keyClick(composer->editor(), Qt::Key_Escape);
    EXPECT_EQ(composer->editor()->toPlainText(), connectText("half a thought"));
    EXPECT_FALSE(composer->editingTs.has_value());
    EXPECT_EQ(shownTexts(thread->replies()), expected);
}

// Signed in, the user reads a thread while others write in it: a reply that arrives
// through the user's realtime channel shows at the thread's end, an edit of it changes it
// where it stands, a reaction on it shows under it, and its deletion takes it away; a
// reply of another thread stays out.
TEST_F(ChatThreadChangesProgram, RepliesArrivingWhileTheirThreadIsOpenShowInTheThread)
{
    using namespace quorin::chat_walkthrough;
    minutesThread();
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return backend.realtimeJoins() >= 1; }, 10s));
    QStringList expected = minutesTexts();
    chat_ui::ThreadView *thread = openMinutesThread();
    ASSERT_TRUE(thread) << "the thread of the question with its two replies";
    quorin::test::spin(300ms);
    const auto arrive = [&](const QJsonObject &event) {
        backend.broadcast(connectText("realtime:") + userId, connectText("slack_changed"),
                          {{"teamId", "T01HARBOR"}, {"body", QJsonObject{{"event", event}}}});
    };
    const QString replyTs = QString::number(QDateTime::currentSecsSinceEpoch()) + connectText(".000400");
    const QString otherTs = QString::number(QDateTime::currentSecsSinceEpoch()) + connectText(".000500");
    const auto texts = [&] { return shownTexts(thread->replies()).join(u'|').toStdString(); };

    // 1. Ann answers in the thread, and in another thread of the conversation.
    arrive(QJsonObject{{"type", "message"}, {"channel", "C03PLAN"}, {"user", "U01ANN"}, {"text", "Then I take Monday"},
                       {"ts", replyTs}, {"thread_ts", kQuestionTs}});
    arrive(QJsonObject{{"type", "message"}, {"channel", "C03PLAN"}, {"user", "U01ANN"}, {"text", "Elsewhere"},
                       {"ts", otherTs}, {"thread_ts", "1757000000.000100"}});
    expected << connectText("Then I take Monday");
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shownTexts(thread->replies()) == expected; }, 10s)) << texts();
    quorin::test::spin(300ms);
    EXPECT_EQ(shownTexts(thread->replies()), expected) << "the other thread's reply stays out";

    // 2. She edits it.
    arrive(QJsonObject{{"type", "message"}, {"subtype", "message_changed"}, {"channel", "C03PLAN"}, {"ts", replyTs},
                       {"message", QJsonObject{{"type", "message"}, {"user", "U01ANN"}, {"text", "Then I take Tuesday"},
                                               {"ts", replyTs}, {"thread_ts", kQuestionTs}}}});
    expected[3] = connectText("Then I take Tuesday");
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shownTexts(thread->replies()) == expected; }, 10s)) << texts();

    // 3. Someone reacts to it.
    arrive(QJsonObject{{"type", "reaction_added"}, {"user", "U01ANN"}, {"reaction", "tada"},
                       {"item", QJsonObject{{"type", "message"}, {"channel", "C03PLAN"}, {"ts", replyTs}}}});
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        const std::optional<MessageEntity> shown = shownMessage(thread->replies(), expected[3]);
        return shown && shown->slackMessage.reactions && !shown->slackMessage.reactions->isEmpty();
    }, 10s));

    // 4. She deletes it.
    arrive(QJsonObject{{"type", "message"}, {"subtype", "message_deleted"}, {"channel", "C03PLAN"}, {"ts", replyTs},
                       {"deleted_ts", replyTs},
                       {"previous_message", QJsonObject{{"type", "message"}, {"ts", replyTs}, {"thread_ts", kQuestionTs}}}});
    expected.removeLast();
    EXPECT_TRUE(quorin::test::spinUntil([&] { return shownTexts(thread->replies()) == expected; }, 10s)) << texts();
}

namespace {

void grabWindow(QWidget *window, const QString &name)
{
    quorin::test::spin(150ms);
    const QString dir = qEnvironmentVariable("QUORIN_WALKTHROUGH_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// A rich_text block's elements as a short text: a run is its text in quotes after the
// letters of its styles (b, i, s, c), a mention is "@id" or "#id", a part is its type (a
// list with its style and indent) and its elements in brackets.
QString describedRichText(const QJsonValue &value)
{
    const QJsonObject element = value.toObject();
    const QString type = element.value("type").toString();
    if (type == u"text") {
        QString flags;
        const QJsonObject style = element.value("style").toObject();
        for (const auto &[key, letter] : {std::pair{"bold", 'b'}, std::pair{"italic", 'i'}, std::pair{"strike", 's'},
                                          std::pair{"code", 'c'}})
            if (style.value(connectText(key)).toBool())
                flags += QLatin1Char(letter);
        return flags + u'\'' + element.value("text").toString() + u'\'';
    }
    if (type == u"user")
        return u'@' + element.value("user_id").toString();
    if (type == u"channel")
        return u'#' + element.value("channel_id").toString();
    QString head = type;
    if (type == u"rich_text_list")
        head += u':' + element.value("style").toString() + QString::number(element.value("indent").toInt());
    QStringList parts;
    for (const QJsonValue &child : element.value("elements").toArray())
        parts << describedRichText(child);
    return head + u'(' + parts.join(u' ') + u')';
}

QString describedBlocks(const QJsonObject &message)
{
    QStringList parts;
    for (const QJsonValue &block : message.value("blocks").toArray())
        for (const QJsonValue &element : block.toObject().value("elements").toArray())
            parts << describedRichText(element);
    return parts.join(u' ');
}

chat_ui::ChatChannelView *openPlanning(chat_ui::ChatTabScreen *screen)
{
    chat_ui::ChatChannelView *view = chat_walkthrough::openConversation(screen, connectText("C03PLAN"));
    if (view)
        view->composer()->editor()->setFocus();
    return view;
}

} // namespace

// Signed in, the user writes one message after another in #planning with the toolbar, the
// format keys and the line starts, and sends each: Slack receives each message as the rich
// text the user formatted.
TEST_F(ChatThreadChangesProgram, EachFormatTheUserPicksReachesSlackAsTheRichTextOfTheMessage)
{
    using namespace quorin::chat_walkthrough;
    minutesThread();
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    chat_ui::ChatChannelView *view = openPlanning(chatScreen());
    ASSERT_TRUE(view);
    chat_ui::MessageComposer *composer = view->composer();
    QWidget *editor = composer->editor();
    const auto button = [&](const char *label) {
        return composer->findChild<ui::QuorinButton *>(connectText("format:") + connectText(label));
    };
    using Step = std::function<void()>;
    const auto type = [&](const char *text) -> Step { return [&, text] { QTest::keyClicks(editor, connectText(text)); }; };
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) -> Step {
        return [&, key, modifiers] { QTest::keyClick(editor, key, modifiers); };
    };
    const auto tap = [&](const char *label) -> Step { return [&, label] { clickWidget(button(label)); }; };
    const Qt::KeyboardModifiers controlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Row {
        const char *name;
        QList<Step> steps;
        QString sent;
    };
    const QList<Row> rows{
        {"the Bold button", {type("say "), tap("Bold"), type("loud"), tap("Bold"), type(" now")},
         connectText("rich_text_section('say ' b'loud' ' now')")},
        {"Control+B and Control+I", {press(Qt::Key_B, Qt::ControlModifier), type("firm "), press(Qt::Key_B, Qt::ControlModifier),
                                     press(Qt::Key_I, Qt::ControlModifier), type("soft")},
         connectText("rich_text_section(b'firm ' i'soft')")},
        {"the Italic button", {tap("Italic"), type("aside")}, connectText("rich_text_section(i'aside')")},
        {"the Strikethrough keys", {press(Qt::Key_X, controlShift), type("gone")}, connectText("rich_text_section(s'gone')")},
        {"the Strikethrough button", {tap("Strikethrough"), type("void")}, connectText("rich_text_section(s'void')")},
        {"the Inline Code button", {type("run "), tap("Inline Code"), type("make")},
         connectText("rich_text_section('run ' c'make')")},
        {"two backquotes", {type("try `ls` here")}, connectText("rich_text_section('try ' c'ls' ' here')")},
        {"\"1. \" at a line's start", {type("1. first"), press(Qt::Key_Return, Qt::ShiftModifier), type("second")},
         connectText("rich_text_list:ordered0(rich_text_section('first')) rich_text_list:ordered0(rich_text_section('second'))")},
        {"the List Numbers button", {tap("List Numbers"), type("one")},
         connectText("rich_text_list:ordered0(rich_text_section('one'))")},
        {"\"- \" and Tab", {type("- milk"), press(Qt::Key_Return, Qt::ShiftModifier), press(Qt::Key_Tab), type("oat")},
         connectText("rich_text_list:bullet0(rich_text_section('milk')) rich_text_list:bullet1(rich_text_section('oat'))")},
        {"the List Bullets button", {tap("List Bullets"), type("eggs")},
         connectText("rich_text_list:bullet0(rich_text_section('eggs'))")},
        {"\"> \" at a line's start", {type("> said so")}, connectText("rich_text_quote('said so')")},
        {"the Quote button", {tap("Quote"), type("noted")}, connectText("rich_text_quote('noted')")},
        {"three backquotes", {type("```cd /tmp")}, connectText("rich_text_preformatted('cd /tmp')")},
        {"the Code Block button", {tap("Code Block"), type("ls -l")}, connectText("rich_text_preformatted('ls -l')")},
        {"the Code Block keys", {press(Qt::Key_C, controlShift | Qt::AltModifier), type("pwd")},
         connectText("rich_text_preformatted('pwd')")},
    };
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Row &row = rows.at(index);
        ASSERT_TRUE(button("Bold")) << row.name;
        const int posted = conversations.requestsTo(connectText("chat.postMessage"));
        for (const Step &step : row.steps)
            step();
        // Every other message goes with Control+Enter, which sends as Enter does.
        QTest::keyClick(editor, Qt::Key_Return, index % 2 == 0 ? Qt::NoModifier : Qt::ControlModifier);
        ASSERT_TRUE(quorin::test::spinUntil([&] {
            return conversations.requestsTo(connectText("chat.postMessage")) == posted + 1
                   && !conversations.history(connectText("C03PLAN")).isEmpty();
        }, 10s)) << row.name;
        EXPECT_EQ(describedBlocks(conversations.history(connectText("C03PLAN")).first()).toStdString(), row.sent.toStdString()) << row.name;
        ASSERT_TRUE(quorin::test::spinUntil([&] { return composer->editor()->toPlainText().isEmpty(); }, 5s)) << row.name;
        // The next message starts plain.
        QTest::keyClick(editor, Qt::Key_Backspace);
        quorin::test::spin(150ms);
    }

    // The toolbar shows what the caret's text is, in the light and the dark theme.
    QTest::keyClicks(editor, connectText("Plan: "));
    clickWidget(button("Bold"));
    QTest::keyClicks(editor, connectText("ship on Friday"));
    EXPECT_TRUE(formatActive(*composer->editor(), chat_ui::ComposerFormat::bold));
    grabWindow(&window, connectText("composer-toolbar-light"));
    const ui::ThemeMode themeBefore = ui::UiGlobals::themeMode();
    ui::UiGlobals::setThemeMode(ui::ThemeMode::dark);
    quorin::test::spin(900ms);
    grabWindow(&window, connectText("composer-toolbar-dark"));
    ui::UiGlobals::setThemeMode(themeBefore);
    quorin::test::spin(600ms);
    composer->editor()->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
}

// Signed in, the user edits a message of theirs that names a person and a channel: sent
// unchanged and sent with more text, Slack keeps both mentions; an edit left with Cancel
// changes nothing and gives the unsent text back.
TEST_F(ChatThreadChangesProgram, AnEditedMessageKeepsItsMentionsAndCancelLeavesTheEdit)
{
    using namespace quorin::chat_walkthrough;
    constexpr char kTs[] = "1757010300.000100";
    minutesThread();
    conversations.addMessage(connectText("C03PLAN"), parsed(R"({"type": "message", "user": "U02PRIYA",
        "text": "<@U01ANN> see <#C04SHIP|shipping>", "ts": "1757010300.000100", "blocks": [{"type": "rich_text",
        "elements": [{"type": "rich_text_section", "elements": [{"type": "user", "user_id": "U01ANN"},
        {"type": "text", "text": " see "}, {"type": "channel", "channel_id": "C04SHIP"}]}]}]})"));
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    chat_ui::ChatChannelView *view = openPlanning(chatScreen());
    ASSERT_TRUE(view);
    chat_ui::MessageComposer *composer = view->composer();
    chat_ui::ChannelHistoryList *history = view->history();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shownMessage(history, connectText("<@U01ANN>")).has_value(); }, 10s));
    QTest::keyClicks(composer->editor(), connectText("draft"));
    const auto startEdit = [&] {
        ASSERT_NO_FATAL_FAILURE(clickHoverAction(history, connectText(kTs), chat_ui::ChannelHistoryList::kActionEdit));
        ASSERT_TRUE(quorin::test::spinUntil([&] { return composer->editingTs == connectText(kTs); }, 5s));
    };
    const QString mentions = connectText("rich_text_section(@U01ANN ' see ' #C04SHIP");

    ASSERT_NO_FATAL_FAILURE(startEdit());
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !composer->editingTs.has_value(); }, 10s));
    quorin::test::spin(300ms);
    EXPECT_TRUE(describedBlocks(conversations.message(connectText("C03PLAN"), connectText(kTs))).startsWith(mentions))
        << qPrintable(describedBlocks(conversations.message(connectText("C03PLAN"), connectText(kTs))));

    ASSERT_NO_FATAL_FAILURE(startEdit());
    QTextCursor end = composer->editor()->textCursor();
    end.movePosition(QTextCursor::End);
    composer->editor()->setTextCursor(end);
    QTest::keyClicks(composer->editor(), connectText(" today"));
    const int updates = conversations.requestsTo(connectText("chat.update"));
    QTest::keyClick(composer->editor(), Qt::Key_Return);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return conversations.requestsTo(connectText("chat.update")) == updates + 1; }, 10s));
    quorin::test::spin(300ms);
    const QString edited = describedBlocks(conversations.message(connectText("C03PLAN"), connectText(kTs)));
    EXPECT_TRUE(edited.startsWith(mentions)) << qPrintable(edited);
    EXPECT_TRUE(edited.contains(connectText("today"))) << qPrintable(edited);
    EXPECT_EQ(composer->editor()->toPlainText(), connectText("draft"));

    // Cancel: out of the edit, the draft back, Slack asked nothing.
    ASSERT_NO_FATAL_FAILURE(startEdit());
    QWidget *cancel = composer->findChild<QWidget *>(connectText("composerCancel"));
    ASSERT_TRUE(cancel && cancel->isVisible());
    QTest::keyClicks(composer->editor(), connectText(" never sent"));
    clickWidget(cancel);
    EXPECT_FALSE(composer->editingTs.has_value());
    EXPECT_EQ(composer->editor()->toPlainText(), connectText("draft"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(composer->editor()->hasFocus());
    quorin::test::spin(300ms);
    EXPECT_EQ(conversations.requestsTo(connectText("chat.update")), updates + 1);
}

namespace {

constexpr char kTideToken[] = "xoxp-tidewater-connect";

QStringList listedIds(chat_ui::ConversationList *list)
{
    QStringList ids;
    for (const MessageChannelEntity &conversation : list->lists().channels + list->lists().dms)
        ids << conversation.slackChannel->id.value_or(QString());
    return ids;
}

void clickAt(QWidget *widget, const QRect &rect)
{
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseMove(widget, rect.center());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, rect.center());
}


// Two workspaces connected: Harbor Labs (#planning, #shipping) with a picture, and
// Tidewater Ops (#docks, #ship-repairs) whose picture cannot be read.
class ChatSidebarWorkspaces : public ChatTabConnectProgram {
protected:
    void SetUp() override
    {
        ChatTabConnectProgram::SetUp();
        const QString harbor = connectText(kSlackToken);
        slack.setAnswers(harbor, connectText("team.info"), {quorin::test::SlackPeer::Answer{QJsonObject{
            {"ok", true}, {"team", QJsonObject{{"id", "T01HARBOR"}, {"name", "Harbor Labs"}, {"domain", "harbor-labs"}, {"email_domain", "harbor-labs.example"},
                                                {"icon", QJsonObject{{"image_44", images.url(connectText("/avatar.png")).toString()}}}}}}}});
        const QString tide = connectText(kTideToken);
        slack.addToken(tide);
        const auto answer = [&](const char *method, const char *json) {
            slack.setAnswers(tide, connectText(method), {quorin::test::SlackPeer::Answer{parsed(json)}});
        };
        slack.setAnswers(tide, connectText("team.info"), {quorin::test::SlackPeer::Answer{QJsonObject{
            {"ok", true}, {"team", QJsonObject{{"id", "T02TIDE"}, {"name", "Tidewater Ops"}, {"domain", "tidewater"}, {"email_domain", "tidewater.example"},
                                                {"icon", QJsonObject{{"image_44", images.url(connectText("/broken.png")).toString()}}}}}}}});
        answer("users.list", R"({"ok": true, "members": [
            {"id": "U03MAREN", "name": "maren", "profile": {"display_name": "Maren", "real_name": "Maren Holt"}},
            {"id": "U04PRIYA", "name": "priya", "profile": {"display_name": "Priya", "real_name": "Priya Nair"}}]})");
        answer("usergroups.list", R"({"ok": true, "usergroups": []})");
        answer("emoji.list", R"({"ok": true, "emoji": {}})");
        answer("users.profile.get", R"({"ok": true, "profile": {"display_name": "Priya", "real_name": "Priya Nair"}})");
        answer("auth.test", R"({"ok": true, "user_id": "U04PRIYA", "user": "priya"})");
        answer("users.conversations", R"({"ok": true, "channels": [
            {"id": "C05DOCK", "name": "docks", "is_channel": true, "is_member": true},
            {"id": "C06SHIPR", "name": "ship-repairs", "is_channel": true, "is_member": true}],
            "response_metadata": {"next_cursor": ""}})");
        answer("conversations.members", R"({"ok": true, "members": ["U03MAREN", "U04PRIYA"]})");
    }

    QList<OAuthEntity> bothAccounts() const
    {
        QList<OAuthEntity> accounts = slackAccounts();
        OAuthEntity tide = accounts.first();
        tide.email = connectText("priya@tidewater.example");
        MessageTeamEntity team;
        team.slackTeam.id = connectText("T02TIDE");
        team.slackTeam.name = connectText("Tidewater Ops");
        tide.team = team;
        tide.accessToken = QJsonObject{{connectText("access_token"), connectText(kTideToken)}};
        accounts << tide;
        return accounts;
    }

    quorin::test::ImagePeer images;
};

} // namespace

// With two workspaces each row starts with its workspace's picture (the kind of
// conversation where the picture cannot be read); pressing it opens the search narrowed to
// that workspace, whose chip leads the field until its clear button or the end of the
// search lets it go.
TEST_F(ChatSidebarWorkspaces, ARowsWorkspacePictureNarrowsTheSearchToItsWorkspaceUntilLetGo)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(storeSlackAccounts(bothAccounts()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return chatScreen() && chatScreen()->sidebar()->list()->lists().channels.size() == 4; }, 20s))
        << qPrintable(gate->splash()->failureText()) << " listed "
        << qPrintable(chatScreen() ? listedIds(chatScreen()->sidebar()->list()).join(u',') : QString());
    chat_ui::ConversationSidebar *sidebar = chatScreen()->sidebar();
    chat_ui::ConversationList *list = sidebar->list();
    ASSERT_TRUE(list->showsWorkspaceIcons());
    // Harbor's rows show its picture; Tidewater's, whose picture is no picture, their kind.
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        list->viewport()->repaint();
        return !list->workspaceIconOf(connectText("C03PLAN")).isNull() && images.requestsFor(connectText("/broken.png")) > 0;
    }, 10s));
    quorin::test::spin(200ms);
    EXPECT_TRUE(list->workspaceIconOf(connectText("C05DOCK")).isNull());
    EXPECT_EQ(listedIds(list), (QStringList{"C05DOCK", "C03PLAN", "C06SHIPR", "C04SHIP"}));
    grabWindow(&window, connectText("workspaces-01-icons"));

    // Tidewater's picture on #docks: the search opens narrowed to Tidewater.
    clickAt(list->viewport(), list->workspaceIconRect(connectText("C05DOCK")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return sidebar->searchField()->isVisible() && sidebar->searchField()->hasFocus(); }, 5s));
    EXPECT_EQ(sidebar->workspaceFilter(), "T02TIDE");
    ASSERT_TRUE(sidebar->workspaceChip()->isVisible());
    EXPECT_EQ(sidebar->workspaceChip()->workspace().name, "Tidewater Ops");
    EXPECT_FALSE(sidebar->workspaceChip()->showsPicture());
    EXPECT_EQ(listedIds(list), (QStringList{"C05DOCK", "C06SHIPR"}));
    EXPECT_FALSE(chatScreen()->channelView()) << "the picture opened the conversation";
    grabWindow(&window, connectText("workspaces-02-narrowed"));

    // Typing narrows within the workspace.
    QTest::keyClicks(sidebar->searchField(), connectText("ship"));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedIds(list) == QStringList{"C06SHIPR"}; }, 5s)) << qPrintable(listedIds(list).join(u','));

    // The chip's clear button: every workspace again, the text stays.
    clickAt(sidebar->workspaceChip(), sidebar->workspaceChip()->clearRect());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedIds(list) == QStringList{"C06SHIPR", "C04SHIP"}; }, 5s))
        << qPrintable(listedIds(list).join(u',')) << " chip " << sidebar->workspaceChip()->width() << "x"
        << sidebar->workspaceChip()->height() << " filter " << qPrintable(sidebar->workspaceFilter());
    EXPECT_FALSE(sidebar->workspaceChip()->isVisible());
    EXPECT_TRUE(sidebar->workspaceFilter().isEmpty());
    EXPECT_EQ(sidebar->searchField()->text(), "ship");

    // Harbor's picture on #shipping while searching: narrowed to Harbor, with its picture.
    clickAt(list->viewport(), list->workspaceIconRect(connectText("C04SHIP")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedIds(list) == QStringList{"C04SHIP"}; }, 5s)) << qPrintable(listedIds(list).join(u','));
    ASSERT_TRUE(sidebar->workspaceChip()->isVisible());
    EXPECT_EQ(sidebar->workspaceChip()->workspace().name, "Harbor Labs");
    EXPECT_TRUE(sidebar->workspaceChip()->showsPicture());
    grabWindow(&window, connectText("workspaces-03-harbor"));

    // Escape ends the search: text, chip and workspace go, every conversation is back, and
    // a new search starts without a workspace.
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !sidebar->searchField()->isVisible(); }, 5s));
    EXPECT_FALSE(sidebar->workspaceChip()->isVisible());
    EXPECT_TRUE(sidebar->workspaceFilter().isEmpty());
    EXPECT_EQ(listedIds(list), (QStringList{"C05DOCK", "C03PLAN", "C06SHIPR", "C04SHIP"}));
    clickAt(sidebar->searchButton(), sidebar->searchButton()->rect());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return sidebar->searchField()->hasFocus(); }, 5s));
    EXPECT_FALSE(sidebar->workspaceChip()->isVisible());
    EXPECT_EQ(listedIds(list).size(), 4);
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);

    // The rest of a row still opens its conversation.
    const QRect row = list->rowRect(connectText("C05DOCK"));
    clickAt(list->viewport(), QRect(row.center() + QPoint(row.width() / 4, 0), QSize(1, 1)));
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return openView() && openView()->conversation().slackChannel->id == "C05DOCK";
    }, 10s));
}

// A signed-in user who has not used the channel list's settings yet finds the card under
// Channels; folding Channels turns its chevron a quarter back over 300 ms and hides the
// card with the channels, opening it turns it back; the card's button opens the settings
// window on its Chat page and the card is gone, also from the stored preferences.
TEST_F(ChatTabConnectProgram, TheChannelListCardLeadsToTheChatPageOnceAndFoldsWithChannels)
{
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    chat_ui::ConversationList *list = chatScreen()->sidebar()->list();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !list->tutorialButtonRect().isEmpty(); }, 5s));
    EXPECT_GT(list->rowRect(connectText("C03PLAN")).top(), list->tutorialButtonRect().bottom());
    EXPECT_EQ(list->chevronTurn(false), 0.0);
    grabWindow(&window, connectText("tutorial-01-card"));

    // Folded, then opened again: the chevron turns over the animation's time each way.
    for (const bool folding : {true, false}) {
        QElapsedTimer turning;
        turning.start();
        clickAt(list->viewport(), list->sectionRect(false));
        EXPECT_EQ(list->channelsExpanded(), !folding);
        EXPECT_EQ(list->tutorialButtonRect().isEmpty(), folding);
        EXPECT_EQ(list->rowRect(connectText("C03PLAN")).isEmpty(), folding);
        const double end = folding ? -0.25 : 0.0;
        EXPECT_NE(list->chevronTurn(false), end) << "the chevron jumped";
        double halfway = 0;
        quorin::test::spinUntil([&] { return turning.elapsed() >= 120; }, 1s);
        halfway = list->chevronTurn(false);
        if (folding)
            grabWindow(&window, connectText("tutorial-02-folding"));
        ASSERT_TRUE(quorin::test::spinUntil([&] { return list->chevronTurn(false) == end; }, 3s)) << list->chevronTurn(false);
        EXPECT_GE(turning.elapsed(), chat_ui::ConversationList::kChevronTurnMs - 20);
        EXPECT_GT(halfway, -0.25);
        EXPECT_LT(halfway, 0.0);
        EXPECT_EQ(list->chevronTurn(true), 0.0) << "the DMs' chevron turned too";
    }
    EXPECT_FALSE(list->tutorialButtonRect().isEmpty());

    // The card's button: the settings window on its Chat page, the card gone.
    clickAt(list->viewport(), list->tutorialButtonRect());
    preferences::PreferenceWindow *settings = nullptr;
    ASSERT_TRUE(quorin::test::spinUntil([&] { return (settings = preferences::openedPreferenceWindow()) && settings->isVisible(); }, 5s));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return qobject_cast<preferences::ChatSettingsPage *>(settings->currentPage()) != nullptr; }, 5s));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return list->tutorialButtonRect().isEmpty(); }, 5s));
    EXPECT_FALSE(list->rowRect(connectText("C03PLAN")).isEmpty());
    // Stored: read back from the device as the next start reads it.
    startup::AppContainer *container = quorin::test::signedInContainer(gate);
    const LocalPrefEntity stored = quorin::test::runAsync(container->providers().notifier(localPrefControllerProvider)->load(), 10s);
    EXPECT_EQ(stored.isMessageIntegrationTutorialCompleted, true);
    settings->close();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !preferences::openedPreferenceWindow(); }, 5s));
    EXPECT_TRUE(list->tutorialButtonRect().isEmpty());
}

namespace {

// What leads the conversation search field: "glyph", "spinner", "" when neither shows.
QString searchLead(chat_ui::ConversationSidebar *sidebar)
{
    QStringList shown;
    if (sidebar->searchGlyph()->isVisible())
        shown << QStringLiteral("glyph");
    if (sidebar->searchSpinner()->isVisible() && sidebar->searchSpinner()->isSpinning())
        shown << QStringLiteral("spinner");
    return shown.join(u'+');
}

} // namespace

// The open search field starts with the search glyph; while Slack holds the conversation
// list (the title bar's refresh) a spinner stands in its place until the list is answered,
// whether the search was open when the load began or opened while it ran.
TEST_F(ChatThreadChangesProgram, TheSearchFieldSpinsWhileSlackHoldsTheConversationList)
{
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    // The list the start asked for has come: no load is running when the search opens.
    ASSERT_TRUE(quorin::test::spinUntil([] { return channelListLoadingNotifier().value() != true; }, 10s));
    chat_ui::ConversationSidebar *sidebar = chatScreen()->sidebar();
    EXPECT_EQ(searchLead(sidebar), "") << "shown with the search closed";
    clickAt(sidebar->searchButton(), sidebar->searchButton()->rect());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return sidebar->searchField()->hasFocus(); }, 5s));
    EXPECT_EQ(searchLead(sidebar), "glyph");

    shell::RefreshButton *refresh = window.findChild<shell::RefreshButton *>();
    ASSERT_TRUE(refresh);
    const auto reloadHeld = [&] {
        const int before = conversations.requestsTo(connectText("users.conversations"));
        conversations.setDelays(connectText("users.conversations"), {2500});
        ASSERT_NO_FATAL_FAILURE(clickWidget(refresh->findChild<ui::QuorinButton *>()));
        ASSERT_TRUE(quorin::test::spinUntil([&] { return conversations.requestsTo(connectText("users.conversations")) > before; }, 10s));
        conversations.setDelays(connectText("users.conversations"), {});
    };

    // 1. Reloaded with the search open: the spinner while Slack holds the list, then the glyph.
    ASSERT_NO_FATAL_FAILURE(reloadHeld());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return searchLead(sidebar) == "spinner"; }, 5s)) << qPrintable(searchLead(sidebar));
    quorin::test::spin(800ms);
    EXPECT_EQ(searchLead(sidebar), "spinner") << "gone while the list was still held";
    grabWindow(&window, connectText("search-01-loading"));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return searchLead(sidebar) == "glyph"; }, 10s)) << qPrintable(searchLead(sidebar));
    EXPECT_EQ(sidebar->list()->lists().channels.size(), 2);
    QTest::keyClicks(sidebar->searchField(), connectText("ship"));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return listedIds(sidebar->list()) == QStringList{"C04SHIP"}; }, 5s));
    EXPECT_EQ(searchLead(sidebar), "glyph");
    grabWindow(&window, connectText("search-02-loaded"));

    // 2. Closed, reloaded, then opened with Ctrl+F while the load runs: nothing leads the
    // closed field, the open one spins until the answer.
    QTest::keyClick(sidebar->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !sidebar->searchField()->isVisible(); }, 5s));
    ASSERT_NO_FATAL_FAILURE(reloadHeld());
    quorin::test::spin(300ms);
    EXPECT_EQ(searchLead(sidebar), "");
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return sidebar->searchField()->hasFocus(); }, 5s));
    EXPECT_EQ(searchLead(sidebar), "spinner");
    ASSERT_TRUE(quorin::test::spinUntil([&] { return searchLead(sidebar) == "glyph"; }, 10s)) << qPrintable(searchLead(sidebar));
}

// Signed in, the user reacts to a message from the picker and opens it again on another:
// its first section holds the emoji used in the session, then come the workspace's custom
// emoji; a custom one picked goes to Slack by its name, and the chip's tooltip names who
// reacted.
TEST_F(ChatThreadChangesProgram, ThePickerOffersTheSessionsReactionsThenTheWorkspacesCustomEmoji)
{
    using namespace quorin::chat_walkthrough;
    QImage parrot(32, 32, QImage::Format_ARGB32);
    parrot.fill(QColor(0, 160, 80));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    parrot.save(&buffer, "PNG");
    conversations.setFile(connectText("parrot.png"), png);
    conversations.setAnswer(connectText("emoji.list"),
                            QJsonObject{{"ok", true}, {"emoji", QJsonObject{{"party-parrot", conversations.fileUrl(connectText("parrot.png")).toString()},
                                                                          {"yay", "alias:tada"}}}});
    minutesThread();
    conversations.addMessage(connectText("C03PLAN"), QJsonObject{{"type", "message"}, {"user", "U01ANN"},
                                                                 {"text", "Shipped :party-parrot:"}, {"ts", "1757010400.000100"}});
    ASSERT_TRUE(startConnected()) << qPrintable(gate->splash()->failureText());
    chat_ui::ChatChannelView *view = openPlanning(chatScreen());
    ASSERT_TRUE(view);
    chat_ui::ChannelHistoryList *history = view->history();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return shownMessage(history, connectText("Shipped")).has_value(); }, 10s));
    const auto pickFor = [&](const char *ts) -> chat_ui::EmojiPicker * {
        hoverMessage(history, connectText(ts));
        history->viewport()->repaint();
        click(history->viewport(), history->hoverActionRect(connectText(ts), connectText(chat_ui::ChannelHistoryList::kActionReact)));
        chat_ui::EmojiPicker *picker = view->reactionPicker();
        return picker && picker->isVisible() ? picker : nullptr;
    };

    // 1. A Unicode emoji found by its name.
    chat_ui::EmojiPicker *picker = pickFor(kQuestionTs);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->tabs()->highlighted(), 0);
    QTest::keyClicks(picker->searchField(), connectText("rocket"));
    EXPECT_EQ(picker->tabs()->highlighted(), std::nullopt) << "no tab is lit while searching";
    click(picker->grid()->viewport(), picker->emojiRect(connectText("rocket")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return conversations.requestsTo(connectText("reactions.add")) == 1; }, 10s));

    // 2. Again on another message: the session's emoji first, then the custom emoji.
    picker = pickFor("1757010400.000100");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(quorin::test::spinUntil([&] {
        return picker->grid()->sectionTitles().mid(0, 3)
               == QStringList{connectText("Frequently Used"), connectText("Custom"), connectText("Smiley & People")};
    }, 5s)) << qPrintable(picker->grid()->sectionTitles().join(u','));
    EXPECT_EQ(picker->grid()->namesIn(connectText("Frequently Used")), QStringList{connectText("rocket")});
    EXPECT_EQ(picker->grid()->namesIn(connectText("Custom")), (QStringList{connectText("party-parrot"), connectText("yay")}));
    // The tabs lead to their sections.
    click(picker->tabs(), picker->tabs()->tabRect(9));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return picker->grid()->firstVisibleCategory() == 9 || picker->grid()->verticalScrollBar()->value() == picker->grid()->verticalScrollBar()->maximum(); }, 3s));
    click(picker->tabs(), picker->tabs()->tabRect(1));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return picker->grid()->firstVisibleCategory() == 1; }, 3s));
    EXPECT_EQ(picker->tabs()->highlighted(), 1);
    grabWindow(&window, connectText("picker-tabs"));
    click(picker->grid()->viewport(), picker->emojiRect(connectText("party-parrot")));
    ASSERT_TRUE(quorin::test::spinUntil([&] { return conversations.requestsTo(connectText("reactions.add")) == 2; }, 10s));
    EXPECT_EQ(conversations.requests().last().arguments.value("name").toString(), connectText("party-parrot"));

    // 3. The chip's tooltip names who reacted.
    const QRect chip = history->reactionRect(connectText(kQuestionTs), connectText("rocket"));
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseMove(history->viewport(), chip.center() + QPoint(0, 12));
    QTest::mouseMove(history->viewport(), chip.center());
    ASSERT_TRUE(quorin::test::spinUntil([&] { return history->reactionTooltip() != nullptr; }, 3s));
    EXPECT_EQ(history->reactionTooltip()->plainText(), connectText("You"));
    quorin::test::spin(400ms);
    grabWindow(&window, connectText("reaction-tooltip"));
}
