/*
 * Tests the realtime channels of the client against the peer's websocket endpoint: joining, row
 * changes, broadcasts, heartbeats, rejoining and leaving. The usual path is that userChannel
 * registers handlers and subscribes, the test waits for a subscribed status, then makes the peer
 * or another client cause an event. Handlers append to the fixture's lists, and the tests spin the
 * event loop until those lists reach the expected size. Where something must not happen, a test
 * spins a little longer and checks that the count has stayed the same. The last test speaks to the
 * endpoint through a bare socket, without the client.
 */
#include "tests/core/backend/backend_fixture.h"

#include "app/core/backend/realtime.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

using namespace quorin;
using namespace quorin::backend;
using namespace std::chrono_literals;

namespace {

// The context of the handlers of these tests; it lives as long as the process.
QObject *handlerContext()
{
    static QObject object;
    return &object;
}


// Holds Ann, who is signed in before each test, and the lists in which the handlers record what
// they were told. Several channels may write to the same lists, so a count covers all of them.
class Realtime : public test::BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        ann = signedInClient(QStringLiteral("ann@example.com"), &annId);
    }

    // Members are destroyed in reverse order, so the lists below would go before the client.
    // Ending the client here means that its channels cannot report into a list that no longer
    // exists.
    void TearDown() override { ann.reset(); }

    // A user channel with row changes of the user's tasks and one broadcast event.
    RealtimeChannel *userChannel(BackendClient &client, const QString &userId)
    {
        // The order of registration matters: the join lists the row bindings as insert, update,
        // remove, and a test looks them up by index. Subscribing comes last, so that the join
        // already carries them all. The remove binding has no filter, as the old record of a
        // removed row holds only its id and no owner to compare.
        RealtimeChannel *channel = client.realtime().channel(userId);
        const QString filter = QStringLiteral("owner_id=eq.") + userId;
        channel->onPostgresChanges(PostgresChangeEvent::insert, QStringLiteral("public"), QStringLiteral("tasks"), filter, handlerContext(),
                                   [this](const PostgresChangePayload &change) { changes.append(change); })
            .onPostgresChanges(PostgresChangeEvent::update, QStringLiteral("public"), QStringLiteral("tasks"), filter, handlerContext(),
                               [this](const PostgresChangePayload &change) { changes.append(change); })
            .onPostgresChanges(PostgresChangeEvent::remove, QStringLiteral("public"), QStringLiteral("tasks"), {}, handlerContext(),
                               [this](const PostgresChangePayload &change) { changes.append(change); })
            .onBroadcast(QStringLiteral("gcal_changed"), handlerContext(), [this](const QJsonObject &message) { broadcasts.append(message); });
        channel->subscribe(handlerContext(), [this](ChannelStatus status, const QString &) { statuses.append(status); });
        return channel;
    }

    // Counts how often a status has been reported since the test began, not whether it is the
    // current one. Waiting for a second subscribed status therefore means waiting for a rejoin.
    // The comparison is at least, so further reports do not make it miss.
    bool waitForStatusCount(ChannelStatus status, int count, std::chrono::milliseconds timeout = 3s)
    {
        return test::spinUntil([&] { return statuses.count(status) >= count; }, timeout);
    }

    // Leaves out the rank, done and note columns, which these tests do not need.
    QJsonObject task(const QString &id, const QString &owner, const QString &title)
    {
        return {{QStringLiteral("id"), id}, {QStringLiteral("owner_id"), owner}, {QStringLiteral("title"), title}};
    }

    QString annId;
    std::unique_ptr<BackendClient> ann;
    QList<PostgresChangePayload> changes;
    QList<QJsonObject> broadcasts;
    QList<ChannelStatus> statuses;
};

