/*
 * Talks to the backend over HTTP: signs users in and out, keeps the session fresh, and reaches
 * tables, procedures, functions and stored objects. These calls funnel into
 * BackendClient::request, which takes a token from AuthClient and, when the service calls it
 * expired, refreshes and retries once. After the initial restore, session changes pass through
 * AuthClient::setSession, which stores them, updates realtime, rearms the refresh timer and tells
 * the listeners. A coroutine may outlive the client, so those that use members after a suspension
 * check a QPointer first. Call initialize before relying on a stored session.
 */
#include "app/core/backend/backend_client.h"

#include "app/core/backend/backend_http.h"
#include "app/core/backend/realtime.h"
#include "app/core/backend/session_store.h"
#include "app/core/formatting.h"
#include "app/core/http_client_factory.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

namespace quorin::backend {

namespace {
Q_LOGGING_CATEGORY(lcBackend, "quorin.backend")


qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray toJsonBytes(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // A scalar body: wrap and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // A null value gives the four characters null, so the request still has a body.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Path segments from callers (table, procedure, function, bucket and object names) are
// percent-encoded one by one, so they can never change the path.
QString encodeSegment(const QString &segment)
{
    // A slash is encoded as well: "a/b" becomes "a%2Fb" and stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeObjectPath(const QString &path)
{
    QStringList parts;
    // Empty parts are dropped, so "/a//b.png" becomes "a/b.png". Percent-encoding leaves dots as
    // they are, which is why "." and ".." have to be refused by hand.
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u"..")
            throw BackendError(0, QStringLiteral("invalid_path"), QStringLiteral("an object path may not hold . or .."));
        parts.append(encodeSegment(part));
    }
    return parts.join(u'/');
}

// PKCE asks for 43 to 128 characters from this set, and the verifier has 64. They come from the
// system's random source because the verifier has to be unguessable.
QString pkceVerifier()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    QString verifier;
    auto *random = QRandomGenerator::system();
    // sizeof also counts the closing zero byte, so one is taken off; the index then runs from 0 to
    // 65 over the 66 characters.
    for (int i = 0; i < 64; ++i)
        verifier += QLatin1Char(kAlphabet[random->bounded(int(sizeof(kAlphabet) - 1))]);
    return verifier;
}

// The S256 method of PKCE: the SHA-256 digest of the verifier in URL-style Base64 without padding,
// so 32 bytes give 43 characters. The service repeats this on the verifier it receives in the
// exchange and compares.
QString pkceChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Answers that signOut takes to mean that the session is no longer there to be ended.
bool isGoneError(const BackendError &error)
{
    return error.status() == 401 || error.status() == 403 || error.status() == 404;
}
} // namespace

// Only the first label of the host counts: if that is abc, the key is "sb-abc-auth-token", with
// "-debug" added when the flag is set. Saved sessions are looked up under this key, so a change to
// the format would leave them unfound.
QString defaultStorageKey(const QUrl &backendUrl, bool debug)
{
    const QString label = backendUrl.host().section(u'.', 0, 0);
    return QStringLiteral("sb-") + label + QStringLiteral("-auth-token") + (debug ? QStringLiteral("-debug") : QString());
}

QString toString(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::initialSession:
        return QStringLiteral("INITIAL_SESSION");
    case AuthChangeEvent::passwordRecovery:
        return QStringLiteral("PASSWORD_RECOVERY");
    case AuthChangeEvent::signedIn:
        return QStringLiteral("SIGNED_IN");
    case AuthChangeEvent::signedOut:
        return QStringLiteral("SIGNED_OUT");
    case AuthChangeEvent::tokenRefreshed:
        return QStringLiteral("TOKEN_REFRESHED");
    case AuthChangeEvent::userUpdated:
        return QStringLiteral("USER_UPDATED");
    case AuthChangeEvent::userDeleted:
        return QStringLiteral("USER_DELETED");
    // Leaves the switch for the final return, so the function also has a result for a value
    // outside the enum.
    case AuthChangeEvent::mfaChallengeVerified:
        break;
    }
    return QStringLiteral("MFA_CHALLENGE_VERIFIED");
}

// ---------------------------------------------------------------------------------------
// Subscription

AuthSubscription::AuthSubscription(AuthSubscription &&other) noexcept
    : m_client(std::move(other.m_client)), m_id(std::exchange(other.m_id, 0))
{
}

