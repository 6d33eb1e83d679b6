#include "app/core/backend/realtime.h"

#include "app/core/backend/backend_client.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace quorin::backend {

namespace {
Q_LOGGING_CATEGORY(lcRealtime, "quorin.backend.realtime")

constexpr int kReconnectDelaysMs[] = {100, 200, 500, 1000, 2000, 5000};

PostgresChangeEvent eventFromText(const QString &text)
{
    if (text == u"INSERT")
        return PostgresChangeEvent::insert;
    if (text == u"UPDATE")
        return PostgresChangeEvent::update;
    if (text == u"DELETE")
        return PostgresChangeEvent::remove;
    return PostgresChangeEvent::all;
}

template<typename Handler, typename Arg>
void callSafely(const Handler &handler, const Arg &arg, const QString &topic)
{
    try {
        handler(arg);
    } catch (const std::exception &error) {
        qCWarning(lcRealtime) << "a handler of" << topic << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcRealtime) << "a handler of" << topic << "failed";
    }
}
} // namespace

QString toString(ChannelStatus status)
{
    switch (status) {
    case ChannelStatus::subscribed:
        return QStringLiteral("SUBSCRIBED");
    case ChannelStatus::timedOut:
        return QStringLiteral("TIMED_OUT");
    case ChannelStatus::closed:
        return QStringLiteral("CLOSED");
    case ChannelStatus::channelError:
        break;
    }
    return QStringLiteral("CHANNEL_ERROR");
}

QString toString(PostgresChangeEvent event)
{
    switch (event) {
    case PostgresChangeEvent::insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::remove:
        return QStringLiteral("DELETE");
    case PostgresChangeEvent::all:
        break;
    }
    return QStringLiteral("*");
}

// ---------------------------------------------------------------------------------------
// Channel

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString topic, ChannelOptions options)
    : QObject(client), m_client(client), m_topic(std::move(topic)), m_options(options),
      m_joinTimer(new QTimer(this)), m_rejoinTimer(new QTimer(this))
{
    m_joinTimer->setSingleShot(true);
    m_rejoinTimer->setSingleShot(true);
    connect(m_joinTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::joining)
            failAndRejoin(ChannelStatus::timedOut, QStringLiteral("the join was not answered in time"));
    });
    connect(m_rejoinTimer, &QTimer::timeout, this, [this] {
        if (wantsJoin())
            join();
    });
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                                    const QString &table, const QString &filter, QObject *context,
                                                    PostgresChangeHandler handler)
{
    Q_ASSERT(context);
    m_postgres.append({event, schema, table, filter, std::nullopt,
                       std::make_shared<PostgresChangeHandler>(std::move(handler)), QPointer<QObject>(context)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(const QString &event, QObject *context, BroadcastHandler handler)
{
    Q_ASSERT(context);
    m_broadcasts.append({event, std::make_shared<BroadcastHandler>(std::move(handler)), QPointer<QObject>(context)});
    return *this;
}

bool RealtimeChannel::wantsJoin() const
{
    return m_subscribeCalled && m_state != State::leaving && m_state != State::closed;
}

void RealtimeChannel::subscribe(QObject *context, ChannelStatusHandler onStatus)
{
    Q_ASSERT(context);
    if (m_subscribeCalled) {
        qCWarning(lcRealtime) << "subscribe called twice on" << m_topic;
        return;
    }
    m_subscribeCalled = true;
    m_onStatus = std::move(onStatus);
    m_onStatusContext = context;
    m_state = State::joining;
    if (!m_client)
        return;
    if (m_client->isConnected())
        join();
    else
        m_client->connectSocket(); // joins once connected
}

QJsonObject RealtimeChannel::joinPayload() const
{
    QJsonArray postgres;
    for (const PostgresBinding &binding : m_postgres) {
        QJsonObject entry{{QStringLiteral("event"), toString(binding.event)},
                          {QStringLiteral("schema"), binding.schema},
                          {QStringLiteral("table"), binding.table}};
        if (!binding.filter.isEmpty())
            entry.insert(QStringLiteral("filter"), binding.filter);
        postgres.append(entry);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), m_options.broadcastAck}, {QStringLiteral("self"), m_options.broadcastSelf}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), postgres},
        {QStringLiteral("private"), m_options.isPrivate},
    };
    QJsonObject payload{{QStringLiteral("config"), config}};
    if (m_client && !m_client->m_accessToken.isEmpty())
        payload.insert(QStringLiteral("access_token"), m_client->m_accessToken);
    return payload;
}