TEST_F(Realtime, JoinSendsTheFiltersAndTheUsersToken)
{
    RealtimeChannel *channel = userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    EXPECT_EQ(channel->topic(), QStringLiteral("realtime:") + annId);
    EXPECT_EQ(channel->state(), RealtimeChannel::State::joined);
    QJsonObject join;
    // The loop has no early exit, so it ends with the latest join the peer has received.
    for (const QJsonObject &message : peer.realtimeReceived()) {
        if (message.value(QStringLiteral("event")).toString() == u"phx_join")
            join = message;
    }
    EXPECT_EQ(join.value(QStringLiteral("topic")).toString(), QStringLiteral("realtime:") + annId);
    // A join opens its own reference, so both fields carry the same value.
    EXPECT_EQ(join.value(QStringLiteral("ref")), join.value(QStringLiteral("join_ref")));
    const QJsonObject payload = join.value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("access_token")).toString(), ann->auth().currentSession()->accessToken);
    const QJsonArray postgres = payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    // The three row bindings are listed here; the broadcast handler is not a row change and adds
    // no entry.
    ASSERT_EQ(postgres.size(), 3);
    EXPECT_EQ(postgres.at(0).toObject(), (QJsonObject{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                                      {QStringLiteral("schema"), QStringLiteral("public")},
                                                      {QStringLiteral("table"), QStringLiteral("tasks")},
                                                      {QStringLiteral("filter"), QString(QStringLiteral("owner_id=eq.") + annId)}}));
    // A binding without a filter leaves the key out instead of sending an empty one.
    EXPECT_FALSE(postgres.at(2).toObject().contains(QStringLiteral("filter")));
    EXPECT_EQ(ann->realtimeUrl().path(), QStringLiteral("/realtime/v1/websocket"));
}

