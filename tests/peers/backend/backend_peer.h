#pragma once

// A local backend for tests, on 127.0.0.1 and an ephemeral port, speaking the hosted
// backend's endpoints and shapes: auth ("/auth/v1"), tables and procedures ("/rest/v1"),
// realtime ("/realtime/v1/websocket"), storage ("/storage/v1") and functions
// ("/functions/v1"). It refuses what the service refuses: a missing or wrong API key, a
// missing, forged or expired token, a wrong password, a malformed filter, a row of
// another user.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace quorin::testpeer {

class PeerTables;

struct PeerTableSpec {
    QString name;
    QStringList columns;
    QString primaryKey = QStringLiteral("id");
    // Rows belong to the user named in this column; empty: a read-only public table.
    QString ownerColumn;
    // The most rows one write may carry (0: no bound). The hosted service's gateway
    // refuses a request body above its size bound (413) before the table sees it; a
    // table given a bound here refuses longer writes the same way.
    int maxRowsPerWrite = 0;
};

struct PeerRequest {
    QByteArray method;
    QString path;
    QString query;
    // Lower-case names.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// An error answer of a handler: status and JSON body.
struct PeerHttpError {
    int status;
    QJsonObject body;
};

// The caller of a procedure or function: the user id of a valid user token, none for
// the anonymous key.
using PeerRpc = std::function<QJsonValue(const std::optional<QString> &userId, const QJsonObject &arguments)>;
using PeerFunction = std::function<QJsonValue(const std::optional<QString> &userId, const QJsonValue &body)>;

// Makes the next `count` requests whose path starts with `pathPrefix` fail.
struct PeerFault {
    enum class Kind { status, garbage, hang };
    Kind kind = Kind::status;
    int status = 500;
    QByteArray body;
    int count = 1;
};

class BackendPeer : public QObject {
    Q_OBJECT
public:
    BackendPeer();
    ~BackendPeer() override;

    bool start();
    quint16 port() const;
    QUrl url() const;
    const QString &anonKey() const { return m_anonKey; }

    void addTable(const PeerTableSpec &layout);
    void addRpc(const QString &name, PeerRpc rpc);
    void addFunction(const QString &name, PeerFunction function);
    void addBucket(const QString &name, bool isPublic);

    // A confirmed user; returns its id.
    QString createUser(const QString &email, const QString &password, const QJsonObject &metadata = {});
    bool hasUser(const QString &id) const;
    // New sign-ups wait for the e-mail confirmation unless this is set.
    void setAutoConfirm(bool autoConfirm) { m_autoConfirm = autoConfirm; }
    // The link of the confirmation mail sent at sign-up: the sign-up's redirect address
    // with the flow's code. Empty when none was sent.
    QString confirmationLink(const QString &email);
    // The e-mail of the account a provider's consent page signs in.
    void setOAuthEmail(const QString &provider, const QString &email);
    // Enables "google" and "apple" with the accounts google-user@example.com and apple-user@example.com.
    void addOAuthEmailDefaults();
    void setAccessTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    // A token signed by this peer, for tests that talk to the peer directly.
    QString issueAccessToken(const QString &userId, int lifetimeSeconds);

    // Pushes a broadcast to every member of `topic` ("realtime:<name>").
    void broadcast(const QString &topic, const QString &event, const QJsonObject &payload);
    // Kills every realtime socket without a close handshake.
    void dropRealtimeConnections();
    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    // Joins are counted but left unanswered while this is false.
    void setAnswerJoins(bool answer) { m_answerJoins = answer; }

    void injectFault(const QString &pathPrefix, PeerFault fault);
    // Requests under `pathPrefix` (of `method` only, when given) wait unanswered and not
    // yet carried out, in the order they came, until released.
    void holdRequests(const QString &pathPrefix, const QByteArray &method = {});
    // Carries out and answers what waits under `pathPrefix`, and holds no more there.
    void releaseHeld(const QString &pathPrefix);
    int heldCount(const QString &pathPrefix) const;