void RealtimeChannel::join()
{
    if (!m_client || !m_client->isConnected()) {
        m_state = State::joining;
        return;
    }
    m_rejoinTimer->stop();
    m_state = State::joining;
    m_joinRef = m_client->makeRef();
    ++m_joinCount;
    for (PostgresBinding &binding : m_postgres)
        binding.serverId.reset();
    m_client->push(m_topic, QStringLiteral("phx_join"), joinPayload(), m_joinRef, m_joinRef);
    m_joinTimer->start(m_client->m_timeoutMs);
}

void RealtimeChannel::report(ChannelStatus status, const QString &error)
{
    if (!m_onStatus || !m_onStatusContext)
        return;
    // The handler may unsubscribe (and so delete) this channel: keep a copy.
    const ChannelStatusHandler handler = m_onStatus;
    try {
        handler(status, error);
    } catch (...) {
        qCWarning(lcRealtime) << "a status handler of" << m_topic << "failed";
    }
}

void RealtimeChannel::failAndRejoin(ChannelStatus status, const QString &error)
{
    m_joinTimer->stop();
    m_state = State::errored;
    const int attempt = m_rejoinAttempts++;
    const int delay = attempt == 0 ? 0 : std::min(1000 << std::min(attempt - 1, 16), m_client ? m_client->m_rejoinCapMs : 10'000);
    qCInfo(lcRealtime) << m_topic << toString(status) << error << "- rejoining in" << delay << "ms";
    QPointer<RealtimeChannel> guard(this);
    report(status, error);
    if (!guard || !wantsJoin())
        return;
    if (m_client && m_client->isConnected())
        m_rejoinTimer->start(delay);
}

void RealtimeChannel::connectionLost()
{
    m_joinTimer->stop();
    m_rejoinTimer->stop();
    if (m_state == State::joined || m_state == State::joining) {
        m_state = State::errored;
        report(ChannelStatus::channelError, QStringLiteral("the realtime connection was lost"));
    }
}

void RealtimeChannel::connectionBack()
{
    if (wantsJoin())
        join();
}

void RealtimeChannel::handleJoinReply(const QString &status, const QJsonObject &response)
{
    m_joinTimer->stop();
    if (status != u"ok") {
        failAndRejoin(ChannelStatus::channelError, response.value(QStringLiteral("reason")).toString(status));
        return;
    }
    const QJsonArray serverBindings = response.value(QStringLiteral("postgres_changes")).toArray();
    if (serverBindings.size() != m_postgres.size()) {
        failAndRejoin(ChannelStatus::channelError,
                      QStringLiteral("mismatch between server and client bindings for postgres changes"));
        return;
    }
    for (int i = 0; i < m_postgres.size(); ++i) {
        const QJsonObject server = serverBindings.at(i).toObject();
        PostgresBinding &binding = m_postgres[i];
        if (server.value(QStringLiteral("event")).toString() != toString(binding.event) ||
            server.value(QStringLiteral("schema")).toString() != binding.schema ||
            server.value(QStringLiteral("table")).toString() != binding.table ||
            server.value(QStringLiteral("filter")).toString() != binding.filter) {
            failAndRejoin(ChannelStatus::channelError,
                          QStringLiteral("mismatch between server and client bindings for postgres changes"));
            return;
        }
        binding.serverId = server.value(QStringLiteral("id")).toInteger();
    }
    m_state = State::joined;
    m_rejoinAttempts = 0;
    report(ChannelStatus::subscribed, {});
}

void RealtimeChannel::handleMessage(const QString &event, const QJsonObject &payload, const QString &ref,
                                    const QString &joinRef)
{
    // Messages of an earlier join of this topic are stale.
    const bool lifecycle = event == u"phx_reply" || event == u"phx_error" || event == u"phx_close";
    if (lifecycle && !joinRef.isEmpty() && joinRef != m_joinRef)
        return;
    if (event == u"phx_reply") {
        const QString status = payload.value(QStringLiteral("status")).toString();
        if (ref == m_joinRef && m_state == State::joining)
            handleJoinReply(status, payload.value(QStringLiteral("response")).toObject());
        Q_EMIT replyReceived(ref, status);
    } else if (event == u"phx_error") {
        if (m_state == State::joined || m_state == State::joining)
            failAndRejoin(ChannelStatus::channelError, QStringLiteral("the channel reported an error"));
    } else if (event == u"phx_close") {
        if (m_state != State::leaving && m_state != State::closed) {
            m_state = State::closed;
            m_joinTimer->stop();
            m_rejoinTimer->stop();
            report(ChannelStatus::closed, {});
        }
    } else if (event == u"postgres_changes") {
        dispatchPostgresChange(payload);
    } else if (event == u"broadcast") {
        dispatchBroadcast(payload);
    } else if (event == u"system") {
        if (payload.value(QStringLiteral("status")).toString() == u"error")
            qCWarning(lcRealtime) << m_topic << "system error:" << payload.value(QStringLiteral("message")).toString();
    }
}

void RealtimeChannel::dispatchPostgresChange(const QJsonObject &payload)
{
    const QList<qint64> ids = postgresChangeBindingIds(payload);
    const PostgresChangePayload change = postgresChangeFromPayload(payload);
    // Snapshot: a handler may register or unsubscribe while it runs.
    QList<std::pair<std::shared_ptr<PostgresChangeHandler>, QPointer<QObject>>> handlers;
    for (const PostgresBinding &binding : std::as_const(m_postgres)) {
        if (!binding.serverId)
            continue;
        const bool listed = ids.contains(*binding.serverId);
        if (listed && (binding.event == PostgresChangeEvent::all || binding.event == change.eventType))
            handlers.append({binding.handler, binding.context});
    }
    // An earlier handler may have ended a later one's context.
    for (const auto &[handler, context] : handlers) {
        if (context)
            callSafely(*handler, change, m_topic);
    }
}

void RealtimeChannel::dispatchBroadcast(const QJsonObject &payload)
{
    const QString event = payload.value(QStringLiteral("event")).toString();
    QList<std::pair<std::shared_ptr<BroadcastHandler>, QPointer<QObject>>> handlers;
    for (const BroadcastBinding &binding : std::as_const(m_broadcasts)) {
        if (binding.event == u"*" || binding.event == event)
            handlers.append({binding.handler, binding.context});
    }
    for (const auto &[handler, context] : handlers) {
        if (context)
            callSafely(*handler, payload, m_topic);
    }
}

QString RealtimeChannel::sendBroadcast(const QString &event, const QJsonObject &payload)
{
    if (!m_client || m_state != State::joined)
        return QStringLiteral("error");
    m_client->push(m_topic, QStringLiteral("broadcast"),
                   {{QStringLiteral("type"), QStringLiteral("broadcast")},
                    {QStringLiteral("event"), event},
                    {QStringLiteral("payload"), payload}},
                   m_client->makeRef(), m_joinRef);
    return QStringLiteral("ok");
}

QCoro::Task<QString> RealtimeChannel::unsubscribe()
{
    QPointer<RealtimeChannel> self(this);
    const State before = m_state;
    m_state = State::leaving;
    m_joinTimer->stop();
    m_rejoinTimer->stop();
    QString outcome = QStringLiteral("ok");
    if (m_client && m_client->isConnected() && (before == State::joined || before == State::joining)) {
        const QString ref = m_client->makeRef();
        m_client->push(m_topic, QStringLiteral("phx_leave"), {}, ref, m_joinRef);
        const auto timeout = std::chrono::milliseconds(m_client->m_timeoutMs);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        outcome = QStringLiteral("timed out");
        while (self && std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto reply = qCoro(this, &RealtimeChannel::replyReceived, std::max(left, std::chrono::milliseconds(1)));
            const auto answer = co_await reply;
            if (!self)
                break;
            if (answer && std::get<0>(*answer) == ref) {
                outcome = QStringLiteral("ok");
                break;
            }
        }
    }
    if (!self)
        co_return outcome;
    m_state = State::closed;
    report(ChannelStatus::closed, {});
    if (self && m_client)
        m_client->forget(this);
    if (self)
        deleteLater();
    co_return outcome;
}

// ---------------------------------------------------------------------------------------
// Client

RealtimeClient::RealtimeClient(BackendClient *client)
    : QObject(client), m_backend(client), m_accessToken(client->anonKey()),
      m_heartbeatIntervalMs(client->options().heartbeatIntervalMs), m_timeoutMs(client->options().realtimeTimeoutMs),
      m_rejoinCapMs(client->options().rejoinBackoffCapMs), m_heartbeatTimer(new QTimer(this)),
      m_reconnectTimer(new QTimer(this))
{
    m_reconnectTimer->setSingleShot(true);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_wantConnected)
            connectSocket();
    });
}

