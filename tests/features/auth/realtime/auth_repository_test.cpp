#include "tests/core/backend/backend_fixture.h"

#include "app/core/backend/realtime.h"
#include "app/features/auth/realtime/auth_repository.h"

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromLatin1(s); }

class Channels : public test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        peer.addTable({text("users"), {text("id"), text("name"), text("email")}, text("id"), text("id")});
        peer.addTable({text("inbox_config"), {text("id"), text("user_id"), text("value")}, text("id"), text("user_id")});
        peer.addTable({text("message_unread"),
                       {text("id"), text("channel_id"), text("team_id"), text("user_id"), text("last_message_user_read_at")},
                       text("id"),
                       text("user_id")});
        ann = signedInClient(text("ann@example.com"), &annId);
        // A second sign-in of the same user: the "other client" that writes rows.
        backend::BackendClientOptions o = options();
        o.sessionStore = std::make_shared<backend::MemorySessionStore>();
        writer = makeClient(o);
        test::runAsync(writer->auth().signInWithPassword(text("ann@example.com"), QString::fromLatin1(test::kPassword)));
        repository = std::make_unique<AuthRepository>(ann.get());
        // The user's row exists before the channel: only its updates are followed.
        write(text("users"), {{text("id"), annId}, {text("name"), text("new")}});
    }

    void TearDown() override
    {
        repository.reset();
        writer.reset();
        ann.reset();
    }

    RealtimeHandlers recordingHandlers()
    {
        RealtimeHandlers h;
        h.onInboxConfigDeleted = [this](const QString &id) { log << text("inboxDeleted:") + id; };
        h.onTaskDeleted = [this](const QString &id) { log << text("taskDeleted:") + id; };
        h.onGoogleCalendarChanged = [this](const QString &id) { log << text("gcal:") + id; };
        h.onGmailChanged = [this](const QString &history, const QString &email) {
            log << QString(text("gmail:") + history + u'/' + email);
        };
        h.onOutlookCalendarChanged = [this](const QString &id) { log << text("outlookCal:") + id; };
        h.onOutlookMailChanged = [this](const QString &id, const QString &email, const QString &type) {
            log << QString(text("outlookMail:") + id + u'/' + email + u'/' + type);
        };
        h.onSlackEvent = [this](const realtime::MessageEventEntity &event) {
            log << QString(text("slack:") + event.event.value(text("type")).toString() + u'/' + event.event.value(text("team")).toString());
        };
        h.onUserChanged = [this](const UserEntity &user) { log << QString(text("user:") + user.name.value_or(QString())); };
        h.onInboxConfigChanged = [this](const realtime::InboxConfigEntity &config) { log << text("inbox:") + config.id; };
        h.onMessageUnreadChanged = [this](const realtime::MessageUnreadEntity &unread) {
            log << QString(text("unread:") + unread.id + u'/' + unread.lastMessageUserReadAt.toString(Qt::ISODate));
        };
        h.onTaskChanged = [this](const realtime::TaskEntity &task) {
            log << QString(text("task:") + task.id + u'/' + task.row.value(text("title")).toString());
        };
        return h;
    }

    void subscribeBoth()
    {
        test::runAsync(repository->subscribeDeviceChannel(deviceId, [this](const QJsonObject &message) {
            log << QString(text("push:") + message.value(text("payload")).toObject().value(text("title")).toString());
        }));
        test::runAsync(repository->subscribeRealtime(recordingHandlers()));
        ASSERT_TRUE(test::spinUntil([&] { return joinedChannels() == 2; }, 3s));
    }

    int joinedChannels() const
    {
        int joined = 0;
        for (backend::RealtimeChannel *channel : ann->realtime().channels())
            joined += channel->state() == backend::RealtimeChannel::State::joined;
        return joined;
    }

    // Waits for `entry` within a second, then a little more to see no second delivery.
    void expectDeliveredOnce(const QString &entry)
    {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(test::spinUntil([&] { return log.contains(entry); }, 1s)) << qPrintable(entry) << " never came";
        EXPECT_LT(clock.elapsed(), 1000);
        test::spin(150ms);
        EXPECT_EQ(log.count(entry), 1) << qPrintable(entry);
    }

    void write(const QString &table, const QJsonObject &row) { test::runAsync(writer->from(table).upsert(QJsonArray{row})); }

    QString annId;
    const QString deviceId = text("device-7");
    std::unique_ptr<backend::BackendClient> ann;
    std::unique_ptr<backend::BackendClient> writer;
    std::unique_ptr<AuthRepository> repository;
    QStringList log;
};