TEST_F(Realtime, RowChangesOfTheUsersRowsReachTheirHandlers)
{
    userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // The row does not exist yet, so the upsert is reported as an insert. The next one has the
    // same id and is reported as an update.
    test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("t1"), annId, QStringLiteral("first"))}));
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes[0].eventType, PostgresChangeEvent::insert);
    EXPECT_EQ(changes[0].table, QStringLiteral("tasks"));
    EXPECT_EQ(changes[0].newRecord.value(QStringLiteral("title")).toString(), QStringLiteral("first"));
    EXPECT_FALSE(changes[0].commitTimestamp.isEmpty());

    test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("t1"), annId, QStringLiteral("renamed"))}));
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1].eventType, PostgresChangeEvent::update);
    EXPECT_EQ(changes[1].oldRecord.value(QStringLiteral("title")).toString(), QStringLiteral("first"));
    EXPECT_EQ(changes[1].newRecord.value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));

    test::runAsync(ann->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("t1")).remove());
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes[2].eventType, PostgresChangeEvent::remove);
    // The whole object is compared, to show that a removal reports the id and none of the other
    // columns.
    EXPECT_EQ(changes[2].oldRecord, (QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")}}));

    // Another user's rows never reach this channel.
    QString bobId;
    auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    test::runAsync(bob->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("b1"), bobId, QStringLiteral("bob's"))}));
    // Ann's remove binding has no filter, so this removal checks that the peer itself keeps other
    // users' rows from her.
    test::runAsync(bob->from(QStringLiteral("tasks")).eq(QStringLiteral("id"), QStringLiteral("b1")).remove());
    // There is no event to wait for when nothing should arrive, so the loop runs for a while to
    // give a stray change time to show up.
    test::spin(100ms);
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(Realtime, BroadcastsReachTheirEventsHandlersOnly)
{
    userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // The event without a handler goes first. Once the second one has arrived, the first has had
    // its chance to be delivered wrongly.
    peer.broadcast(QStringLiteral("realtime:") + annId, QStringLiteral("gmail_changed"), {{QStringLiteral("historyId"), QStringLiteral("1")}});
    peer.broadcast(QStringLiteral("realtime:") + annId, QStringLiteral("gcal_changed"), {{QStringLiteral("calendarId"), QStringLiteral("cal-1")}});
    ASSERT_TRUE(test::spinUntil([&] { return broadcasts.size() == 1; }));
    test::spin(50ms);
    ASSERT_EQ(broadcasts.size(), 1);
    // The handler is given the whole message, with the event's name beside the payload, and not
    // just the payload.
    EXPECT_EQ(broadcasts[0].value(QStringLiteral("event")).toString(), QStringLiteral("gcal_changed"));
    EXPECT_EQ(broadcasts[0].value(QStringLiteral("payload")).toObject().value(QStringLiteral("calendarId")).toString(), QStringLiteral("cal-1"));

    // A broadcast sent by one member reaches the other members of the topic.
    auto device = makeClient();
    // This client uses the fixture's store, in which nobody has signed in, so the topic is joined
    // without a user.
    RealtimeChannel *listener = device->realtime().channel(QStringLiteral("device-1"));
    QList<QJsonObject> heard;
    listener->onBroadcast(QStringLiteral("notification_sent"), handlerContext(), [&](const QJsonObject &message) { heard.append(message); });
    // A handler whose context has gone hears nothing; the others still do.
    int heardByGone = 0;
    auto gone = std::make_unique<QObject>();
    listener->onBroadcast(QStringLiteral("notification_sent"), gone.get(), [&](const QJsonObject &) { ++heardByGone; });
    bool joined = false;
    listener->subscribe(handlerContext(), [&](ChannelStatus status, const QString &) { joined = joined || status == ChannelStatus::subscribed; });
    RealtimeChannel *sender = ann->realtime().channel(QStringLiteral("device-1"));
    bool senderJoined = false;
    sender->subscribe(handlerContext(), [&](ChannelStatus status, const QString &) { senderJoined = senderJoined || status == ChannelStatus::subscribed; });
    // Both must have joined before anything is sent, because a broadcast reaches only those who
    // are members at that moment.
    ASSERT_TRUE(test::spinUntil([&] { return joined && senderJoined; }));
    // The context is destroyed after the join and before the broadcast, so the handler was
    // registered properly and falls away only because of its context.
    gone.reset();
    EXPECT_EQ(sender->sendBroadcast(QStringLiteral("notification_sent"), {{QStringLiteral("title"), QStringLiteral("Hi")}}), QStringLiteral("ok"));
    ASSERT_TRUE(test::spinUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heardByGone, 0);
    EXPECT_EQ(heard[0].value(QStringLiteral("payload")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Hi"));
}

TEST_F(Realtime, HeartbeatsKeepTheConnectionAndAnUnansweredOneReconnects)
{
    BackendClientOptions o = options();
    // At 100 ms the three heartbeats awaited below take about 300 ms, well within the limit of 2
    // seconds.
    o.heartbeatIntervalMs = 100;
    o.sessionStore = std::make_shared<MemorySessionStore>();
    auto client = makeClient(o);
    RealtimeChannel *channel = client->realtime().channel(QStringLiteral("device-1"));
    channel->subscribe(handlerContext(), [this](ChannelStatus status, const QString &) { statuses.append(status); });
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    ASSERT_TRUE(test::spinUntil([&] { return peer.heartbeats() >= 3; }, 2s));
    EXPECT_EQ(channel->joinCount(), 1);
    // The whole list is compared: no error and no second join may have happened while the
    // heartbeats were answered.
    EXPECT_EQ(statuses, QList<ChannelStatus>{ChannelStatus::subscribed});
    bool phoenixTopic = false;
    for (const QJsonObject &message : peer.realtimeReceived())
        phoenixTopic = phoenixTopic || (message.value(QStringLiteral("event")).toString() == u"heartbeat" &&
                                        message.value(QStringLiteral("topic")).toString() == u"phoenix");
    // Heartbeats belong to the connection and not to a channel, so they go out on a topic of their
    // own.
    EXPECT_TRUE(phoenixTopic);

    // A peer that stops answering is taken for dead: the client reconnects and rejoins.
    peer.setAnswerHeartbeats(false);
    // The socket itself is still open here; the missing answer alone has to bring about the error.
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::channelError, 1));
    // Answers are switched on again so that the new connection is not given up in the same way.
    peer.setAnswerHeartbeats(true);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 2));
    EXPECT_EQ(channel->joinCount(), 2);
}

TEST_F(Realtime, AKilledSocketIsRejoinedWithoutDuplicateHandlers)
{
    RealtimeChannel *channel = userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // Cuts the connection from the peer's side, without the client having asked to leave.
    peer.dropRealtimeConnections();
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::channelError, 1));
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 2));
    // Exactly one error and one new join, in this order. A repeated report would make the list
    // longer and fail the comparison.
    EXPECT_EQ(statuses, (QList<ChannelStatus>{ChannelStatus::subscribed, ChannelStatus::channelError, ChannelStatus::subscribed}));
    EXPECT_EQ(channel->joinCount(), 2);
    // The old connection must be gone, and the client must not have opened more than one in its
    // place.
    EXPECT_EQ(peer.realtimeConnections(), 1);
    test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("t1"), annId, QStringLiteral("after"))}));
    peer.broadcast(QStringLiteral("realtime:") + annId, QStringLiteral("gcal_changed"), {{QStringLiteral("calendarId"), QStringLiteral("c")}});
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() >= 1 && broadcasts.size() >= 1; }));
    // A handler registered twice would deliver the same event again shortly after the first, so
    // the counts are checked only after a pause.
    test::spin(100ms);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(broadcasts.size(), 1);
}