RealtimeChannel *RealtimeClient::channel(const QString &name, ChannelOptions options)
{
    const QString topic = QStringLiteral("realtime:") + name;
    // One channel per topic: the service keeps only the newest join of a topic on a
    // connection, and two channels would each hear its events.
    const QList<RealtimeChannel *> existing = m_channels;
    for (RealtimeChannel *channel : existing) {
        if (channel->topic() == topic) {
            qCInfo(lcRealtime) << "a new channel replaces the open one of" << topic;
            channel->unsubscribe();
        }
    }
    auto *created = new RealtimeChannel(this, topic, options);
    m_channels.append(created);
    return created;
}

QCoro::Task<QString> RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    if (!channel)
        co_return QStringLiteral("ok");
    auto leaving = channel->unsubscribe();
    const QString outcome = co_await leaving;
    co_return outcome;
}

void RealtimeClient::forget(RealtimeChannel *channel)
{
    m_channels.removeAll(channel);
}

bool RealtimeClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString RealtimeClient::makeRef()
{
    return QString::number(++m_ref);
}

void RealtimeClient::connectSocket()
{
    m_wantConnected = true;
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    if (m_socket)
        m_socket->deleteLater();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &RealtimeClient::onSocketConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onSocketDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    m_socket->open(m_backend->realtimeUrl());
}

