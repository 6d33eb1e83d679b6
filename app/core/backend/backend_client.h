#pragma once

// Our client of the hosted backend: auth ("/auth/v1"), tables and procedures
// ("/rest/v1"), realtime ("/realtime/v1"), storage ("/storage/v1") and server
// functions ("/functions/v1").
//
// Every operation that waits returns a QCoro::Task; bind it to a named local before
// awaiting it (`auto rows = query.select(); co_await rows;`). Failures throw
// BackendError. Secrets (tokens, passwords, the anonymous key) are never logged.

#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace quorin::backend {

// What a sign-in link the browser sends back carries: nothing of a sign-in, tokens
// (never asked for: PKCE flows only), the service's refusal, or an authorisation code.
struct IncomingAuthLink {
    enum class Kind { none, tokens, refused, code };
    Kind kind = Kind::none;
    QString code;
    QString error;
    QString errorDescription;
};
IncomingAuthLink readIncomingAuthLink(const QUrl &link);

class AuthClient;
class BackendClient;
class RealtimeClient;
class SessionStore;

struct BackendClientOptions {
    // The key the session is stored under; empty means "sb-" + the first label of the
    // URL's host + "-auth-token".
    QString storageKey;
    // Where the session is kept; none means a private file in the configuration folder.
    std::shared_ptr<SessionStore> sessionStore;
    // Refresh the session shortly before it expires.
    bool autoRefreshToken = true;
    // Milliseconds of silence after which a request fails.
    int requestTimeoutMs = 30'000;
    // Realtime: heartbeat period, join time-out and the cap of the rejoin back-off.
    int heartbeatIntervalMs = 25'000;
    int realtimeTimeoutMs = 10'000;
    int rejoinBackoffCapMs = 10'000;
};

// "sb-" + first label of the host + "-auth-token", with "-debug" appended for the
// debug database.
QString defaultStorageKey(const QUrl &backendUrl, bool debug = false);

// ---------------------------------------------------------------------------------------
// Auth

enum class AuthChangeEvent {
    initialSession,
    passwordRecovery,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
    mfaChallengeVerified,
};
QString toString(AuthChangeEvent event);

struct AuthState {
    AuthChangeEvent event;
    std::optional<AuthSession> session;
};

// Ends an auth-state subscription when closed or destroyed.
class [[nodiscard]] AuthSubscription {
public:
    AuthSubscription() = default;
    AuthSubscription(QPointer<AuthClient> client, quint64 id) : m_client(std::move(client)), m_id(id) {}
    AuthSubscription(AuthSubscription &&other) noexcept;
    AuthSubscription &operator=(AuthSubscription &&other) noexcept;
    ~AuthSubscription() { close(); }
    void close();
    bool isActive() const;

private:
    QPointer<AuthClient> m_client;
    quint64 m_id = 0;
};

struct SignUpResult {
    AuthUser user;
    // Set when the service signs the new user in at once (no e-mail confirmation).
    std::optional<AuthSession> session;
};

enum class SignOutScope { local, global, others };

class AuthClient : public QObject {
    Q_OBJECT
public:
    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject userMetadata,
                                     QString emailRedirectTo);

    // The address that starts a provider's sign-in in the browser ("/authorize" with a
    // PKCE challenge). The verifier stays with this client (stored beside the session)
    // until the flow completes; a new flow replaces it.
    QUrl oauthSignInUrl(const QString &provider, const QString &redirectTo, const QString &scopes = {});
    bool hasPendingOAuthFlow() const { return !m_codeVerifier.isEmpty(); }

    // Completes a flow this client started from the link the browser sends back
    // ("...?code=..."). A link with tokens in it ("access_token=") or a code without a
    // pending flow is not accepted: it is ignored (logged without its contents) and
    // yields none.
    QCoro::Task<std::optional<AuthSession>> handleIncomingLink(QUrl link);
    QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);

    QCoro::Task<AuthSession> refreshSession();
    // When a session exists and is (about to be) expired, refreshes it.
    QCoro::Task<> refreshSessionIfExpired();
    // Ends the session at the service, then locally whatever the service answered; an
    // error other than "already gone" is rethrown after the local sign-out.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::local);
    // The session's user as the service has it now.
    QCoro::Task<AuthUser> fetchUser();
    // Asks the service to send a reauthentication nonce for the current session.
    QCoro::Task<> reauthenticate();

    std::optional<AuthSession> currentSession() const { return m_session; }
    std::optional<AuthUser> currentUser() const;
    bool isSessionExpired() const;

    // The listener hears the initial session at once (queued) and every change after.
    // `onError` hears the failures of the session's upkeep: every refresh that fails,
    // and a refresh asked for without a session (kSessionMissingMessage).
    AuthSubscription onAuthStateChange(QObject *context, std::function<void(const AuthState &)> listener,
                                       std::function<void(const BackendError &)> onError = {});

    // The bearer token for a request: the session's (refreshed first when expired), or the
    // anonymous key without a session.
    QCoro::Task<QString> accessTokenForRequest();

