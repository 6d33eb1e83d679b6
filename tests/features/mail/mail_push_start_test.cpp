/*
 * Starts the program inside the test process against local backend, Gmail and Graph peers, and
 * follows mail from a signed-in start to push notices on the user's channel. Tables, assets,
 * session, connected accounts and the left-over outbox row must be in place before startProgram,
 * because the start reads them. From then on the test polls the peers' recorded requests and the
 * shown list, and acts only by adding mail and broadcasting notices. The asset root and the
 * executable path apply to the whole process, so both are set back at the end.
 */
#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/features/mail/data/mime/mail_from_mime.h"
#include "app/features/mail/data/mime/mime_message.h"
#include "app/root/app_root.h"
#include "app/root/splash_gate.h"
#include "app/shell/shell_realtime.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/features/mail/mail_fixtures.h"
#include "tests/features/mail/mime_fixtures.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/peers/gmail/gmail_peer.h"
#include "tests/peers/graph_mail/graph_mail_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("larch-meadow-42");
const QString kUser = QStringLiteral("ines.moreau@example.com");
const QString kGmail = QStringLiteral("ines.moreau@gmail.example");
const QString kOutlook = QStringLiteral("ines.moreau@outlook.example");

// Every column a saved user row may carry.
QStringList userColumns()
{
    // The column names are the keys of a saved sample row, so the peer's table follows that
    // fixture and no second list has to be kept in step.
    QFile fixture(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/tests/features/auth/data/fixtures/user_full.json"));
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(fixture.readAll()).object().keys();
}

QJsonObject storedHistoryIds(const testpeer::BackendPeer &peer)
{
    // Looks only at the first row, which is enough as the test creates one user. A missing row or
    // a column not yet written gives an empty object, so this can be polled before the start has
    // stored anything. The result maps a mail address to its history id.
    const QJsonArray rows = peer.tableRows(QStringLiteral("users"));
    return rows.isEmpty() ? QJsonObject() : rows.first().toObject().value(QStringLiteral("last_gmail_history_ids")).toObject();
}

QStringList inboxIds(state::ProviderContainer &providers, const QString &account = kGmail)
{
    QStringList ids;
    // Reads the view the list shows at this moment, which is the inbox as nothing here selects
    // another. While the list has no value the result is empty, so callers can poll from the
    // beginning.
    const state::AsyncValue<MailPages> pages = providers.read(mailListControllerProvider);
    if (const MailPages *shown = pages.valueOrNull()) {
        for (const MailEntity &mail : shown->value(account).messages)
            ids << mail.messageIdOf().value_or(QString());
    }
    return ids;
}

} // namespace