    QList<PeerRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    int grantCount(const QString &grantType) const { return m_grants.value(grantType); }
    int realtimeJoins() const { return m_joins; }
    int heartbeats() const { return m_heartbeats; }
    int realtimeConnections() const;
    // Websocket upgrades refused for an unknown serialiser version ("vsn").
    int refusedRealtimeUpgrades() const { return m_refusedUpgrades; }
    // Messages sent to realtime clients, in order (for checks of the wire shape).
    QList<QJsonObject> realtimeSent() const { return m_realtimeSent; }
    QList<QJsonObject> realtimeReceived() const { return m_realtimeReceived; }
    QJsonArray tableRows(const QString &table) const;
    std::optional<QByteArray> storedObject(const QString &bucket, const QString &path) const;
    // The paths of the objects stored in `bucket`, sorted.
    QStringList storedPaths(const QString &bucket) const;

private:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    struct Caller {
        bool apiKeyValid = false;
        std::optional<QString> userId; // a valid user token
        std::optional<PeerHttpError> tokenError;
        bool anonymous = false;
    };
    struct User;
    struct Flow;
    struct RefreshToken;
    struct Channel;
    struct Connection;
    struct StoredObject;

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const PeerRequest &request);
    // The whole HTTP answer to `request`, or none for a request left hanging.
    std::optional<QByteArray> answer(const PeerRequest &request);
    Response route(const PeerRequest &request);
    Response routeAuth(const PeerRequest &request, const QStringList &segments, const QHash<QString, QString> &query);
    Response routeRest(const PeerRequest &request, const QStringList &segments);
    Response routeStorage(const PeerRequest &request, const QStringList &segments);
    Response removeStoredObjects(const PeerRequest &request, const QString &bucket);
    Response routeFunctions(const PeerRequest &request, const QStringList &segments);
    Caller callerOf(const PeerRequest &request) const;
    std::optional<QJsonObject> verifyToken(const QString &token, QString *reason) const;
    QString signToken(const QJsonObject &claims) const;
    QJsonObject sessionAnswer(const QString &userId, const QString &sessionId);
    QJsonObject userJson(const User &user) const;
    User *userByEmail(const QString &email);

    void onWebSocket();
    void onRealtimeMessage(QWebSocket *socket, const QString &text);
    void sendRealtime(QWebSocket *socket, const QJsonObject &message);
    void rowChanged(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &oldRecord,
                    const std::optional<QString> &owner);

    QTcpServer *m_server;
    QWebSocketServer *m_webSockets;
    QByteArray m_secret;
    QString m_anonKey;
    std::unique_ptr<PeerTables> m_tables;
    QHash<QString, std::shared_ptr<User>> m_users;
    QHash<QString, std::shared_ptr<Flow>> m_flows;
    QHash<QString, std::shared_ptr<RefreshToken>> m_refreshTokens;
    QSet<QString> m_liveSessions;
    // Tokens whose signatures verifyToken checked, with their claims.
    mutable QHash<QString, QJsonObject> m_verifiedTokens;
    QHash<QString, QString> m_pendingConfirmations; // e-mail -> confirmation link
    QHash<QString, QString> m_oauthEmails;
    QHash<QString, PeerRpc> m_rpcs;
    QHash<QString, PeerFunction> m_functions;
    QHash<QString, bool> m_buckets;
    QHash<QString, std::shared_ptr<StoredObject>> m_objects;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QString, PeerFault>> m_faults;
    struct Held {
        QString prefix;
        QPointer<QTcpSocket> socket;
        PeerRequest request;
    };
    QHash<QString, QByteArray> m_holds; // path prefix -> method (empty: every method)
    QList<Held> m_held;
    QHash<QWebSocket *, std::shared_ptr<Connection>> m_connections;
    QList<PeerRequest> m_requests;
    QList<QJsonObject> m_realtimeSent;
    QList<QJsonObject> m_realtimeReceived;
    QHash<QString, int> m_grants;
    bool m_autoConfirm = false;
    bool m_answerHeartbeats = true;
    bool m_answerJoins = true;
    int m_tokenLifetime = 3600;
    int m_joins = 0;
    int m_heartbeats = 0;
    int m_refusedUpgrades = 0;
    qint64 m_nextBindingId = 1000;
};

} // namespace quorin::testpeer