TEST_F(Realtime, ARefusedJoinIsRetriedAtOnceThenWithBackOff)
{
    // Bob may not join Ann's topic.
    QString bobId;
    auto bob = signedInClient(QStringLiteral("bob@example.com"), &bobId);
    // Bob's client is signed in properly; the join is refused because the topic is Ann's user id.
    RealtimeChannel *channel = bob->realtime().channel(annId);
    QList<std::pair<ChannelStatus, qint64>> seen;
    QElapsedTimer clock;
    clock.start();
    QString reason;
    channel->subscribe(handlerContext(), [&](ChannelStatus status, const QString &error) {
        // Each report is stored with its time, so that the gaps between the attempts can be
        // measured afterwards.
        seen.append({status, clock.elapsed()});
        reason = error;
    });
    // Four refusals give three gaps. Reports at 0, 10, 410 and 810 ms, for instance, give gaps of
    // 10, 400 and 400 ms, which pass the checks below.
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() >= 4; }, 3s));
    for (const auto &[status, at] : seen)
        EXPECT_EQ(status, ChannelStatus::channelError);
    EXPECT_TRUE(reason.contains(QStringLiteral("Unauthorized")));
    EXPECT_LT(seen[1].second - seen[0].second, 200);  // at once
    // The limit lies 50 ms below the cap to allow for timer inaccuracy and for the varying time a
    // refusal takes to arrive.
    EXPECT_GE(seen[2].second - seen[1].second, 350);  // then the back-off (capped at 400 ms here)
    EXPECT_GE(seen[3].second - seen[2].second, 350);
    EXPECT_LT(seen[3].second - seen[2].second, 900);
    test::runAsync(channel->unsubscribe());
    const int joins = peer.realtimeJoins();
    // The pause is longer than the 400 ms cap, so a retry that was still scheduled would have been
    // sent by its end.
    test::spin(500ms);
    EXPECT_EQ(peer.realtimeJoins(), joins);
}

TEST_F(Realtime, AJoinWithoutAnswerTimesOutAndIsRetried)
{
    // The peer still accepts the connection and receives the join, but stays silent, which is a
    // different case from a refusal.
    peer.setAnswerJoins(false);
    RealtimeChannel *channel = ann->realtime().channel(annId);
    channel->subscribe(handlerContext(), [this](ChannelStatus status, const QString &) { statuses.append(status); });
    // The fixture's realtime timeout is 1 second, so the report has to come within 2.
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::timedOut, 1, 2s));
    peer.setAnswerJoins(true);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1, 4s));
    EXPECT_EQ(statuses.first(), ChannelStatus::timedOut);
    EXPECT_EQ(statuses.last(), ChannelStatus::subscribed);
    // At least two, since another join may have run out before the peer began to answer.
    EXPECT_GE(channel->joinCount(), 2);
}

TEST_F(Realtime, UnsubscribeLeavesTheTopic)
{
    RealtimeChannel *channel = userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // The channel is destroyed after it has left, so the raw pointer must not be used past the
    // unsubscribe; the guard shows when it goes.
    QPointer<RealtimeChannel> guard(channel);
    EXPECT_EQ(test::runAsync(channel->unsubscribe()), QStringLiteral("ok"));
    EXPECT_EQ(statuses.last(), ChannelStatus::closed);
    // The channel is off the client's list as soon as the unsubscribe has finished, although the
    // object itself may live a little longer.
    EXPECT_TRUE(ann->realtime().channels().isEmpty());
    test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("t1"), annId, QStringLiteral("x"))}));
    test::spin(100ms);
    // The insert would match the channel's filter, so only the leaving can have kept it away.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(test::spinUntil([&] { return guard.isNull(); }, 1s));
}