AuthSubscription &AuthSubscription::operator=(AuthSubscription &&other) noexcept
{
    if (this != &other) {
        // The subscription held so far is closed before the other one is taken over; otherwise its
        // listener would stay registered with nobody left to remove it. The other side is left
        // with id 0, so closing it does nothing.
        close();
        m_client = std::move(other.m_client);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

// Id 0 stands for no subscription, so a second call does nothing. Nor does a call after the client
// has gone, because the QPointer then reads null.
void AuthSubscription::close()
{
    if (m_client && m_id)
        m_client->removeListener(m_id);
    m_id = 0;
    m_client.clear();
}

bool AuthSubscription::isActive() const
{
    return m_client && m_id;
}

// ---------------------------------------------------------------------------------------
// Auth

AuthClient::AuthClient(BackendClient *client) : QObject(client), m_client(client), m_refreshTimer(new QTimer(this))
{
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { runAutoRefresh(); });
}

std::optional<AuthUser> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// False without a session, so this does not tell whether somebody is signed in.
bool AuthClient::isSessionExpired() const
{
    return m_session && m_session->isExpired(nowSeconds());
}

// The listener is registered at once, but its initialSession event comes from the event loop,
// after the caller has received the subscription. A change in between is therefore reported first,
// and the initial event then carries the session as it is at that moment.
AuthSubscription AuthClient::onAuthStateChange(QObject *context, std::function<void(const AuthState &)> listener,
                                               std::function<void(const BackendError &)> onError)
{
    const quint64 id = m_nextListenerId++;
    auto callback = std::make_shared<std::function<void(const AuthState &)>>(std::move(listener));
    m_listeners.append({id, context, callback,
                        onError ? std::make_shared<std::function<void(const BackendError &)>>(std::move(onError)) : nullptr});
    QPointer<QObject> guard(context);
    // The id is checked besides the context because the subscription may be closed before this
    // fires. The shared callback stays alive even if the listener removes itself while it runs.
    QTimer::singleShot(0, this, [this, id, guard, callback] {
        const bool stillListening = std::any_of(m_listeners.begin(), m_listeners.end(),
                                                [id](const Listener &l) { return l.id == id; });
        if (guard && stillListening)
            (*callback)(AuthState{AuthChangeEvent::initialSession, m_session});
    });
    return AuthSubscription(this, id);
}

void AuthClient::removeListener(quint64 id)
{
    m_listeners.removeIf([id](const Listener &l) { return l.id == id; });
}

void AuthClient::emitState(AuthChangeEvent event)
{
    qCInfo(lcBackend) << "auth state" << toString(event);
    // The state and the list are copied, so a listener may subscribe, unsubscribe or change the
    // session during the loop, and those called in this round all see the same state. A listener
    // removed meanwhile is still called in this round.
    const AuthState state{event, m_session};
    const QList<Listener> snapshot = m_listeners;
    for (const Listener &listener : snapshot) {
        if (!listener.context)
            continue;
        // An exception from one listener must not keep the others from hearing the event, nor
        // escape into the sign-in or refresh that caused it.
        try {
            (*listener.callback)(state);
        } catch (...) {
            qCWarning(lcBackend) << "an auth-state listener failed";
        }
    }
}

void AuthClient::emitError(const BackendError &error)
{
    const QList<Listener> snapshot = m_listeners;
    for (const Listener &listener : snapshot) {
        if (!listener.context || !listener.onError)
            continue;
        try {
            (*listener.onError)(error);
        } catch (...) {
            qCWarning(lcBackend) << "an auth-state error listener failed";
        }
    }
}

// The order matters: the member is set first because the later steps read it, and the listeners
// come last so that they find the store, realtime and the timer already up to date. Without a
// session the stored entry is removed and realtime gets an empty token.
void AuthClient::setSession(std::optional<AuthSession> session, AuthChangeEvent event)
{
    m_session = std::move(session);
    SessionStore &store = *m_client->m_options.sessionStore;
    if (m_session)
        store.save(m_client->storageKey(), sessionToJson(*m_session));
    else
        store.remove(m_client->storageKey());
    m_client->realtime().setAuth(m_session ? m_session->accessToken : QString());
    scheduleRefresh();
    emitState(event);
}

void AuthClient::scheduleRefresh()
{
    m_refreshTimer->stop();
    if (!m_session || !m_client->m_options.autoRefreshToken || m_client->isDisposed())
        return;
    const qint64 dueIn = m_session->refreshDueAt() - nowSeconds();
    // A session due in 3570 seconds starts a timer of 3,570,000 ms, and one already overdue gives
    // 0 and fires at once. The cap of a day, 86,400,000 ms, keeps the product within an int; a
    // session that lives longer is simply refreshed after a day.
    m_refreshTimer->start(int(std::clamp<qint64>(dueIn, 0, 24LL * 3600) * 1000));
}

// Started from timers with nobody awaiting it, so exceptions have to end here.
QCoro::Task<> AuthClient::runAutoRefresh()
{
    QPointer<AuthClient> self(this);
    try {
        auto refreshing = refreshSession();
        co_await refreshing;
    } catch (const BackendError &error) {
        if (!self)
            co_return;
        // A transport failure keeps the session and tries again later; a refused
        // refresh token has already signed the session out.
        if (error.status() == 0 && m_session)
            m_refreshTimer->start(10'000);
        qCWarning(lcBackend) << "session refresh failed:" << error.code();
    } catch (...) {
    }
}

// Shared by the password, PKCE and refresh grants. It goes through request, which uses the
// project's key for this path; fetching an access token there could start a refresh that waits for
// itself. It only returns the session, and storing it is up to the caller.
QCoro::Task<AuthSession> AuthClient::tokenRequest(QString grantType, QJsonObject body)
{
    QPointer<BackendClient> client(m_client);
    auto answer = client->request("POST", QStringLiteral("/auth/v1/token"), {{QStringLiteral("grant_type"), grantType}},
                                  QJsonDocument(body).toJson(QJsonDocument::Compact), {});
    const QJsonValue json = co_await answer;
    co_return sessionFromTokenResponse(json.toObject(), nowSeconds());
}

QCoro::Task<AuthSession> AuthClient::signInWithPassword(QString email, QString password)
{
    QPointer<AuthClient> self(this);
    auto exchange = tokenRequest(QStringLiteral("password"),
                                 {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    AuthSession session = co_await exchange;
    // If the client went away during the wait, the caller still gets the session, but it is
    // neither stored nor announced.
    if (self)
        setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, QJsonObject userMetadata,
                                             QString emailRedirectTo)
{
    QPointer<AuthClient> self(this);
    // The confirmation link completes through the same PKCE exchange as a browser sign-in.
    const QString verifier = pkceVerifier();
    // Saved before the request goes out, because the link may come back after a restart. It
    // replaces the verifier of any sign-in still pending, whose code can then no longer be
    // exchanged.
    setCodeVerifier(verifier);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("data"), userMetadata},
                           {QStringLiteral("code_challenge"), pkceChallenge(verifier)},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    QList<std::pair<QString, QString>> query;
    if (!emailRedirectTo.isEmpty())
        query.append({QStringLiteral("redirect_to"), emailRedirectTo});
    auto answer = m_client->request("POST", QStringLiteral("/auth/v1/signup"), query,
                                    QJsonDocument(body).toJson(QJsonDocument::Compact), {});
    const QJsonObject json = (co_await answer).toObject();
    SignUpResult result;
    // There are two kinds of answer. With an access token the user is signed in at once. Without
    // one there is only a user, found either under "user" or as the answer itself, and no session
    // is set.
    if (json.contains(QStringLiteral("access_token"))) {
        result.session = sessionFromTokenResponse(json, nowSeconds());
        result.user = result.session->user;
        if (self)
            setSession(result.session, AuthChangeEvent::signedIn);
    } else {
        result.user.json = json.contains(QStringLiteral("user")) ? json.value(QStringLiteral("user")).toObject() : json;
        if (result.user.id().isEmpty())
            throw BackendError(0, QStringLiteral("bad_response"), QStringLiteral("the sign-up answer holds no user"));
    }
    co_return result;
}

// Only builds the address; nothing is sent from here. Each call stores a new verifier over the
// previous one, so only the address built last can be completed.
QUrl AuthClient::oauthSignInUrl(const QString &provider, const QString &redirectTo, const QString &scopes)
{
    setCodeVerifier(pkceVerifier());
    QList<QueryEntry> query{{QStringLiteral("provider"), provider}};
    if (!redirectTo.isEmpty())
        query.append({QStringLiteral("redirect_to"), redirectTo});
    if (!scopes.isEmpty())
        query.append({QStringLiteral("scopes"), scopes});
    // The address carries only the hash of the verifier. The verifier itself stays here until
    // exchangeCodeForSession sends it.
    query.append({QStringLiteral("code_challenge"), pkceChallenge(m_codeVerifier)});
    query.append({QStringLiteral("code_challenge_method"), QStringLiteral("s256")});
    return withQuery(m_client->endpoint(QStringLiteral("/auth/v1/authorize")), query);
}

// The tests run in a fixed order, tokens, then error, then code, so a link with both an error and
// a code counts as refused. A code is read from the query only: "?code=abc" gives Kind::code with
// "abc". A link with none of these keeps the default kind.
IncomingAuthLink readIncomingAuthLink(const QUrl &link)
{
    const QUrlQuery query(link.query());
    const QUrlQuery fragment(link.fragment());
    IncomingAuthLink read;
    if (query.hasQueryItem(QStringLiteral("access_token")) || fragment.hasQueryItem(QStringLiteral("access_token"))) {
        read.kind = IncomingAuthLink::Kind::tokens;
    } else if (query.hasQueryItem(QStringLiteral("error")) || fragment.hasQueryItem(QStringLiteral("error"))) {
        read.kind = IncomingAuthLink::Kind::refused;
        read.error = query.queryItemValue(QStringLiteral("error"));
        read.errorDescription = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    } else {
        read.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        if (!read.code.isEmpty())
            read.kind = IncomingAuthLink::Kind::code;
    }
    return read;
}

// Returns nothing for a link that does not belong to a pending sign-in, and throws when the link
// reports a refusal or the exchange fails.
QCoro::Task<std::optional<AuthSession>> AuthClient::handleIncomingLink(QUrl link)
{
    const IncomingAuthLink read = readIncomingAuthLink(link);
    if (read.kind == IncomingAuthLink::Kind::tokens) {
        // This client only starts PKCE flows; a link that brings tokens itself was not
        // asked for by us.
        qCWarning(lcBackend) << "ignoring an incoming link that carries tokens";
        co_return std::nullopt;
    }
    if (read.kind == IncomingAuthLink::Kind::refused) {
        // A refusal ends the pending sign-in, so a code that arrives later is ignored.
        setCodeVerifier({});
        throw BackendError(0, read.error,
                           read.errorDescription.isEmpty() ? QStringLiteral("the sign-in was not completed")
                                                           : read.errorDescription);
    }
    if (read.kind != IncomingAuthLink::Kind::code)
        co_return std::nullopt;
    // The verifier is cleared when an exchange begins, so a link delivered a second time ends here
    // quietly instead of throwing from exchangeCodeForSession.
    if (m_codeVerifier.isEmpty()) {
        qCWarning(lcBackend) << "ignoring an authorisation code without a pending sign-in";
        co_return std::nullopt;
    }
    auto exchange = exchangeCodeForSession(read.code);
    AuthSession session = co_await exchange;
    co_return session;
}

QCoro::Task<AuthSession> AuthClient::exchangeCodeForSession(QString authCode)
{
    QPointer<AuthClient> self(this);
    if (m_codeVerifier.isEmpty())
        throw BackendError(0, QStringLiteral("pkce_verifier_missing"), QStringLiteral("no sign-in is pending"));
    const QString verifier = m_codeVerifier;
    // Cleared before the first suspension, so that a second call cannot send the same verifier. It
    // also means that a failed exchange cannot be repeated and needs a new sign-in.
    setCodeVerifier({});
    auto exchange = tokenRequest(QStringLiteral("pkce"),
                                 {{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), verifier}});
    AuthSession session = co_await exchange;
    if (self)
        setSession(session, AuthChangeEvent::signedIn);
    co_return session;
}

// The first caller does the exchange while m_refreshing is set. Callers that arrive meanwhile wait
// for refreshFinished and then take the session from m_session instead of sending the same refresh
// token again.
QCoro::Task<AuthSession> AuthClient::refreshSession()
{
    QPointer<AuthClient> self(this);
    if (m_refreshing) {
        // One refresh at a time: a refresh token is good for one use only.
        while (self && m_refreshing) {
            // The wait ends with the signal or after the request timeout plus five seconds, 35
            // seconds for a timeout of 30, so the loop tests the flag again rather than trust the
            // wake-up.
            auto finished = qCoro(this, &AuthClient::refreshFinished, std::chrono::milliseconds(
                                                                           m_client->m_options.requestTimeoutMs + 5'000));
            co_await finished;
        }
        if (!self)
            throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
        // The refresh that was waited for has ended the session, so its error is passed on to this
        // caller too.
        if (!m_session)
            throw m_lastRefreshError.value_or(BackendError(0, QStringLiteral("session_missing"), QString::fromLatin1(kSessionMissingMessage)));
        co_return AuthSession(*m_session);
    }
    if (!m_session) {
        const BackendError missing(0, QStringLiteral("session_missing"), QString::fromLatin1(kSessionMissingMessage));
        emitError(missing);
        throw missing;
    }
    m_refreshing = true;
    // Cleared at the start so that waiting callers cannot be given the error of an earlier
    // refresh.
    m_lastRefreshError.reset();
    const QString refreshToken = m_session->refreshToken;
    try {
        auto exchange = tokenRequest(QStringLiteral("refresh_token"), {{QStringLiteral("refresh_token"), refreshToken}});
        AuthSession session = co_await exchange;
        if (!self)
            co_return session;
        // Cleared before setSession and the signal: a listener may ask for a refresh itself and
        // would otherwise wait for one that is already over, and the waiting callers test the flag
        // as soon as the signal wakes them.
        m_refreshing = false;
        setSession(session, AuthChangeEvent::tokenRefreshed);
        Q_EMIT refreshFinished();
        co_return session;
    } catch (const BackendError &error) {
        if (!self)
            throw;
        m_refreshing = false;
        // Kept for the waiting callers, who throw it if the session is gone. Only a status from
        // 400 to 499 ends the session; transport failures, with status 0, and server errors leave
        // it in place.
        m_lastRefreshError = error;
        // The service refused the refresh token: the session is over.
        if (error.status() >= 400 && error.status() < 500)
            setSession(std::nullopt, AuthChangeEvent::signedOut);
        emitError(error);
        Q_EMIT refreshFinished();
        throw;
    }
}

// Does nothing without a session, whereas refreshSession would report and throw "session_missing".
QCoro::Task<> AuthClient::refreshSessionIfExpired()
{
    if (!m_session || !m_session->isExpired(nowSeconds()))
        co_return;
    auto refreshing = refreshSession();
    co_await refreshing;
}

QCoro::Task<QString> AuthClient::accessTokenForRequest()
{
    // Signed-out requests carry the project's key in place of a user token.
    if (!m_session)
        co_return QString(m_client->anonKey());
    if (m_session->isExpired(nowSeconds())) {
        // The request waits here for the refresh, and a failed refresh fails the request with it.
        auto refreshing = refreshSession();
        const AuthSession session = co_await refreshing;
        co_return session.accessToken;
    }
    co_return QString(m_session->accessToken);
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope)
{
    QPointer<AuthClient> self(this);
    if (!m_session)
        co_return;
    const QString token = m_session->accessToken;
    const QString scopeText = scope == SignOutScope::global   ? QStringLiteral("global")
                              : scope == SignOutScope::others ? QStringLiteral("others")
                                                              : QStringLiteral("local");
    std::optional<BackendError> failure;
    // Built by hand instead of through request, which would first refresh an expired token and
    // could retry, only to end the session afterwards.
    QNetworkRequest request(withQuery(m_client->endpoint(QStringLiteral("/auth/v1/logout")),
                                      {{QStringLiteral("scope"), scopeText}}));
    request.setRawHeader("apikey", m_client->anonKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    try {
        auto answer = detail::send(m_client->http(), "POST", request, {}, m_client->m_options.requestTimeoutMs);
        co_await answer;
    } catch (const BackendError &error) {
        // 401, 403 and 404 count as success here. Any other failure is remembered, so that the
        // local session can be cleared first.
        if (!isGoneError(error))
            failure = error;
    }
    if (!self)
        co_return;
    // The scope "others" ends the user's other sessions, so this one stays signed in.
    if (scope != SignOutScope::others)
        setSession(std::nullopt, AuthChangeEvent::signedOut);
    // Thrown only now, so that the local session ends even when the service could not be reached.
    if (failure)
        throw *failure;
}

QCoro::Task<AuthUser> AuthClient::fetchUser()
{
    QPointer<AuthClient> self(this);
    if (!m_session)
        throw BackendError(0, QStringLiteral("session_missing"), QString::fromLatin1(kSessionMissingMessage));
    auto answer = m_client->request("GET", QStringLiteral("/auth/v1/user"), {}, {}, {});
    const QJsonValue json = co_await answer;
    AuthUser user{json.toObject()};
    if (user.id().isEmpty())
        throw BackendError(0, QStringLiteral("bad_response"), QStringLiteral("the user answer holds no user"));
    // The session may have ended or changed hands during the wait, so the answer goes in only if
    // the ids still match. Comparing the whole user avoids a save and a userUpdated event when
    // nothing differs. The tokens are taken from the current session, which may have been
    // refreshed meanwhile.
    if (self && m_session && m_session->user.id() == user.id() && m_session->user != user) {
        AuthSession updated = *m_session;
        updated.user = user;
        setSession(updated, AuthChangeEvent::userUpdated);
    }
    co_return user;
}

QCoro::Task<> AuthClient::reauthenticate()
{
    // Checked first because request would otherwise fall back to the project's key and send the
    // call without a user.
    if (!m_session)
        throw BackendError(0, QStringLiteral("session_missing"), QString::fromLatin1(kSessionMissingMessage));
    auto answer = m_client->request("GET", QStringLiteral("/auth/v1/reauthenticate"), {}, {}, {});
    co_await answer;
}

// A key of its own beside the session's, so saving or removing one leaves the other untouched.
QString AuthClient::verifierKey() const
{
    return m_client->storageKey() + QStringLiteral("-code-verifier");
}

// The verifier is kept with the session, so that a confirmation or sign-in link that
// arrives after a restart still completes its flow.
void AuthClient::setCodeVerifier(const QString &verifier)
{
    m_codeVerifier = verifier;
    SessionStore &store = *m_client->m_options.sessionStore;
    if (verifier.isEmpty())
        store.remove(verifierKey());
    else
        store.save(verifierKey(), {{QStringLiteral("code_verifier"), verifier}});
}

void AuthClient::restore()
{
    // Read before the early return below, because a sign-in can be pending while there is no
    // session.
    if (const auto stored = m_client->m_options.sessionStore->load(verifierKey()))
        m_codeVerifier = stored->value(QStringLiteral("code_verifier")).toString();
    const std::optional<QJsonObject> stored = m_client->m_options.sessionStore->load(m_client->storageKey());
    std::optional<AuthSession> session = stored ? sessionFromJson(*stored) : std::nullopt;
    if (!session)
        return;
    // Set directly and not through setSession, which would write the session back to the store and
    // announce a change. Listeners learn of it from their initialSession event.
    m_session = session;
    m_client->realtime().setAuth(session->accessToken);
    // An expired session is refreshed in the background (the timer fires at once); a
    // refused refresh token signs it out then. Requests made meanwhile wait for it.
    scheduleRefresh();
    // With automatic refresh off, scheduleRefresh starts no timer, so an expired session is
    // refreshed once from here.
    if (!m_client->m_options.autoRefreshToken && session->isExpired(nowSeconds())) {
        QTimer::singleShot(0, this, [this] { runAutoRefresh(); });
    }
}

// ---------------------------------------------------------------------------------------
// Tables

TableQuery::TableQuery(QPointer<BackendClient> client, QString table) : m_client(std::move(client)), m_table(std::move(table)) {}

// The column "id" with "eq" and "5" is sent as id=eq.5. Each call adds an entry, and repeating a
// column does not replace the earlier one.
TableQuery &TableQuery::filter(const QString &column, const QString &op, const QString &value)
{
    m_query.append({column, op + u'.' + value});
    return *this;
}

// The values a and "b,c" give in.(a,"b,c"). A value is quoted when it holds a character that would
// otherwise be read as part of the list's own syntax.
TableQuery &TableQuery::in(const QString &column, const QStringList &values)
{
    QStringList quoted;
    for (const QString &value : values) {
        const bool reserved = value.contains(u',') || value.contains(u'(') || value.contains(u')') ||
                              value.contains(u'"') || value.contains(u'\\') || value.contains(u' ');
        if (reserved) {
            QString escaped = value;
            // Backslashes are doubled first; the other way round, the ones added before the quotes
            // would be doubled too. The value a"b ends up as "a\"b".
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            quoted.append(u'"' + escaped + u'"');
        } else {
            quoted.append(value);
        }
    }
    return filter(column, QStringLiteral("in"), u'(' + quoted.join(u',') + u')');
}

TableQuery &TableQuery::order(const QString &column, bool ascending)
{
    m_query.append({QStringLiteral("order"), column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"))});
    return *this;
}

TableQuery &TableQuery::limit(int count)
{
    m_query.append({QStringLiteral("limit"), QString::number(count)});
    return *this;
}

namespace {
// Takes its arguments by value and the client as a QPointer, because the request may still be
// running when the TableQuery and the caller's temporaries are gone.
QCoro::Task<QJsonArray> runTableRequest(QPointer<BackendClient> client, QByteArray method, QString path,
                                        QList<std::pair<QString, QString>> query, QByteArray body,
                                        QList<std::pair<QByteArray, QByteArray>> headers)
{
    if (!client)
        throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client is gone"));
    auto answer = client->request(method, path, query, body, headers);
    const QJsonValue json = co_await answer;
    // A null answer counts as an empty list, so a write that asks for no rows back, such as
    // upsertEncoded, does not fail the list check.
    if (json.isNull())
        co_return QJsonArray();
    if (!json.isArray())
        throw BackendError(0, QStringLiteral("bad_response"), QStringLiteral("the table answer is not a list"));
    co_return json.toArray();
}
} // namespace

QCoro::Task<QJsonArray> TableQuery::select(const QString &columns) const
{
    // A copy is extended here, so the same TableQuery can be used for further requests.
    auto query = m_query;
    query.prepend({QStringLiteral("select"), columns});
    return runTableRequest(m_client, "GET", QStringLiteral("/rest/v1/") + encodeSegment(m_table), query, {}, {});
}

QCoro::Task<QJsonArray> TableQuery::upsert(const QJsonArray &rows, const QString &onConflict, Duplicates duplicates) const
{
    auto query = m_query;
    if (!onConflict.isEmpty())
        query.append({QStringLiteral("on_conflict"), onConflict});
    // "merge" overwrites the row that conflicts, "ignore" leaves it as it is. Both ask for the
    // affected rows back.
    const QByteArray prefer = duplicates == Duplicates::ignore ? "resolution=ignore-duplicates,return=representation"
                                                               : "resolution=merge-duplicates,return=representation";
    return runTableRequest(m_client, "POST", QStringLiteral("/rest/v1/") + encodeSegment(m_table), query,
                           QJsonDocument(rows).toJson(QJsonDocument::Compact), {{"Prefer", prefer}});
}

// The bytes are sent as they are, so they have to be a complete JSON list of rows.
// "return=minimal" saves sending the rows back, which suits large writes.
QCoro::Task<> TableQuery::upsertEncoded(QByteArray encodedRows, QString onConflict) const
{
    auto query = m_query;
    if (!onConflict.isEmpty())
        query.append({QStringLiteral("on_conflict"), onConflict});
    auto writing = runTableRequest(m_client, "POST", QStringLiteral("/rest/v1/") + encodeSegment(m_table), query,
                                   std::move(encodedRows), {{"Prefer", "resolution=merge-duplicates,return=minimal"}});
    co_await writing;
}

// The collected filters are the only thing that limits the rows, so without one the request
// addresses the whole table. The same holds for update.
QCoro::Task<QJsonArray> TableQuery::remove() const
{
    return runTableRequest(m_client, "DELETE", QStringLiteral("/rest/v1/") + encodeSegment(m_table), m_query, {},
                           {{"Prefer", "return=representation"}});
}

QCoro::Task<QJsonArray> TableQuery::update(const QJsonObject &values) const
{
    return runTableRequest(m_client, "PATCH", QStringLiteral("/rest/v1/") + encodeSegment(m_table), m_query,
                           QJsonDocument(values).toJson(QJsonDocument::Compact), {{"Prefer", "return=representation"}});
}

namespace {
QCoro::Task<QJsonObject> runSingleRequest(QPointer<BackendClient> client, QByteArray method, QString path,
                                          QList<std::pair<QString, QString>> query, QByteArray body,
                                          QList<std::pair<QByteArray, QByteArray>> headers)
{
    if (!client)
        throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client is gone"));
    // This type asks the service for one object instead of a list; it answers with an error when
    // the result is not exactly one row.
    headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/vnd.pgrst.object+json"));
    auto answer = client->request(method, path, query, body, headers);
    const QJsonValue json = co_await answer;
    if (!json.isObject())
        throw BackendError(0, QStringLiteral("bad_response"), QStringLiteral("the table answer is not one row"));
    co_return json.toObject();
}
} // namespace

QCoro::Task<QJsonObject> TableQuery::selectSingle(const QString &columns) const
{
    auto query = m_query;
    query.prepend({QStringLiteral("select"), columns});
    return runSingleRequest(m_client, "GET", QStringLiteral("/rest/v1/") + encodeSegment(m_table), query, {}, {});
}

QCoro::Task<QJsonObject> TableQuery::updateSingle(const QJsonObject &values) const
{
    return runSingleRequest(m_client, "PATCH", QStringLiteral("/rest/v1/") + encodeSegment(m_table), m_query,
                            QJsonDocument(values).toJson(QJsonDocument::Compact), {{"Prefer", "return=representation"}});
}

// ---------------------------------------------------------------------------------------
// Client

BackendClient::BackendClient(QUrl url, QString anonKey, BackendClientOptions options, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)), m_options(std::move(options))
{
    // The key and the store are filled in before the AuthClient exists, because it uses both
    // without testing them.
    if (m_options.storageKey.isEmpty())
        m_options.storageKey = defaultStorageKey(m_url);
    if (!m_options.sessionStore)
        m_options.sessionStore = std::make_shared<FileSessionStore>();
    m_http = AppHttpClientFactory::instance().create(this);
    m_realtime = new RealtimeClient(this);
    m_auth = new AuthClient(this);
}

BackendClient::~BackendClient()
{
    // Runs while the child objects still exist, since QObject deletes them only after this body.
    dispose();
}

// Does not wait for the network: an expired session is refreshed in the background after this has
// completed.
QCoro::Task<> BackendClient::initialize()
{
    m_auth->restore();
    co_return;
}

void BackendClient::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is stopped, so that requests ended below find the flag and report
    // "disposed", and scheduleRefresh starts no new timer.
    m_disposed = true;
    m_auth->m_refreshTimer->stop();
    // No handler of the owner is called from here: the owner may be half destroyed.
    m_realtime->closeAll(false);
    // Cleared before the requests are aborted, so that the errors this causes are not reported to
    // listeners.
    m_auth->m_listeners.clear();
    // Waiting requests end now, with an error, instead of outliving the client.
    const QList<QNetworkReply *> running = m_http->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : running)
        reply->abort();
}

QString BackendClient::toString() const
{
    return QStringLiteral("BackendClient(url: ") + m_url.toString() + QStringLiteral(", anonKey: ") +
           maskSecret(m_anonKey) + QStringLiteral(", session: ") +
           (m_auth->m_session ? m_auth->m_session->toString() : QStringLiteral("null")) + u')';
}

QUrl BackendClient::endpoint(const QString &path, const QList<std::pair<QString, QString>> &query) const
{
    QUrl address = m_url;
    QString base = address.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    // The path already holds percent-encoded segments. Tolerant mode keeps them, while the default
    // mode would encode the percent sign again and turn "a%2Fb" into "a%252Fb".
    address.setPath(base + path, QUrl::TolerantMode);
    QList<QueryEntry> entries;
    for (const auto &[key, value] : query)
        entries.append({key, value});
    return entries.isEmpty() ? address : withQuery(address, entries);
}

QUrl BackendClient::realtimeUrl() const
{
    QUrl address = endpoint(QStringLiteral("/realtime/v1/websocket"),
                            {{QStringLiteral("apikey"), m_anonKey}, {QStringLiteral("vsn"), QStringLiteral("1.0.0")}});
    // Only https maps to the encrypted scheme; any other one gives ws.
    address.setScheme(m_url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    return address;
}

TableQuery BackendClient::from(const QString &table)
{
    return TableQuery(this, table);
}

QCoro::Task<QJsonValue> BackendClient::request(QByteArray method, QString path,
                                               QList<std::pair<QString, QString>> query, QByteArray body,
                                               QList<std::pair<QByteArray, QByteArray>> headers)
{
    QPointer<BackendClient> self(this);
    if (m_disposed)
        throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
    // Sign-in, sign-up and refresh requests are made with the project's key alone.
    const bool tokenEndpoint = path == u"/auth/v1/token" || path == u"/auth/v1/signup";
    // Two rounds at most. The token is fetched and the request built inside the loop, so the
    // second round carries the refreshed token.
    for (int attempt = 0;; ++attempt) {
        QString token = m_anonKey;
        if (!tokenEndpoint) {
            auto tokenTask = m_auth->accessTokenForRequest();
            token = co_await tokenTask;
        }
        // The client may have been destroyed while the token was awaited, and the lines below use
        // its members.
        if (!self)
            throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
        QNetworkRequest request(endpoint(path, query));
        request.setRawHeader("apikey", m_anonKey.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("X-Client-Info", "quorin-backend/1.0");
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Applied last, so that a caller's header replaces one set above: uploadObject sends its
        // own Content-Type this way instead of application/json.
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        try {
            auto answer = detail::send(m_http, method, request, body, m_options.requestTimeoutMs);
            const detail::HttpResponse response = co_await answer;
            co_return detail::parseJsonBody(response);
        } catch (const BackendError &error) {
            // The abort made by dispose arrives here as an ordinary failure and is turned into
            // "disposed", so that callers can tell it from a network error.
            if (!self || m_disposed)
                throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
            // The clock of the service may run ahead of ours: refresh once and retry.
            const bool expired = error.status() == 401 && error.message().contains(QStringLiteral("expired"), Qt::CaseInsensitive);
            // A retry makes sense only if a refresh can change the token: it takes a session, a
            // request that did not use the project's key, and a first attempt refused as expired.
            if (attempt > 0 || !expired || !m_auth->m_session || token == m_anonKey || tokenEndpoint)
                throw;
        }
        // Placed after the handler because C++ does not allow co_await inside a catch block. If
        // the refresh fails, its error reaches the caller in place of the first one.
        auto refreshing = m_auth->refreshSession();
        co_await refreshing;
        if (!self)
            throw BackendError(0, QStringLiteral("disposed"), QStringLiteral("the backend client was disposed"));
    }
}

QCoro::Task<QJsonValue> BackendClient::rpc(QString name, QJsonObject arguments)
{
    auto answer = request("POST", QStringLiteral("/rest/v1/rpc/") + encodeSegment(name), {},
                          QJsonDocument(arguments).toJson(QJsonDocument::Compact), {});
    const QJsonValue value = co_await answer;
    co_return value;
}

// The body may be any JSON value, scalars included.
QCoro::Task<QJsonValue> BackendClient::invokeFunction(QString name, QJsonValue body)
{
    auto answer = request("POST", QStringLiteral("/functions/v1/") + encodeSegment(name), {}, toJsonBytes(body), {});
    const QJsonValue value = co_await answer;
    co_return value;
}

QCoro::Task<QString> BackendClient::uploadObject(QString bucket, QString path, QByteArray data, UploadOptions options)
{
    // A path with "." or ".." throws here, before anything is sent.
    const QString objectPath = encodeSegment(bucket) + u'/' + encodeObjectPath(path);
    QList<std::pair<QByteArray, QByteArray>> headers{
        {"Content-Type", options.contentType.toUtf8()},
        {"cache-control", "max-age=" + QByteArray::number(options.cacheControlSeconds)},
        {"x-upsert", options.upsert ? "true" : "false"},
    };
    auto answer = request("POST", QStringLiteral("/storage/v1/object/") + objectPath, {}, data, headers);
    const QJsonValue json = co_await answer;
    const QString key = json.toObject().value(QStringLiteral("Key")).toString();
    // If the answer names no key, one is put together from the unencoded arguments: the bucket b
    // and the path x/y.png give "b/x/y.png".
    co_return key.isEmpty() ? bucket + u'/' + path : key;
}

QCoro::Task<QStringList> BackendClient::removeObjects(QString bucket, QStringList paths)
{
    QJsonArray prefixes;
    // The paths are all checked before the single request is made, so one that is refused stops
    // the call before anything has been removed.
    for (const QString &path : paths) {
        // Checked like an upload's path, then sent in the body as the service expects.
        encodeObjectPath(path);
        prefixes.append(path);
    }
    // An empty list returns without a request.
    if (prefixes.isEmpty())
        co_return QStringList();
    auto answer = request("DELETE", QStringLiteral("/storage/v1/object/") + encodeSegment(bucket), {},
                          QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), prefixes}}).toJson(QJsonDocument::Compact), {});
    const QJsonValue json = co_await answer;
    QStringList removed;
    // Lists what the service reports as removed, which can be fewer names than were asked for.
    for (const QJsonValue &object : json.toArray())
        removed.append(object.toObject().value(QStringLiteral("name")).toString());
    co_return removed;
}

// Only builds the address, with no key or token in it, and does not check that the object exists.
// Throws for a path with "." or "..", like an upload.
QUrl BackendClient::publicObjectUrl(const QString &bucket, const QString &path) const
{
    return endpoint(QStringLiteral("/storage/v1/object/public/") + encodeSegment(bucket) + u'/' + encodeObjectPath(path));
}

} // namespace quorin::backend
