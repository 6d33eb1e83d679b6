#pragma once

// Realtime channels over the backend's websocket (Phoenix channel protocol, v1.0.0):
// row changes ("postgres_changes") and broadcasts, heartbeats, and rejoining after a
// lost connection, a channel error or a join time-out.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTimer;
class QWebSocket;

namespace quorin::backend {

class BackendClient;
class RealtimeClient;

enum class ChannelStatus { subscribed, timedOut, closed, channelError };
// "SUBSCRIBED", "TIMED_OUT", "CLOSED", "CHANNEL_ERROR"
QString toString(ChannelStatus status);

enum class PostgresChangeEvent { all, insert, update, remove };
// "*", "INSERT", "UPDATE", "DELETE"
QString toString(PostgresChangeEvent event);

struct PostgresChangePayload {
    QString schema;
    QString table;
    QString commitTimestamp;
    PostgresChangeEvent eventType = PostgresChangeEvent::all;
    QJsonObject newRecord;
    // For deletes the old row holds at least its primary key.
    QJsonObject oldRecord;
    QJsonArray errors;
};

// One message of the socket, as the server frames it: the topic, the event, its payload
// and the message's own and its join's reference (numbers arrive as texts).
struct RealtimeFrame {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;
    QString joinRef;
};

// The frame a text message carries; none when it is not a JSON object.
std::optional<RealtimeFrame> readRealtimeFrame(const QString &text);
// The row change a "postgres_changes" payload describes, and the ids of the bindings it
// is for.
PostgresChangePayload postgresChangeFromPayload(const QJsonObject &payload);
QList<qint64> postgresChangeBindingIds(const QJsonObject &payload);

struct ChannelOptions {
    bool broadcastSelf = false;
    bool broadcastAck = false;
    bool isPrivate = false;
};

using PostgresChangeHandler = std::function<void(const PostgresChangePayload &)>;
// Receives the whole broadcast message: {"type": "broadcast", "event": ..., "payload": {...}}.
using BroadcastHandler = std::function<void(const QJsonObject &)>;
using ChannelStatusHandler = std::function<void(ChannelStatus, const QString &error)>;

// One topic ("realtime:" + name) on the shared connection. Handlers are registered
// before subscribe() and kept across rejoins, so a rejoin never adds a handler twice.
// Every handler comes with a context (not null) and is never called once it is gone.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, leaving, errored };

    const QString &topic() const { return m_topic; }
    State state() const { return m_state; }
    // How many joins this channel has sent (the first and every rejoin).
    int joinCount() const { return m_joinCount; }

    // `filter` in the realtime filter syntax ("owner_id=eq.<id>"), or empty.
    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema, const QString &table,
                                       const QString &filter, QObject *context, PostgresChangeHandler handler);
    // `event` "*" receives every broadcast.
    RealtimeChannel &onBroadcast(const QString &event, QObject *context, BroadcastHandler handler);

    // Joins, and keeps joining: after a channel error or a time-out the channel rejoins
    // at once the first time, then after 1 s, 2 s, 4 s, ... up to the client's cap; a lost
    // connection rejoins when it is back. Each outcome is reported to `onStatus`.
    void subscribe(QObject *context, ChannelStatusHandler onStatus = {});
    // Leaves the topic and removes the channel from its client; "ok", or "timed out"
    // when the service did not answer. The channel is deleted later.
    QCoro::Task<QString> unsubscribe();
    // Sends a broadcast to the topic's other members; "ok", or "error" when not joined.
    QString sendBroadcast(const QString &event, const QJsonObject &payload);

Q_SIGNALS:
    void replyReceived(const QString &ref, const QString &status);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString topic, ChannelOptions options);

    struct PostgresBinding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        std::optional<qint64> serverId;
        std::shared_ptr<PostgresChangeHandler> handler;
        QPointer<QObject> context;
    };
    struct BroadcastBinding {
        QString event;
        std::shared_ptr<BroadcastHandler> handler;
        QPointer<QObject> context;
    };

    void join();
    void handleMessage(const QString &event, const QJsonObject &payload, const QString &ref, const QString &joinRef);
    void handleJoinReply(const QString &status, const QJsonObject &response);
    void failAndRejoin(ChannelStatus status, const QString &error);
    void connectionLost();
    void connectionBack();
    void report(ChannelStatus status, const QString &error);
    void dispatchPostgresChange(const QJsonObject &payload);
    void dispatchBroadcast(const QJsonObject &payload);
    QJsonObject joinPayload() const;
    bool wantsJoin() const;

    QPointer<RealtimeClient> m_client;
    QString m_topic;
    ChannelOptions m_options;
    State m_state = State::closed;
    QString m_joinRef;
    int m_joinCount = 0;
    int m_rejoinAttempts = 0;
    bool m_subscribeCalled = false;
    QList<PostgresBinding> m_postgres;
    QList<BroadcastBinding> m_broadcasts;
    ChannelStatusHandler m_onStatus;
    QPointer<QObject> m_onStatusContext;
    QTimer *m_joinTimer;
    QTimer *m_rejoinTimer;
};

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // A new channel for topic "realtime:" + name; an open channel of the same topic is
    // unsubscribed and removed first.
    RealtimeChannel *channel(const QString &name, ChannelOptions options = {});
    QList<RealtimeChannel *> channels() const { return m_channels; }
    QCoro::Task<QString> removeChannel(RealtimeChannel *channel);

    bool isConnected() const;
    void connectSocket();
    // Closes the connection and every channel; channels are removed. Their status
    // handlers hear "CLOSED" unless the client is being disposed.
    void disconnectSocket();
    // The token sent with joins; joined channels are told of a new one.
    void setAuth(const QString &accessToken);

    int heartbeatIntervalMs() const { return m_heartbeatIntervalMs; }

Q_SIGNALS:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;
    friend class BackendClient;
    explicit RealtimeClient(BackendClient *client);

    QString makeRef();
    void push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef);
    void onTextMessage(const QString &text);
    void onSocketConnected();
    void onSocketDisconnected();
    void sendHeartbeat();
    void scheduleReconnect();
    void forget(RealtimeChannel *channel);
    void closeAll(bool notify);

    BackendClient *m_backend;
    QWebSocket *m_socket = nullptr;
    QList<RealtimeChannel *> m_channels;
    QString m_accessToken;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    bool m_wantConnected = false;
    int m_reconnectAttempts = 0;
    int m_heartbeatIntervalMs;
    int m_timeoutMs;
    int m_rejoinCapMs;
    QTimer *m_heartbeatTimer;
    QTimer *m_reconnectTimer;
};

} // namespace quorin::backend