Q_SIGNALS:
    void refreshFinished();

private:
    friend class BackendClient;
    friend class AuthSubscription;
    explicit AuthClient(BackendClient *client);

    void restore();
    void setCodeVerifier(const QString &verifier);
    QString verifierKey() const;
    QCoro::Task<AuthSession> tokenRequest(QString grantType, QJsonObject body);
    void setSession(std::optional<AuthSession> session, AuthChangeEvent event);
    void emitState(AuthChangeEvent event);
    void emitError(const BackendError &error);
    void scheduleRefresh();
    void removeListener(quint64 id);
    QCoro::Task<> runAutoRefresh();

    struct Listener {
        quint64 id;
        QPointer<QObject> context;
        std::shared_ptr<std::function<void(const AuthState &)>> callback;
        std::shared_ptr<std::function<void(const BackendError &)>> onError;
    };

    BackendClient *m_client;
    std::optional<AuthSession> m_session;
    QString m_codeVerifier;
    QList<Listener> m_listeners;
    quint64 m_nextListenerId = 1;
    bool m_refreshing = false;
    std::optional<BackendError> m_lastRefreshError;
    QTimer *m_refreshTimer;
};

// ---------------------------------------------------------------------------------------
// Tables

// A select, upsert or delete on one table, with PostgREST filters. Terminal calls copy
// what they need, so the query object may go away while they run.
class TableQuery {
public:
    TableQuery(QPointer<BackendClient> client, QString table);

    // A filter "column=op.value" (op: eq, neq, gt, gte, lt, lte, like, ilike, is, in).
    TableQuery &filter(const QString &column, const QString &op, const QString &value);
    TableQuery &eq(const QString &column, const QString &value) { return filter(column, QStringLiteral("eq"), value); }
    TableQuery &neq(const QString &column, const QString &value) { return filter(column, QStringLiteral("neq"), value); }
    TableQuery &gt(const QString &column, const QString &value) { return filter(column, QStringLiteral("gt"), value); }
    TableQuery &gte(const QString &column, const QString &value) { return filter(column, QStringLiteral("gte"), value); }
    TableQuery &lt(const QString &column, const QString &value) { return filter(column, QStringLiteral("lt"), value); }
    TableQuery &lte(const QString &column, const QString &value) { return filter(column, QStringLiteral("lte"), value); }
    TableQuery &like(const QString &column, const QString &pattern) { return filter(column, QStringLiteral("like"), pattern); }
    TableQuery &ilike(const QString &column, const QString &pattern) { return filter(column, QStringLiteral("ilike"), pattern); }
    TableQuery &isNull(const QString &column) { return filter(column, QStringLiteral("is"), QStringLiteral("null")); }
    TableQuery &in(const QString &column, const QStringList &values);
    TableQuery &order(const QString &column, bool ascending = true);
    TableQuery &limit(int count);