// The program as started for a signed-in user with a Gmail and an Outlook account: the
// start renews the Gmail watch, keeps its history id with the user, subscribes to the
// Outlook mailbox and puts a mail the last run left inside its Undo window back as a
// draft; a "gmail_changed" or "outlook_mail_changed" notice on the user's channel brings
// the new mail into the shown list once, however often it comes.
TEST(MailPushStart, TheStartWatchesTheMailboxAndANoticeOnTheUsersChannelBringsItsMailOnce)
{
    // Declared first and so destroyed last: whatever the test and the program keep under this home
    // ends before it does.
    test::TempHome home;
    testpeer::BackendPeer backendPeer;
    ASSERT_TRUE(backendPeer.start());
    // The last two arguments name the key column and the column that ties a row to its user. In
    // this table the id is both; the tables below use user_id or owner_id.
    backendPeer.addTable({QStringLiteral("users"), userColumns(), QStringLiteral("id"), QStringLiteral("id")});
    // The other tables the user's channel follows, so that it joins.
    const testpeer::TaskBackend tasks(backendPeer);
    backendPeer.addTable({QStringLiteral("inbox_config"),
                          {"id", "user_id", "date_time", "is_read", "is_deleted", "is_task", "updated_at"},
                          QStringLiteral("id"),
                          QStringLiteral("user_id")});
    backendPeer.addTable({QStringLiteral("message_unread"),
                          {"id", "channel_id", "team_id", "user_id", "last_message_user_read_at"},
                          QStringLiteral("id"),
                          QStringLiteral("user_id")});
    backendPeer.addTable({QStringLiteral("global_config"), {"id", "json_value", "owner_id"}, QStringLiteral("id"),
                          QStringLiteral("owner_id")});
    // The id is needed three times: for the user's row, for its owner check in the tables and for
    // the topic of the realtime channel.
    const QString userId = backendPeer.createUser(kUser, kPassword);

    QTemporaryDir assetRoot;
    // Kept so that the end of the test can point the bundle back to where it was.
    const QString previousRoot = AssetBundle::instance().root();
    // The deployment settings of both push channels, which the shipped configuration
    // leaves empty.
    ASSERT_TRUE(test::makeAssetsFor(quorin::test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(), backendPeer.url(),
                                    backendPeer.anonKey(),
                                    QJsonObject{{"gmailCloudProjectId", "quorin-tests"},
                                                {"outlookMailNotificationUrl", "https://hooks.example/outlook-mail"}}));
    AssetBundle::instance().setRoot(assetRoot.path());
    // Cleared after the root has moved, so that nothing read from the earlier root is served in
    // place of the new files.
    AssetBundle::instance().clearCache();
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    // The user's row and session as an earlier run left them.
    backend::BackendClientOptions options;
    // Keeps this client's session in memory. The file that the program reads is written once, on
    // purpose, further down.
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 3'000;
    backend::BackendClient earlier(backendPeer.url(), backendPeer.anonKey(), options);
    test::runAsync(earlier.auth().signInWithPassword(kUser, kPassword));
    ASSERT_TRUE(earlier.auth().currentSession());
    // Sent through the client that has just signed in, so the row is written as the user it
    // belongs to.
    test::runAsync(earlier.from(QStringLiteral("users"))
                       .upsert(QJsonArray{QJsonObject{{"id", userId}, {"email", kUser}, {"name", "Ines Moreau"}}}));
    // Stored under the key made from this backend's address, where the started program looks for
    // its session. That is what lets it start signed in, with no login step.
    backend::FileSessionStore().save(backend::defaultStorageKey(backendPeer.url()),
                                     backend::sessionToJson(*earlier.auth().currentSession()));

    test::GmailPeer gmail;
    // The connected Gmail account below gets the same text as its access token, so the program's
    // requests carry what this peer expects.
    gmail.setAccessToken(QStringLiteral("ya29.ines"));
    gmail.addThread(mail_test::gmailThreadJson("t1", {mail_test::gmailMessageJson("m1", "t1", {"INBOX"}, "Welcome aboard")}));
    setGmailApiRoot(gmail.baseUrl());
    // Batched requests have a root of their own. With only one of the two set, the other kind of
    // request would not reach the peer.
    setGoogleBatchBaseUrl(gmail.batch().baseUrl());
    // Credentials cached in this process by an earlier test must not be used in place of the ones
    // stored below.
    integrations::resetCredentialsCache();
    // Connected accounts with access tokens good for an hour.
    const auto connected = [](const QString &email, OAuthType type, const QString &access) {
        OAuthEntity account;
        account.email = email;
        account.type = type;
        account.refreshToken = QStringLiteral("refresh-") + access;
        // With 3600 s left the token outlasts the test, so neither account has to renew it on the
        // way.
        account.accessToken =
            integrations::TokenRecord{QStringLiteral("Bearer"), access, QDateTime::currentDateTimeUtc().addSecs(3600)}.toJson();
        return account;
    };
    // And an Outlook account of the same user, on a local Graph mailbox with an empty inbox.
    test::GraphMailPeer graph;
    graph.setAccessToken(QStringLiteral("EwB.ines"));
    // The drafts folder has an id that differs from its well-known name, and the draft count
    // further down looks for that id.
    graph.setFolders(QJsonArray{QJsonObject{{"id", "inbox"}, {"wellKnownName", "inbox"}},
                                QJsonObject{{"id", "drafts-id"}, {"wellKnownName", "drafts"}}});
    setGraphMailApiRoot(graph.graphRoot());
    LocalPrefEntity stored;
    stored.mailOAuths = QList<OAuthEntity>{connected(kGmail, OAuthType::google, QStringLiteral("ya29.ines")),
                                           connected(kOutlook, OAuthType::microsoft, QStringLiteral("EwB.ines"))};
    // Written before the program starts, as the accounts in this record are what the wait after
    // the start looks for.
    test::storePrefRecord(stored);

    // A mail of that account an earlier run left inside its Undo window, as the outbox
    // keeps it on disk.
    ComposedMail left = test::newMail();
    left.from = MimeAddress{QStringLiteral("Ines Moreau"), kOutlook};
    // No other mail in the test has this subject, so the draft can be found by it later.
    left.subject = QStringLiteral("Offer letter, signed");
    const MailEntity leftover =
        mailEntityFromMime(std::nullopt, MailUserEntity{kOutlook, QStringLiteral("Ines Moreau"), MailEntityType::microsoft},
                           MailEntityType::microsoft, std::nullopt, MimeMessage::compose(left), left.subject);
    // The outbox is one JSON object from row key to mail, stored as a single text under one cache
    // entry.
    const QJsonObject outboxRows{{"left-over", leftover.toJson()}};
    QCoro::waitFor(db::appDatabase().writeCacheEntries(
        {{QStringLiteral("mail_outbox"), QString::fromUtf8(QJsonDocument(outboxRows).toJson(QJsonDocument::Compact))}}));
    // Flushed so that the row has reached the database before the program opens its outbox.
    QCoro::waitFor(db::appDatabase().flushCacheEntries());

    // Begins signed out, so that a value left by an earlier test cannot pass for the sign-in this
    // start has to make.
    signedInNotifier().setValue(false);
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    // Set by the poll below. It points into the signed-in container and is valid only as long as
    // that container lives.
    state::ProviderContainer *providers = nullptr;
    // Ready means a signed-in container that is not disposed, a real user in it, and loaded
    // preferences with at least one mail account. The container is asked for anew on each round,
    // so one that was disposed in the meantime is not used.
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container = test::signedInContainer(gate);
        if (!container || container->isDisposed() || !isRealUser(container->providers().read(authControllerProvider)))
            return false;
        const state::AsyncValue<LocalPrefEntity> loaded = container->providers().read(localPrefControllerProvider);
        const LocalPrefEntity *prefs = loaded.valueOrNull();
        if (!prefs || !prefs->mailOAuths || prefs->mailOAuths->isEmpty())
            return false;
        providers = &container->providers();
        return true;
    }, 20s)) << qPrintable(gate->splash()->failureText());

    // The start's last step watches the mailbox and keeps its history id with the user.
    const QString started = QString::number(gmail.historyId());
    EXPECT_TRUE(test::spinUntil([&] { return storedHistoryIds(backendPeer).value(kGmail).toString() == started; }, 15s))
        << QJsonDocument(storedHistoryIds(backendPeer)).toJson().toStdString();
    // A stored id alone would not prove the watch was renewed, so the peer must also have seen the
    // request.
    EXPECT_FALSE(gmail.requestsTo(test::gmailPeerPath({"watch"})).isEmpty());
    EXPECT_TRUE(test::spinUntil([&] { return graph.subscriptions().size() == 1; }, 10s));
    // The left-over mail is back as a draft of its account, never sent.
    const auto draftsOf = [&](const QString &subject) {
        int drafts = 0;
        for (const QJsonValue &message : graph.messages()) {
            const QJsonObject object = message.toObject();
            // Counts a message only if subject and folder both match: the comparison gives a bool,
            // which adds 0 or 1.
            drafts += object.value("subject").toString() == subject && object.value("parentFolderId").toString() == "drafts-id";
        }
        return drafts;
    };
    EXPECT_TRUE(test::spinUntil([&] { return draftsOf(left.subject) == 1; }, 10s));
    // Goes through what the peer has received so far. For a path of fewer than four segments
    // value(3) gives an empty string, so such requests pass without a length check.
    for (const test::GraphMailPeer::Request &request : graph.requests())
        EXPECT_NE(request.segments.value(3), QStringLiteral("send"));
    // What is streamed after the assertion is built only when it fails: the shown ids, the
    // requests Gmail received and the accounts in the list.
    ASSERT_TRUE(test::spinUntil([&] { return inboxIds(*providers) == QStringList{"m1"}; }, 30s))
        << inboxIds(*providers).join(',').toStdString() << " " << [&] {
               QString all;
               for (const auto &r : gmail.requests()) all += r.method + " " + r.rawPath + "?" + r.query.toString() + "\n";
               for (const auto &k : providers->read(mailListControllerProvider).valueOrNull()->keys()) all += "key " + k + "\n";
               return all.toStdString();
           }();

    {
        // The user's channel as the shell joins it once the window is in front.
        shell::ShellRealtime realtime(*providers);
        // The realtime object lives in this block only, so it is gone before the program and its
        // providers are taken down.
        realtime.startRealtimeSubscriptions(true);
        const auto userChannelJoined = [&] {
            // Looks for a Phoenix join of the topic "realtime:" plus the user's id. A notice
            // broadcast before the join would reach nobody, so the test waits for this first.
            for (const QJsonObject &message : backendPeer.realtimeReceived()) {
                if (message.value("event").toString() == "phx_join"
                    && message.value("topic").toString() == QStringLiteral("realtime:") + userId)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(test::spinUntil(userChannelJoined, 10s));
        // The start's own loads of the list are over before the notices come.
        ASSERT_TRUE(test::spinUntil([&] { return !mailListLoadingNotifier().value() && inboxIds(*providers) == QStringList{"m1"}; }, 30s));
        // Gives work the start may still have queued half a second to run, so that it is not
        // mistaken for an effect of the notices.
        test::spin(500ms);

        // The start ids of the history requests the peer has seen, oldest first. The checks below
        // take entry 0 for the first notice and entry 1 for its repeat, so the start itself must
        // not have listed history.
        const auto historyStarts = [&] {
            QStringList starts;
            for (const test::GmailPeer::Request &request : gmail.requestsTo(test::gmailPeerPath({"history"})))
                starts << request.query.queryItemValue(QStringLiteral("startHistoryId"));
            return starts;
        };
        // Gmail's notice names the mailbox's history id after the change: the change is
        // listed from the id kept with the user, and the listing's own id is kept next.
        gmail.addMessage(mail_test::gmailMessageJson("m2", "t2", {"INBOX", "UNREAD"}, "Your tickets for Saturday"));
        // Read after the message was added, so it already covers m2.
        const QString notified = QString::number(gmail.historyId());
        const QJsonObject notice{{"historyId", notified}, {"email", kGmail}};
        backendPeer.broadcast(QStringLiteral("realtime:") + userId, QStringLiteral("gmail_changed"), notice);
        EXPECT_TRUE(test::spinUntil([&] { return inboxIds(*providers) == QStringList({"m1", "m2"}); }, 10s))
            << inboxIds(*providers).join(',').toStdString();
        // The listing has to begin from the stored id and not from the one in the notice: the
        // history after that one no longer contains m2, and the mail would be missed.
        EXPECT_EQ(historyStarts().value(0), started);
        // The stored id must move on to the notice's, as the next listing starts from it.
        EXPECT_TRUE(test::spinUntil([&] { return storedHistoryIds(backendPeer).value(kGmail).toString() == notified; }, 10s))
            << QJsonDocument(storedHistoryIds(backendPeer)).toJson().toStdString();

        // The same notice again lists from the kept id, and nothing shows twice.
        backendPeer.broadcast(QStringLiteral("realtime:") + userId, QStringLiteral("gmail_changed"), notice);
        // Waits until the repeat has led to a listing of its own. Otherwise an unchanged list
        // could simply mean that the notice had not been handled yet.
        EXPECT_TRUE(test::spinUntil([&] { return historyStarts().size() == 2; }, 10s)) << historyStarts().join(',').toStdString();
        EXPECT_EQ(historyStarts().value(1), notified);
        EXPECT_EQ(inboxIds(*providers), QStringList({"m1", "m2"}));
        // One fetch of t2 in all: the second listing began at the id that already covers m2, so it
        // gave no reason to read the thread again.
        EXPECT_EQ(gmail.requestsTo(test::gmailPeerPath({"threads", "t2"})).size(), 1);

        // An Outlook arrival told on the same channel is read from Graph and shown once,
        // however often it is told.
        const QDateTime received = QDateTime::currentDateTimeUtc().addSecs(-60);
        graph.setMessages(QJsonArray{QJsonObject{{"id", "o1"},
                                                 {"conversationId", "conv-o1"},
                                                 {"subject", "Site visit on Thursday"},
                                                 {"parentFolderId", "inbox"},
                                                 {"isRead", false},
                                                 {"receivedDateTime", received.toString(Qt::ISODate)},
                                                 {"createdDateTime", received.toString(Qt::ISODate)},
                                                 {"lastModifiedDateTime", received.addSecs(2).toString(Qt::ISODate)}}});
        // Unlike Gmail's notice, this one names the message itself, so no history id takes part on
        // the Outlook side.
        const QJsonObject arrival{{"messageId", "o1"}, {"email", kOutlook}, {"changeType", "created"}};
        backendPeer.broadcast(QStringLiteral("realtime:") + userId, QStringLiteral("outlook_mail_changed"), arrival);
        EXPECT_TRUE(test::spinUntil([&] { return inboxIds(*providers, kOutlook) == QStringList{"o1"}; }, 10s))
            << inboxIds(*providers, kOutlook).join(',').toStdString();
        backendPeer.broadcast(QStringLiteral("realtime:") + userId, QStringLiteral("outlook_mail_changed"), arrival);
        // No request is counted for this repeat, so it gets a fixed half second before the list is
        // compared.
        test::spin(500ms);
        EXPECT_EQ(inboxIds(*providers, kOutlook), QStringList{"o1"});
    }

    // Lets a switch still in progress settle before the gate is deleted. The result is not
    // checked, so the teardown goes on after 10 s in either case.
    test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
    // Closes the routes on top one by one and leaves the bottom one in place.
    while (window.routes().size() > 1)
        window.pop();
    // Deleted by hand while the window, plugins, owner and modules given to startProgram still
    // exist.
    delete gate;
    earlier.dispose();
    mail_test::restoreMailServices();
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
    // Again cleared after the root has moved, since files cached from the temporary directory must
    // not outlive it.
    AssetBundle::instance().clearCache();
}