TEST_F(Realtime, ARefreshedTokenIsHandedToJoinedChannels)
{
    userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // The channel stays joined during the refresh, so the new token has to be sent to it in a
    // message of its own.
    test::runAsync(ann->auth().refreshSession());
    const QString fresh = ann->auth().currentSession()->accessToken;
    EXPECT_TRUE(test::spinUntil([&] {
        for (const QJsonObject &message : peer.realtimeReceived()) {
            // Looks for the fresh token itself, as the event alone could also have carried the
            // earlier one.
            if (message.value(QStringLiteral("event")).toString() == u"access_token" &&
                message.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString() == fresh)
                return true;
        }
        return false;
    }));
    // Later joins use the new token too.
    peer.dropRealtimeConnections();
    // The second subscribed status marks the rejoin, after which the last join received is the one
    // made with the current token.
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 2));
    QString lastJoinToken;
    for (const QJsonObject &message : peer.realtimeReceived()) {
        if (message.value(QStringLiteral("event")).toString() == u"phx_join")
            lastJoinToken = message.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString();
    }
    // The first join is among the received messages too; each later one overwrites it, so the
    // comparison is with the rejoin.
    EXPECT_EQ(lastJoinToken, fresh);
}

TEST_F(Realtime, ANewChannelOfATopicReplacesTheOpenOne)
{
    RealtimeChannel *first = userChannel(*ann, annId);
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    QPointer<RealtimeChannel> old(first);
    // Same client and same topic as before, with the first channel still joined.
    RealtimeChannel *second = userChannel(*ann, annId);
    // Both channels report into one list, so the second subscribed status is that of the new
    // channel.
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 2));
    // Only the new channel may be left. The first pointer is not used from here on, because its
    // object is destroyed.
    EXPECT_EQ(ann->realtime().channels(), QList<RealtimeChannel *>{second});
    EXPECT_TRUE(test::spinUntil([&] { return old.isNull(); }, 1s));
    test::runAsync(ann->from(QStringLiteral("tasks")).upsert(QJsonArray{task(QStringLiteral("t1"), annId, QStringLiteral("once"))}));
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() >= 1; }));
    test::spin(100ms);
    // Both channels were given handlers that append to this list, so a first channel that was
    // still listening would make it 2.
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(Realtime, HandlersThatThrowDoNotStopTheChannel)
{
    RealtimeChannel *channel = ann->realtime().channel(annId);
    int calls = 0;
    // The star matches any event name, so both broadcasts below reach this one handler.
    channel->onBroadcast(QStringLiteral("*"), handlerContext(), [&](const QJsonObject &) {
        ++calls;
        throw std::runtime_error("bad payload");
    });
    channel->subscribe(handlerContext(), [this](ChannelStatus status, const QString &) { statuses.append(status); });
    ASSERT_TRUE(waitForStatusCount(ChannelStatus::subscribed, 1));
    // The channel's topic already has the realtime prefix that the peer expects, so it is passed
    // on unchanged.
    peer.broadcast(channel->topic(), QStringLiteral("a"), {});
    peer.broadcast(channel->topic(), QStringLiteral("b"), {});
    // The second call proves the point: the exception from the first must neither remove the
    // handler nor end the connection.
    EXPECT_TRUE(test::spinUntil([&] { return calls == 2; }));
    EXPECT_EQ(channel->state(), RealtimeChannel::State::joined);
}