TEST_F(Channels, RowsWrittenElsewhereReachTheirHandlersOnce)
{
    subscribeBoth();
    EXPECT_TRUE(repository->isRealtimeSubscribed());
    EXPECT_TRUE(repository->isDeviceChannelSubscribed());

    write(text("users"), {{text("id"), annId}, {text("name"), text("Ann")}});
    expectDeliveredOnce(text("user:Ann"));
    write(text("users"), {{text("id"), annId}, {text("name"), text("Ann B")}});
    expectDeliveredOnce(text("user:Ann B"));

    write(text("tasks"), {{text("id"), text("t1")}, {text("owner_id"), annId}, {text("title"), text("first")}});
    expectDeliveredOnce(text("task:t1/first"));
    write(text("tasks"), {{text("id"), text("t1")}, {text("owner_id"), annId}, {text("title"), text("second")}});
    expectDeliveredOnce(text("task:t1/second"));
    test::runAsync(writer->from(text("tasks")).eq(text("id"), text("t1")).remove());
    expectDeliveredOnce(text("taskDeleted:t1"));

    write(text("inbox_config"), {{text("id"), text("i1")}, {text("user_id"), annId}, {text("value"), text("{}")}});
    expectDeliveredOnce(text("inbox:i1"));
    test::runAsync(writer->from(text("inbox_config")).eq(text("id"), text("i1")).remove());
    expectDeliveredOnce(text("inboxDeleted:i1"));

    write(text("message_unread"), {{text("id"), text("u1")},
                                   {text("channel_id"), text("C1")},
                                   {text("team_id"), text("T1")},
                                   {text("user_id"), annId},
                                   {text("last_message_user_read_at"), text("2026-03-01T10:00:00Z")}});
    expectDeliveredOnce(text("unread:u1/2026-03-01T10:00:00Z"));
}

TEST_F(Channels, RowsThatCannotBeReadAreDroppedAndTheChannelGoesOn)
{
    subscribeBoth();
    // No read time: the unread record cannot be built.
    write(text("message_unread"), {{text("id"), text("u1")}, {text("channel_id"), text("C1")}, {text("team_id"), text("T1")},
                                   {text("user_id"), annId}});
    write(text("message_unread"), {{text("id"), text("u2")}, {text("channel_id"), text("C1")}, {text("team_id"), text("T1")},
                                   {text("user_id"), annId}, {text("last_message_user_read_at"), text("yesterday")}});
    write(text("tasks"), {{text("id"), text("t2")}, {text("owner_id"), annId}, {text("title"), text("ok")}});
    expectDeliveredOnce(text("task:t2/ok"));
    EXPECT_EQ(log, QStringList{text("task:t2/ok")});
}