void RealtimeClient::disconnectSocket()
{
    closeAll(true);
}

void RealtimeClient::closeAll(bool notify)
{
    m_wantConnected = false;
    m_reconnectTimer->stop();
    m_heartbeatTimer->stop();
    const QList<RealtimeChannel *> channels = m_channels;
    m_channels.clear();
    for (RealtimeChannel *channel : channels) {
        channel->m_state = RealtimeChannel::State::closed;
        channel->m_joinTimer->stop();
        channel->m_rejoinTimer->stop();
        if (notify)
            channel->report(ChannelStatus::closed, {});
        channel->deleteLater();
    }
    if (m_socket) {
        QWebSocket *socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

void RealtimeClient::setAuth(const QString &accessToken)
{
    const QString token = accessToken.isEmpty() ? m_backend->anonKey() : accessToken;
    if (token == m_accessToken)
        return;
    m_accessToken = token;
    for (RealtimeChannel *channel : std::as_const(m_channels)) {
        if (channel->state() == RealtimeChannel::State::joined)
            push(channel->topic(), QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}},
                 makeRef(), channel->m_joinRef);
    }
}

void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    if (!isConnected())
        return;
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::onSocketConnected()
{
    m_reconnectAttempts = 0;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer->start(m_heartbeatIntervalMs);
    Q_EMIT connected();
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *channel : channels)
        channel->connectionBack();
}

void RealtimeClient::onSocketDisconnected()
{
    m_heartbeatTimer->stop();
    m_pendingHeartbeat.clear();
    qCInfo(lcRealtime) << "realtime connection closed";
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *channel : channels) {
        if (m_channels.contains(channel))
            channel->connectionLost();
    }
    Q_EMIT disconnected();
    if (m_wantConnected)
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    const int index = std::min<int>(m_reconnectAttempts++, std::size(kReconnectDelaysMs) - 1);
    m_reconnectTimer->start(kReconnectDelaysMs[index]);
}

void RealtimeClient::sendHeartbeat()
{
    if (!isConnected())
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The previous heartbeat was never answered: the connection is dead even if the
        // socket has not noticed.
        qCWarning(lcRealtime) << "heartbeat timed out; reconnecting";
        m_pendingHeartbeat.clear();
        m_socket->abort();
        return;
    }
    m_pendingHeartbeat = makeRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, m_pendingHeartbeat, {});
}

void RealtimeClient::onTextMessage(const QString &text)
{
    const std::optional<RealtimeFrame> frame = readRealtimeFrame(text);
    if (!frame) {
        qCWarning(lcRealtime) << "ignoring a realtime message that is not a JSON object";
        return;
    }
    if (frame->topic == u"phoenix") {
        if (frame->event == u"phx_reply" && frame->ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    const QList<RealtimeChannel *> channels = m_channels;
    for (RealtimeChannel *channel : channels) {
        if (channel->topic() == frame->topic && m_channels.contains(channel))
            channel->handleMessage(frame->event, frame->payload, frame->ref, frame->joinRef);
    }
}

std::optional<RealtimeFrame> readRealtimeFrame(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject message = document.object();
    const auto textOf = [](const QJsonValue &value) -> QString {
        return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
    };
    RealtimeFrame frame;
    frame.topic = message.value(QStringLiteral("topic")).toString();
    frame.event = message.value(QStringLiteral("event")).toString();
    frame.payload = message.value(QStringLiteral("payload")).toObject();
    frame.ref = textOf(message.value(QStringLiteral("ref")));
    frame.joinRef = textOf(message.value(QStringLiteral("join_ref")));
    return frame;
}

PostgresChangePayload postgresChangeFromPayload(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    PostgresChangePayload change;
    change.schema = data.value(QStringLiteral("schema")).toString();
    change.table = data.value(QStringLiteral("table")).toString();
    change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    change.eventType = eventFromText(data.value(QStringLiteral("type")).toString());
    change.newRecord = data.value(QStringLiteral("record")).toObject();
    change.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    change.errors = data.value(QStringLiteral("errors")).toArray();
    return change;
}

QList<qint64> postgresChangeBindingIds(const QJsonObject &payload)
{
    QList<qint64> ids;
    for (const QJsonValue &id : payload.value(QStringLiteral("ids")).toArray())
        ids.append(id.toInteger());
    return ids;
}

} // namespace quorin::backend