    QCoro::Task<QJsonArray> select(const QString &columns = QStringLiteral("*")) const;
    // Inserts the rows, merging into existing rows that conflict on `onConflict` (the
    // primary key when empty). Returns the written rows.
    // A row whose key is taken already is merged into, or with `Duplicates::ignore` left as it is.
    enum class Duplicates { merge, ignore };
    QCoro::Task<QJsonArray> upsert(const QJsonArray &rows, const QString &onConflict = {}, Duplicates duplicates = Duplicates::merge) const;
    // The same for rows already encoded as one JSON array, asking for no rows back: for
    // large writes whose encoding is made off the UI thread.
    QCoro::Task<> upsertEncoded(QByteArray encodedRows, QString onConflict = {}) const;
    // Deletes the matching rows and returns them. The service refuses a delete without
    // a filter.
    QCoro::Task<QJsonArray> remove() const;
    // Sets `values` on the matching rows and returns the updated rows. The service
    // refuses an update without a filter.
    QCoro::Task<QJsonArray> update(const QJsonObject &values) const;
    // The one matching row as an object; the service answers 406 (code "PGRST116") when
    // not exactly one row matches.
    QCoro::Task<QJsonObject> selectSingle(const QString &columns = QStringLiteral("*")) const;
    // Updates exactly one row and returns it; with no or several matches the service
    // refuses (406) and changes nothing.
    QCoro::Task<QJsonObject> updateSingle(const QJsonObject &values) const;

private:
    QPointer<BackendClient> m_client;
    QString m_table;
    QList<std::pair<QString, QString>> m_query;
};

// ---------------------------------------------------------------------------------------
// Storage

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    // Seconds, sent as "max-age=<n>".
    int cacheControlSeconds = 3600;
    // Overwrite an existing object ("x-upsert").
    bool upsert = false;
};

// ---------------------------------------------------------------------------------------

class BackendClient : public QObject {
    Q_OBJECT
public:
    BackendClient(QUrl url, QString anonKey, BackendClientOptions options = {}, QObject *parent = nullptr);
    ~BackendClient() override;

    // Restores a stored session and keeps it fresh from then on; an expired one is
    // refreshed in the background (nothing waits for the network here), and one the
    // service no longer accepts is dropped with a signed-out event.
    QCoro::Task<> initialize();
    // Closes the realtime connection and stops every timer; requests still running end
    // with an error.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const QUrl &url() const { return m_url; }
    const QString &storageKey() const { return m_options.storageKey; }
    const BackendClientOptions &options() const { return m_options; }

    AuthClient &auth() { return *m_auth; }
    RealtimeClient &realtime() { return *m_realtime; }

    TableQuery from(const QString &table);
    // POST "/rest/v1/rpc/<name>" with the arguments as a JSON object.
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject arguments = {});
    // POST "/functions/v1/<name>" with a JSON body; the answer as JSON (or as a JSON
    // string when it is not JSON).
    QCoro::Task<QJsonValue> invokeFunction(QString name, QJsonValue body = QJsonObject());
    // Uploads to "<bucket>/<path>"; returns the object key "<bucket>/<path>".
    QCoro::Task<QString> uploadObject(QString bucket, QString path, QByteArray data, UploadOptions options = {});
    // Deletes the objects "<bucket>/<path>" of `paths`; returns the paths the service
    // deleted (objects that do not exist, or that the caller may not delete, are left
    // out).
    QCoro::Task<QStringList> removeObjects(QString bucket, QStringList paths);
    // "<url>/storage/v1/object/public/<bucket>/<path>"; needs no request.
    QUrl publicObjectUrl(const QString &bucket, const QString &path) const;

    // A request under the backend's address, authorised with the session (or the
    // anonymous key). One retry after a refresh when the service says the token expired.
    QCoro::Task<QJsonValue> request(QByteArray method, QString path, QList<std::pair<QString, QString>> query,
                                    QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers);

    // The realtime address: "ws(s)://host/realtime/v1/websocket?apikey=...&vsn=1.0.0".
    QUrl realtimeUrl() const;

    // Keep-secret: used by requests and the realtime join, never printed.
    const QString &anonKey() const { return m_anonKey; }

    QString toString() const;

private:
    friend class AuthClient;
    QNetworkAccessManager *http() const { return m_http; }
    QUrl endpoint(const QString &path, const QList<std::pair<QString, QString>> &query = {}) const;

    QUrl m_url;
    QString m_anonKey;
    BackendClientOptions m_options;
    QNetworkAccessManager *m_http;
    AuthClient *m_auth;
    RealtimeClient *m_realtime;
    bool m_disposed = false;
};

} // namespace quorin::backend
