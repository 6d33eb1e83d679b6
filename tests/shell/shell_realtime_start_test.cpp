#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/named_timers.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/notifications/notification_entity.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/shell/shell_realtime.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/support/async_test.h"
#include "tests/shell/task_list_probe.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

constexpr char kPassword[] = "plum-orchard-17";

QStringList notificationColumns()
{
    return {text("id"), text("device_id"), text("user_id"), text("platform"), text("fcm_token"), text("show_task_notification"),
            text("show_gmail_notification"), text("linked_gmails"), text("gmail_server_code"), text("gmail_notification_image"),
            text("show_outlook_mail_notification"), text("linked_outlook_mails"), text("outlook_mail_server_code"),
            text("outlook_mail_notification_image"), text("show_calendar_notification"), text("linked_google_calendars"),
            text("gcal_server_code"), text("gcal_notification_image"), text("linked_slack_teams"), text("token_slack_teams"),
            text("slack_notification_image"), text("show_slack_notification"), text("apns_token"), text("slack_server_code")};
}

// The program's assets with a configuration that names the local backend.
bool makeAssetsFor(const QString &root, const QUrl &backend, const QString &anonKey)
{
    const QDir source(QStringLiteral(QUORIN_SOURCE_DIR "/app/assets"));
    QDir assets(root);
    if (!assets.mkpath(QStringLiteral("assets/config")))
        return false;
    for (const QString &entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == u"config")
            continue;
        if (!QFile::link(source.filePath(entry), assets.filePath(QStringLiteral("assets/") + entry)))
            return false;
    }
    QFile original(source.filePath(QStringLiteral("config/config.json")));
    if (!original.open(QIODevice::ReadOnly))
        return false;
    QJsonObject config = QJsonDocument::fromJson(original.readAll()).object();
    config.insert(text("supabaseUrl"), backend.toString());
    config.insert(text("supabaseAnonKey"), anonKey);
    config.insert(text("encryptAESKey"), text("realtime-start-passphrase"));
    QFile written(assets.filePath(QStringLiteral("assets/config/config.json")));
    return written.open(QIODevice::WriteOnly) && written.write(QJsonDocument(config).toJson()) > 0;
}

} // namespace

// The program as started, signed in against the local backend: rows that another
// device writes reach both task lists through the user channel, and a sign-out deletes
// this device's notification row before the session ends.
TEST(ShellRealtimeStart, AnotherDevicesTaskRowsReachTheTaskListsAndSignOutForgetsThisDevice)
{
    test::TempHome home;
    testpeer::BackendPeer peer;
    ASSERT_TRUE(peer.start());
    peer.addTable({text("users"), {text("id"), text("email"), text("name"), text("badge")}, text("id"), text("id")});
    peer.addTable({text("notifications"), notificationColumns(), text("id"), text("user_id")});
    peer.addTable({text("inbox_config"),
                   {text("id"), text("user_id"), text("date_time"), text("is_read"), text("is_deleted"), text("is_task"),
                    text("updated_at")},
                   text("id"),
                   text("user_id")});
    peer.addTable({text("message_unread"),
                   {text("id"), text("channel_id"), text("team_id"), text("user_id"), text("last_message_user_read_at")},
                   text("id"),
                   text("user_id")});
    testpeer::TaskBackend tasks(peer);
    const QString email = text("nora.lindqvist@example.com");
    const QString userId = peer.createUser(email, text(kPassword));

    QTemporaryDir assetRoot;
    ASSERT_TRUE(makeAssetsFor(assetRoot.path(), peer.url(), peer.anonKey()));
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(assetRoot.path());
    AssetBundle::instance().clearCache();
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    // Another device of the same user, and the session an earlier run left here.
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 3'000;
    backend::BackendClient other(peer.url(), peer.anonKey(), options);
    test::runAsync(other.auth().signInWithPassword(email, text(kPassword)));
    ASSERT_TRUE(other.auth().currentSession());
    test::runAsync(other.from(text("users")).upsert(
        QJsonArray{QJsonObject{{text("id"), userId}, {text("email"), email}, {text("name"), text("Nora Lindqvist")}}}));
    backend::AuthSession stored = *other.auth().currentSession();
    backend::BackendClient here(peer.url(), peer.anonKey(), options);
    test::runAsync(here.auth().signInWithPassword(email, text(kPassword)));
    stored = *here.auth().currentSession();
    backend::FileSessionStore().save(backend::defaultStorageKey(peer.url()), backend::sessionToJson(stored));

    ui::RootHost window;
    ui::installRootHost(&window);
    window.resize(1280, 720);
    const std::vector<startup::AppModule> modules = root::appModules();
    root::SplashGate *gate = root::createAppRoot(modules, &window);
    engine::PluginRegistrar plugins;
    QObject owner;
    QPointer<root::SplashGate> guard(gate);
    startup::AppStart start{plugins, &window, &owner, [guard]() -> startup::AppContainer * {
                                return guard ? guard->currentContainer() : nullptr;
                            }};
    for (const startup::AppModule &module : modules) {
        for (const auto &hook : module.onStart)
            hook(start);
    }
    window.pushPage(gate, QStringLiteral("root"));
    window.show();

    state::ProviderContainer *providers = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container =
            gate->phase() == root::SplashGate::Phase::running ? gate->currentContainer() : nullptr;
        if (!container || container->isDisposed() || !isRealUser(container->providers().read(authControllerProvider)))
            return false;
        if (!container->providers().read(localPrefControllerProvider).valueOrNull())
            return false;
        providers = &container->providers();
        return true;
    }, 20s)) << qPrintable(gate->splash()->failureText());

    const auto deviceId = providers->read(backend::deviceIdProvider);
    ASSERT_TRUE(deviceId.valueOrNull());
    const QString rowId = notificationRowId(userId, *deviceId.valueOrNull());
    const auto rowStored = [&] {
        for (const QJsonValue &row : peer.tableRows(text("notifications"))) {
            if (row.toObject().value(text("id")).toString() == rowId)
                return true;
        }
        return false;
    };
    // The notification controller registered this device after the first frame.
    ASSERT_TRUE(test::spinUntil(rowStored, 10s));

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
    test::runAsync(other.from(text("tasks")).upsert(QJsonArray{test::plannedTaskRow(taskId, userId, text("Book the dentist"))}));
    EXPECT_TRUE(test::spinUntil([&] { return seenWithTitle(text("Book the dentist")); }, 10s));

    test::runAsync(other.from(text("tasks")).upsert(
        QJsonArray{test::plannedTaskRow(taskId, userId, text("Book the dentist for Thursday"))}));
    EXPECT_TRUE(test::spinUntil([&] { return seenWithTitle(text("Book the dentist for Thursday")); }, 10s));
    EXPECT_EQ(test::taskListsSee(*providers, taskId).taskTabCopies, 1);

    test::runAsync(other.from(text("tasks")).eq(text("id"), taskId).remove());
    EXPECT_TRUE(test::spinUntil([&] {
        const test::TaskListsSeen seen = test::taskListsSee(*providers, taskId);
        return !seen.taskTabTitle && !seen.calendarTitle;
    }, 10s));

    const auto auth = providers->notifier(authControllerProvider);
    const UnitResult signedOut = test::runAsync(auth->signOut(), 15s);
    EXPECT_FALSE(signedOut.isFailure());
    EXPECT_FALSE(rowStored());

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    named::cancel(QString::fromLatin1(NotificationRowStore::kSaveThrottleTag));
    other.dispose();
    here.dispose();
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
    AssetBundle::instance().clearCache();
}