TEST_F(Realtime, TheEndpointAnswersInTheVersionItWasAskedForAndRefusesUnknownOnes)
{
    // The client asks for version 1.0.0 by itself; the cases below replace that item to try the
    // others.
    EXPECT_EQ(QUrlQuery(ann->realtimeUrl()).queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));
    // One request to the endpoint: the version asked for, whether the upgrade is accepted, and
    // whether frames are then arrays instead of objects.
    struct Case {
        const char *vsn; // nullptr: not given
        bool accepted;
        bool arrays;
    };
    for (const Case &c : {Case{"1.0.0", true, false}, Case{nullptr, true, false}, Case{"2.0.0", true, true},
                          Case{"3.0.0", false, false}, Case{"", false, false}}) {
        // Added to the failure messages, as all cases run through the same lines.
        const std::string label = c.vsn ? c.vsn : "none";
        QUrl address = ann->realtimeUrl();
        QUrlQuery query(address);
        // The client's own version has to go first, otherwise the address would carry two. With a
        // null version nothing is added back, and the endpoint answers as it does for 1.0.0.
        query.removeQueryItem(QStringLiteral("vsn"));
        if (c.vsn)
            query.addQueryItem(QStringLiteral("vsn"), QString::fromLatin1(c.vsn));
        address.setQuery(query);
        QWebSocket socket;
        QStringList frames;
        bool failed = false;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, handlerContext(), [&](const QString &text) { frames << text; });
        // QWebSocket has both a getter and a signal called error, and qOverload picks the signal
        // by its argument.
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), handlerContext(), [&](QAbstractSocket::SocketError) { failed = true; });
        // The peer counts refusals over the whole test, so each case compares with the count
        // before its own attempt.
        const int refusedBefore = peer.refusedRealtimeUpgrades();
        socket.open(address);
        // Either outcome ends the wait, so a refused case does not use up the full 3 seconds.
        ASSERT_TRUE(test::spinUntil([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; }, 3s)) << label;
        EXPECT_EQ(socket.state() == QAbstractSocket::ConnectedState, c.accepted) << label;
        EXPECT_EQ(peer.refusedRealtimeUpgrades() - refusedBefore, c.accepted ? 0 : 1) << label;
        if (!c.accepted)
            continue;
        const QJsonObject payload{{QStringLiteral("config"), QJsonObject{}}, {QStringLiteral("access_token"), peer.anonKey()}};
        // The same join in two shapes. The array form gives its parts by position, as join
        // reference, reference, topic, event and payload, while the object form names them.
        const QString join = c.arrays ? QString::fromUtf8(QJsonDocument(QJsonArray{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("realtime:lobby"),
                                                                                   QStringLiteral("phx_join"), payload}).toJson(QJsonDocument::Compact))
                                      : QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("join_ref"), QStringLiteral("1")},
                                                                                    {QStringLiteral("ref"), QStringLiteral("1")},
                                                                                    {QStringLiteral("topic"), QStringLiteral("realtime:lobby")},
                                                                                    {QStringLiteral("event"), QStringLiteral("phx_join")},
                                                                                    {QStringLiteral("payload"), payload}}).toJson(QJsonDocument::Compact));
        socket.sendTextMessage(join);
        ASSERT_TRUE(test::spinUntil([&] { return !frames.isEmpty(); }, 3s)) << label;
        const QJsonDocument reply = QJsonDocument::fromJson(frames.first().toUtf8());
        // The reply uses the same positions as the join, so the reference is at 1 and the event at
        // 3. Both references come back as sent, which is how an answer is matched to its request.
        if (c.arrays) {
            ASSERT_TRUE(reply.isArray()) << label << frames.first().toStdString();
            const QJsonArray parts = reply.array();
            ASSERT_EQ(parts.size(), 5);
            EXPECT_EQ(parts[0].toString(), QStringLiteral("1"));
            EXPECT_EQ(parts[1].toString(), QStringLiteral("1"));
            EXPECT_EQ(parts[2].toString(), QStringLiteral("realtime:lobby"));
            EXPECT_EQ(parts[3].toString(), QStringLiteral("phx_reply"));
            EXPECT_EQ(parts[4].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        } else {
            ASSERT_TRUE(reply.isObject()) << label << frames.first().toStdString();
            EXPECT_EQ(reply.object().value(QStringLiteral("event")).toString(), QStringLiteral("phx_reply"));
            EXPECT_EQ(reply.object().value(QStringLiteral("ref")).toString(), QStringLiteral("1"));
            EXPECT_EQ(reply.object().value(QStringLiteral("payload")).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        }
        // A broadcast reaches the member in the same version.
        frames.clear();
        // The frames were cleared just before, so the first one now is this broadcast and not the
        // reply to the join.
        peer.broadcast(QStringLiteral("realtime:lobby"), QStringLiteral("ping"), {{QStringLiteral("n"), 1}});
        ASSERT_TRUE(test::spinUntil([&] { return !frames.isEmpty(); }, 3s)) << label;
        const QJsonDocument pushed = QJsonDocument::fromJson(frames.first().toUtf8());
        EXPECT_EQ(pushed.isArray(), c.arrays) << label;
        // In the array form the event's name is the fourth part, hence index 3. It reads broadcast
        // in both forms, and not ping, the name given to the peer.
        EXPECT_EQ(c.arrays ? pushed.array().at(3).toString() : pushed.object().value(QStringLiteral("event")).toString(),
                  QStringLiteral("broadcast"))
            << label;
        socket.close();
        // The socket's handlers write to this round's local variables, so the close is given time
        // to finish before they go out of scope.
        test::spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2s);
    }
}

} // namespace