TEST_F(Channels, BroadcastsReachTheirHandlersAndBadPayloadsAreDropped)
{
    subscribeBoth();
    const QString topic = text("realtime:") + annId;
    const QString huge(200'000, u'x');
    const QJsonObject slackMessage{{text("body"), QJsonObject{{text("event"), QJsonObject{{text("type"), text("message")}}}}},
                                   {text("teamId"), text("T9")}};
    struct Case {
        const char *event;
        QJsonObject payload;
        QString expected; // empty: dropped
    };
    const QList<Case> cases{
        {"gcal_changed", {{text("calendarId"), text("cal-1")}}, text("gcal:cal-1")},
        {"gcal_changed", {}, {}},
        {"gcal_changed", {{text("calendarId"), 12}}, {}},
        {"gcal_changed", {{text("calendarId"), huge}}, {}},
        {"gmail_changed", {{text("historyId"), text("77")}, {text("email"), text("a@example.com")}}, text("gmail:77/a@example.com")},
        {"gmail_changed", {{text("historyId"), 77}, {text("email"), text("a@example.com")}}, {}},
        {"gmail_changed", {{text("historyId"), text("78")}}, {}},
        {"outlook_cal_changed", {{text("eventId"), text("e1")}}, text("outlookCal:e1")},
        {"outlook_cal_changed", {{text("eventId"), QJsonArray{}}}, {}},
        {"outlook_mail_changed",
         {{text("messageId"), text("m1")}, {text("email"), text("o@example.org")}, {text("changeType"), text("created")}},
         text("outlookMail:m1/o@example.org/created")},
        {"outlook_mail_changed", {{text("messageId"), text("m2")}, {text("email"), text("o@example.org")}}, {}},
        {"slack_changed", slackMessage, text("slack:message/T9")},
        {"slack_changed",
         {{text("body"), QJsonObject{{text("event"), QJsonObject{{text("type"), text("reaction_added")}}}}}, {text("teamId"), text("T9")}},
         text("slack:reaction_added/T9")},
        {"slack_changed",
         {{text("body"), QJsonObject{{text("event"), QJsonObject{{text("type"), text("channel_created")}}}}}, {text("teamId"), text("T9")}},
         {}},
        {"slack_changed", {{text("body"), text("not an object")}, {text("teamId"), text("T9")}}, {}},
        {"slack_changed", {{text("body"), slackMessage.value(text("body"))}, {text("teamId"), 5}}, {}},
        {"slack_changed", {{text("body"), QJsonObject{}}, {text("teamId"), text("T9")}}, {}},
    };
    for (const Case &c : cases) {
        log.clear();
        peer.broadcast(topic, QString::fromLatin1(c.event), c.payload);
        // A good event after each case shows the channel still works and orders the log.
        peer.broadcast(topic, text("gcal_changed"), {{text("calendarId"), text("probe")}});
        ASSERT_TRUE(test::spinUntil([&] { return log.contains(text("gcal:probe")); }, 1s)) << c.event;
        QStringList expected;
        if (!c.expected.isEmpty())
            expected << c.expected;
        expected << text("gcal:probe");
        EXPECT_EQ(log, expected) << c.event << " " << qPrintable(QJsonDocument(c.payload).toJson(QJsonDocument::Compact).left(120));
    }

    // The device channel hears only its own event.
    log.clear();
    peer.broadcast(text("realtime:") + deviceId, text("gcal_changed"), {{text("calendarId"), text("wrong channel")}});
    peer.broadcast(text("realtime:") + deviceId, text("notification_sent"), {{text("title"), text("Hello")}});
    expectDeliveredOnce(text("push:Hello"));
    EXPECT_EQ(log, QStringList{text("push:Hello")});
}

TEST_F(Channels, AKilledSocketRejoinsBothChannelsWithEveryHandlerOnce)
{
    subscribeBoth();
    const int connectionsBefore = peer.realtimeConnections();
    peer.dropRealtimeConnections();
    ASSERT_TRUE(test::spinUntil([&] { return joinedChannels() < 2; }, 2s));
    ASSERT_TRUE(test::spinUntil([&] { return joinedChannels() == 2 && peer.realtimeConnections() == connectionsBefore; }, 5s));
    EXPECT_TRUE(repository->isRealtimeSubscribed());
    EXPECT_TRUE(repository->isDeviceChannelSubscribed());
    EXPECT_EQ(ann->realtime().channels().size(), 2);

    write(text("tasks"), {{text("id"), text("t3")}, {text("owner_id"), annId}, {text("title"), text("after")}});
    expectDeliveredOnce(text("task:t3/after"));
    write(text("users"), {{text("id"), annId}, {text("name"), text("Back")}});
    expectDeliveredOnce(text("user:Back"));
    peer.broadcast(text("realtime:") + annId, text("gcal_changed"), {{text("calendarId"), text("c")}});
    expectDeliveredOnce(text("gcal:c"));
    peer.broadcast(text("realtime:") + deviceId, text("notification_sent"), {{text("title"), text("again")}});
    expectDeliveredOnce(text("push:again"));
}

TEST_F(Channels, ResubscribingReplacesTheChannelAndWithoutASessionNothingIsJoined)
{
    subscribeBoth();
    test::runAsync(repository->subscribeRealtime(recordingHandlers()));
    ASSERT_TRUE(test::spinUntil([&] { return joinedChannels() == 2; }, 3s));
    EXPECT_EQ(ann->realtime().channels().size(), 2);
    write(text("tasks"), {{text("id"), text("t4")}, {text("owner_id"), annId}, {text("title"), text("once")}});
    expectDeliveredOnce(text("task:t4/once"));

    auto anonymous = makeClient();
    AuthRepository signedOut(anonymous.get());
    test::runAsync(signedOut.subscribeRealtime(recordingHandlers()));
    EXPECT_TRUE(anonymous->realtime().channels().isEmpty());
    EXPECT_FALSE(signedOut.isRealtimeSubscribed());
}

TEST_F(Channels, AThrowingHandlerDoesNotStopTheChannel)
{
    RealtimeHandlers handlers = recordingHandlers();
    handlers.onGoogleCalendarChanged = [this](const QString &id) {
        log << text("gcal:") + id;
        throw std::runtime_error("handler bug");
    };
    test::runAsync(repository->subscribeRealtime(handlers));
    ASSERT_TRUE(test::spinUntil([&] { return joinedChannels() == 1; }, 3s));
    peer.broadcast(text("realtime:") + annId, text("gcal_changed"), {{text("calendarId"), text("a")}});
    peer.broadcast(text("realtime:") + annId, text("gcal_changed"), {{text("calendarId"), text("b")}});
    expectDeliveredOnce(text("gcal:b"));
    EXPECT_EQ(log, (QStringList{text("gcal:a"), text("gcal:b")}));
}

TEST_F(Channels, EmptyMemberRowsSendNothing)
{
    peer.clearRequests();
    EXPECT_TRUE(test::runAsync(repository->upsertMessageMemberInfo({})));
    EXPECT_TRUE(peer.requests().isEmpty());
}

} // namespace

namespace {

TEST(SignInEvent, NamesSignUpsAndLogInsByTheirTimes)
{
    struct Case {
        const char *created;
        const char *lastSignIn;
        QJsonValue provider;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"2026-01-01T10:00:00.000Z", "2026-01-01T10:00:09.900Z", text("email"), text("signup_email_success")},
        {"2026-01-01T10:00:00.000Z", "2026-01-01T10:00:10.000Z", text("google"), text("login_google_success")},
        {"2026-01-01T10:00:00Z", "2026-03-01T10:00:00Z", QJsonValue(), text("login_null_success")},
        {"2026-01-01T10:00:00Z", "", text("email"), std::nullopt},
        {"", "2026-01-01T10:00:00Z", text("email"), std::nullopt},
    };
    for (const Case &c : cases) {
        QJsonObject user{{text("created_at"), text(c.created)}, {text("last_sign_in_at"), text(c.lastSignIn)}};
        if (!c.provider.isUndefined())
            user.insert(text("app_metadata"), QJsonObject{{text("provider"), c.provider}});
        EXPECT_EQ(signInEventName(user), c.expected) << c.lastSignIn;
    }
}

TEST_F(Channels, TheAuthStateListenerHandsOnTheUserAndASignOutClosesTheRealtimeConnection)
{
    subscribeBoth();
    QList<std::optional<QString>> users;
    AuthStateHooks hooks;
    hooks.onUser = [&](const std::optional<UserEntity> &user) { users << (user ? std::optional<QString>(user->id) : std::nullopt); };
    hooks.currentUser = [this]() -> std::optional<UserEntity> {
        if (!ann->auth().currentSession())
            return std::nullopt;
        UserEntity user;
        user.id = ann->auth().currentSession()->user.id();
        return user;
    };
    repository->listenAuthState(hooks);
    ASSERT_TRUE(test::spinUntil([&] { return !users.isEmpty(); }, 1s));
    EXPECT_EQ(users.first(), annId) << "the initial session";

    test::runAsync(ann->auth().signOut());
    ASSERT_TRUE(test::spinUntil([&] { return users.size() >= 2; }, 2s));
    EXPECT_EQ(users.last(), std::nullopt);
    EXPECT_TRUE(ann->realtime().channels().isEmpty());
    EXPECT_FALSE(repository->isRealtimeSubscribed());
    EXPECT_FALSE(repository->isDeviceChannelSubscribed());
}

int reauthenticationRequests(const testpeer::BackendPeer &peer)
{
    int count = 0;
    for (const testpeer::PeerRequest &request : peer.requests())
        count += request.path == u"/auth/v1/reauthenticate" && request.method == "GET";
    return count;
}

TEST_F(Channels, AMissingSessionErrorAsksForReauthenticationAndOtherErrorsAreIgnored)
{
    struct Case {
        const char *what;
        backend::BackendError error;
        int requests;
    };
    const QList<Case> cases{
        {"missing session", backend::BackendError(0, text("session_missing"), QString::fromLatin1(backend::kSessionMissingMessage)), 1},
        {"refused refresh", backend::BackendError(400, text("refresh_token_not_found"), text("Invalid Refresh Token: Refresh Token Not Found")), 0},
        {"transport", backend::BackendError(0, text("network"), text("Connection refused")), 0},
        {"another message of the same code", backend::BackendError(0, text("session_missing"), text("no session")), 0},
    };
    for (const Case &c : cases) {
        const int before = reauthenticationRequests(peer);
        handleAuthStateError(ann.get(), c.error);
        test::spin(150ms);
        EXPECT_EQ(reauthenticationRequests(peer) - before, c.requests) << c.what;
    }
    // Without a client or a session nothing is sent and nothing escapes.
    handleAuthStateError(nullptr, cases[0].error);
    auto signedOut = makeClient();
    handleAuthStateError(signedOut.get(), cases[0].error);
    test::spin(100ms);
    EXPECT_EQ(reauthenticationRequests(peer), 1);
}

} // namespace
