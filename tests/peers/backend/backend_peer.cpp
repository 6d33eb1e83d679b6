/*
 * Imitates a hosted backend (sign-in, table rows, stored files, functions and realtime websockets)
 * on one loopback port, with its state in memory. Bytes go from onReadyRead() to handle(), which
 * logs and may hold a request, then to answer(), which applies an injected fault or calls route();
 * the route helpers refuse by throwing PeerHttpError. Websocket upgrades leave that path early and
 * go to the websocket server. Both sides share the users, the signing secret and the tables, and a
 * row written over HTTP reaches realtime subscribers through rowChanged(). start() must succeed
 * before port() and url() are of use.
 */
#include "tests/peers/backend/backend_peer.h"

#include "tests/peers/backend/peer_tables.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>

#include <algorithm>

namespace quorin::testpeer {

namespace {

QByteArray randomBytes(int count)
{
    // fillRange() writes whole 32-bit words, so count must be a multiple of 4. With 24 it fills 6
    // words; with 10 it would fill 2 words and leave the last 2 bytes uninitialised.
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// The argument counts random bytes, not characters: the default 24 bytes give 32 characters, and
// 12 give 16. The base64url alphabet without padding needs no escaping in an address.
QString randomToken(int bytes = 24)
{
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// PBKDF2 gives the same 32 bytes for the same password and salt, so a sign-in is checked by
// hashing the given password with the user's stored salt and comparing. Rounds and size are not
// stored with the user, but users live in memory only, so changing them here breaks no saved data.
QByteArray hashPassword(const QString &password, const QByteArray &salt)
{
    QByteArray out(32, Qt::Uninitialized);
    const QByteArray utf8 = password.toUtf8();
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      int(salt.size()), 4096, EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// JWT parts carry no padding. verifyToken() compares signatures in this encoded form, so signing
// and verifying must both go through this function.
QByteArray b64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonObject authError(int status, const QString &code, const QString &message)
{
    return {{QStringLiteral("code"), status}, {QStringLiteral("error_code"), code}, {QStringLiteral("msg"), message}};
}

// The status goes into the body as text, where authError() puts a number. It is also apart from
// the HTTP status: routeStorage() sends 400 on the wire with, for example, "404" or "409" in the
// body, and a client has to read the body to tell them apart.
QJsonObject storageError(int statusCode, const QString &error, const QString &message)
{
    return {{QStringLiteral("statusCode"), QString::number(statusCode)},
            {QStringLiteral("error"), error},
            {QStringLiteral("message"), message}};
}

// A status not listed, such as an injected 503, still gives a well-formed status line, with
// "Status" as its phrase.
QString reasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 302: return QStringLiteral("Found");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 409: return QStringLiteral("Conflict");
    case 422: return QStringLiteral("Unprocessable Entity");
    default: return QStringLiteral("Status");
    }
}

} // namespace

// One account, held by shared pointer in m_users under its id, so a User pointer stays good while
// other users come and go. The email is kept in lower case, which userByEmail() relies on. An
// empty confirmedAt means an unconfirmed address: the password grant refuses it, and exchanging a
// code fills it in.
struct BackendPeer::User {
    QString id;
    QString email;
    QByteArray salt;
    QByteArray passwordHash;
    QString provider = QStringLiteral("email");
    QString createdAt;
    QString lastSignInAt;
    QString confirmedAt;
    QJsonObject metadata;
};

// A code waiting to be exchanged, kept in m_flows under the code that the client receives in its
// redirect address. The pkce grant checks the client's verifier against challenge and then sets
// used, so a code works once.
struct BackendPeer::Flow {
    QString userId;
    QString challenge; // empty: a flow without PKCE cannot be exchanged here
    bool used = false;
};

// Kept in m_refreshTokens under the token text. A spent token is marked revoked and stays in the
// map, so that a second use gets another error code than an unknown token. Tokens that follow one
// another by refreshing share one sessionId, by which logout ends them together.
struct BackendPeer::RefreshToken {
    QString userId;
    QString sessionId;
    bool revoked = false;
};

// One joined topic on one connection. userId comes from the token given at the join and stays as
// it is afterwards; rowChanged() filters rows by it. It is empty when the join was made with the
// anonymous key.
struct BackendPeer::Channel {
    QString topic;
    QString joinRef;
    std::optional<QString> userId;
    bool broadcastSelf = false;
    // One subscription to row changes. The join reply tells the client the id, and each later
    // change message lists the ids of the bindings it matched, which is how the client finds the
    // listener.
    struct Binding {
        qint64 id;
        QString event;
        QString schema;
        QString table;
        QString filter;
    };
    QList<Binding> bindings;
};

struct BackendPeer::Connection {
    // The serialiser the client asked for: "1.0.0" sends objects, "2.0.0" arrays
    // [join_ref, ref, topic, event, payload].
    QString vsn;
    // Keyed by the full topic, so joining a topic again on the same connection replaces the
    // earlier channel and its bindings.
    QHash<QString, Channel> channels;
};

namespace {

// Another version added here would pass the upgrade check, but sendRealtime() and
// onRealtimeMessage() treat everything except "2.0.0" as the object form, so they would need a
// branch for it.
const QStringList kRealtimeVersions{QStringLiteral("1.0.0"), QStringLiteral("2.0.0")};

// The version a websocket address asks for; none given means the first one.
QString requestedVsn(const QUrl &address)
{
    // Both the upgrade check in onReadyRead() and onWebSocket() ask this function, so the version
    // that was let in is the one the connection then speaks.
    const QUrlQuery query(address);
    return query.hasQueryItem(QStringLiteral("vsn")) ? query.queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded)
                                                     : kRealtimeVersions.first();
}

} // namespace

// Held in m_objects under "<bucket>/<path>". owner is the id of the user who uploaded it, and only
// that user may replace or delete it.
struct BackendPeer::StoredObject {
    QByteArray data;
    QByteArray contentType;
    QByteArray cacheControl;
    QString owner;
};

// The secret is random for each peer, so a token from one instance does not verify at another. The
// websocket server is not told to listen here; it gets its sockets from onReadyRead() through
// handleConnection().
BackendPeer::BackendPeer()
    : m_server(new QTcpServer(this)),
      m_webSockets(new QWebSocketServer(QStringLiteral("peer"), QWebSocketServer::NonSecureMode, this)),
      m_secret(randomBytes(32)), m_tables(std::make_unique<PeerTables>())
{
    // The anonymous key is itself a signed token, so it can only be made once m_secret is set. It
    // runs for 10 * 365 * 86400 = 315,360,000 seconds. routeFunctions() verifies it like a user's
    // token, while callerOf() and route() recognise it by its text.
    m_anonKey = signToken({{QStringLiteral("role"), QStringLiteral("anon")},
                           {QStringLiteral("iss"), QStringLiteral("peer")},
                           {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 10 * 365 * 86400}});
    connect(m_server, &QTcpServer::newConnection, this, &BackendPeer::onNewConnection);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &BackendPeer::onWebSocket);
    // Registered like a test's own function, so addFunction() with the same name replaces it.
    // Refusals are thrown as PeerHttpError and become the HTTP answer in answer().
    addFunction(QStringLiteral("delete_user"), [this](const std::optional<QString> &caller, const QJsonValue &body) -> QJsonValue {
        const QString target = body.toObject().value(QStringLiteral("from_id")).toString();
        // This test has to come first, because the next one dereferences the caller.
        if (!caller)
            throw PeerHttpError{401, {{QStringLiteral("error"), QStringLiteral("a signed-in user is required")}}};
        if (target != *caller)
            throw PeerHttpError{403, {{QStringLiteral("error"), QStringLiteral("a user may delete only itself")}}};
        // Once the user is gone, the auth endpoints that need a session refuse its access tokens
        // with 403. callerOf() does not look the user up, so for table rows and storage such a
        // token counts until it expires. The user's rows and stored objects are left as they are.
        m_users.remove(target);
        for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end(); ++it) {
            if (it.value()->userId == target)
                it.value()->revoked = true;
        }
        return QJsonObject{{QStringLiteral("deleted"), target}};
    });
}

BackendPeer::~BackendPeer() = default;

// Port 0 lets the system choose a free port, so several peers can run side by side. A false result
// means that nothing is listening.
bool BackendPeer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 BackendPeer::port() const
{
    return m_server->serverPort();
}

QUrl BackendPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port()));
}

void BackendPeer::addTable(const PeerTableSpec &layout)
{
    m_tables->addTable(layout);
}

void BackendPeer::addRpc(const QString &name, PeerRpc rpc)
{
    m_rpcs.insert(name, std::move(rpc));
}

void BackendPeer::addFunction(const QString &name, PeerFunction function)
{
    m_functions.insert(name, std::move(function));
}

// The map tells two things: contains() whether a bucket exists, and value() whether its objects
// can be read without signing in, which is false for an unknown bucket too.
void BackendPeer::addBucket(const QString &name, bool isPublic)
{
    m_buckets.insert(name, isPublic);
}

// Makes a confirmed account and returns its new id; the sign-up route takes the confirmation back
// when one is wanted. It does not look for an account with the same email, so the routes ask
// userByEmail() first.
QString BackendPeer::createUser(const QString &email, const QString &password, const QJsonObject &metadata)
{
    auto user = std::make_shared<User>();
    user->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user->email = email.toLower();
    user->salt = randomBytes(16);
    user->passwordHash = hashPassword(password, user->salt);
    user->createdAt = isoNow();
    user->confirmedAt = user->createdAt;
    user->metadata = metadata;
    m_users.insert(user->id, user);
    return user->id;
}

bool BackendPeer::hasUser(const QString &id) const
{
    return m_users.contains(id);
}

BackendPeer::User *BackendPeer::userByEmail(const QString &email)
{
    for (const auto &user : std::as_const(m_users)) {
        if (user->email == email.toLower())
            return user.get();
    }
    return nullptr;
}

// take() removes the link, so it can be fetched once. A second call, or a sign-up that gave no
// redirect_to, yields an empty string.
QString BackendPeer::confirmationLink(const QString &email)
{
    return m_pendingConfirmations.take(email.toLower());
}

// The map doubles as the list of enabled providers: the authorize endpoint refuses a provider
// without an entry, and signs in the email given here for one that has it.
void BackendPeer::setOAuthEmail(const QString &provider, const QString &email)
{
    m_oauthEmails.insert(provider, email);
}

void BackendPeer::addOAuthEmailDefaults()
{
    setOAuthEmail(QStringLiteral("google"), QStringLiteral("google-user@example.com"));
    setOAuthEmail(QStringLiteral("apple"), QStringLiteral("apple-user@example.com"));
}

// Builds header, payload and signature joined by dots, with HMAC-SHA-256 taken over the encoded
// first two parts. verifyToken() repeats the same steps, so a change here needs the same change
// there.
QString BackendPeer::signToken(const QJsonObject &claims) const
{
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = b64url(json(claims));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(header + '.' + payload, m_secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(header + '.' + payload + '.' + b64url(signature));
}

// Makes a token without a sign-in, in a new live session that has no refresh token. A lifetime of
// 0 or less gives a token that is expired from the start, because verifyToken() refuses exp <=
// now. The user id is put in as given, without a lookup.
QString BackendPeer::issueAccessToken(const QString &userId, int lifetimeSeconds)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_liveSessions.insert(sessionId);
    return signToken({{QStringLiteral("sub"), userId},
                      {QStringLiteral("role"), QStringLiteral("authenticated")},
                      {QStringLiteral("aud"), QStringLiteral("authenticated")},
                      {QStringLiteral("session_id"), sessionId},
                      {QStringLiteral("iat"), now},
                      {QStringLiteral("exp"), now + lifetimeSeconds}});
}

std::optional<QJsonObject> BackendPeer::verifyToken(const QString &token, QString *reason) const
{
    // A token whose signature was checked once keeps its claims; its expiry is checked on
    // every use.
    constexpr qsizetype kKeptTokens = 256;
    // An unknown token gives an empty object here, which leads to the full check below.
    QJsonObject claims = m_verifiedTokens.value(token);
    if (claims.isEmpty()) {
        const QList<QByteArray> parts = token.toLatin1().split('.');
        if (parts.size() != 3) {
            *reason = QStringLiteral("invalid JWT: unable to parse or verify signature, token is malformed");
            return std::nullopt;
        }
        // The signature is computed over the encoded text as received, so a changed character in
        // either of the first two parts gives another value. Comparing the encoded forms saves
        // decoding the third part.
        const QByteArray expected =
            b64url(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256));
        if (expected != parts[2]) {
            *reason = QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid");
            return std::nullopt;
        }
        claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
        // At 256 tokens the cache is emptied whole; the cost is only that later tokens are
        // verified again. Refused signatures are not stored.
        if (m_verifiedTokens.size() >= kKeptTokens)
            m_verifiedTokens.clear();
        m_verifiedTokens.insert(token, claims);
    }
    // A token without exp reads as 0 and so counts as expired. The named second itself is already
    // too late: exp 1000 passes at 999 and fails at 1000.
    if (claims.value(QStringLiteral("exp")).toInteger() <= QDateTime::currentSecsSinceEpoch()) {
        *reason = QStringLiteral("JWT expired");
        return std::nullopt;
    }
    return claims;
}

// Sorts a request into one of three outcomes: anonymous, a signed-in userId, or a tokenError. The
// error is stored and not thrown, because routeRest() sends it as it is while the storage routes
// wrap it in their own form. Users of the result must look at tokenError before they read userId.
BackendPeer::Caller BackendPeer::callerOf(const PeerRequest &request) const
{
    Caller caller;
    caller.apiKeyValid = request.headers.value("apikey") == m_anonKey.toLatin1();
    const QByteArray authorization = request.headers.value("authorization");
    if (!authorization.startsWith("Bearer ")) {
        caller.anonymous = true;
        return caller;
    }
    // "Bearer " is 7 characters long, so the token starts at index 7.
    const QString token = QString::fromLatin1(authorization.mid(7));
    if (token == m_anonKey) {
        caller.anonymous = true;
        return caller;
    }
    QString reason;
    const auto claims = verifyToken(token, &reason);
    if (!claims) {
        // The code is chosen by the text that verifyToken() wrote: "JWT expired" gives PGRST303,
        // the two "invalid JWT" texts give PGRST301. Rewording those texts can change the code.
        caller.tokenError = PeerHttpError{401, {{QStringLiteral("code"), reason.contains(u"expired") ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301")},
                                                {QStringLiteral("details"), QJsonValue::Null},
                                                {QStringLiteral("hint"), QJsonValue::Null},
                                                {QStringLiteral("message"), reason}}};
        return caller;
    }
    if (claims->value(QStringLiteral("role")).toString() != u"authenticated") {
        caller.anonymous = true;
        return caller;
    }
    caller.userId = claims->value(QStringLiteral("sub")).toString();
    return caller;
}

QJsonObject BackendPeer::userJson(const User &user) const
{
    // A version 5 UUID is derived from the user id, so the identity id is the same in each answer
    // without being stored.
    const QJsonObject identity{{QStringLiteral("identity_id"), QUuid::createUuidV5(QUuid(), user.id).toString(QUuid::WithoutBraces)},
                               {QStringLiteral("id"), user.id},
                               {QStringLiteral("user_id"), user.id},
                               {QStringLiteral("provider"), user.provider},
                               {QStringLiteral("identity_data"), QJsonObject{{QStringLiteral("email"), user.email},
                                                                             {QStringLiteral("sub"), user.id}}}};
    QJsonObject out{{QStringLiteral("id"), user.id},
                    {QStringLiteral("aud"), QStringLiteral("authenticated")},
                    {QStringLiteral("role"), QStringLiteral("authenticated")},
                    {QStringLiteral("email"), user.email},
                    {QStringLiteral("created_at"), user.createdAt},
                    {QStringLiteral("updated_at"), user.createdAt},
                    {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), user.provider},
                                                                 {QStringLiteral("providers"), QJsonArray{user.provider}}}},
                    {QStringLiteral("user_metadata"), user.metadata},
                    {QStringLiteral("identities"), QJsonArray{identity}}};
    // Which keys are present tells the state: a confirmed user has the two confirmed fields, an
    // unconfirmed one has confirmation_sent_at in their place.
    if (!user.confirmedAt.isEmpty()) {
        out.insert(QStringLiteral("email_confirmed_at"), user.confirmedAt);
        out.insert(QStringLiteral("confirmed_at"), user.confirmedAt);
    } else {
        out.insert(QStringLiteral("confirmation_sent_at"), user.createdAt);
    }
    if (!user.lastSignInAt.isEmpty())
        out.insert(QStringLiteral("last_sign_in_at"), user.lastSignInAt);
    return out;
}

// Builds the answer that sign-in, sign-up and refresh share: a signed access token, a new refresh
// token and the user. The userId must be in m_users, as its entry is dereferenced at once.
// Inserting the session id makes it live; on a refresh it is already in the set and nothing
// changes.
QJsonObject BackendPeer::sessionAnswer(const QString &userId, const QString &sessionId)
{
    User &user = *m_users.value(userId);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_liveSessions.insert(sessionId);
    // The random jti makes two tokens of one session differ even when they are issued in the same
    // second and so have equal iat and exp.
    const QString access = signToken({{QStringLiteral("sub"), userId},
                                      {QStringLiteral("email"), user.email},
                                      {QStringLiteral("role"), QStringLiteral("authenticated")},
                                      {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                      {QStringLiteral("session_id"), sessionId},
                                      {QStringLiteral("jti"), randomToken(8)},
                                      {QStringLiteral("iat"), now},
                                      {QStringLiteral("exp"), now + m_tokenLifetime}});
    const QString refresh = randomToken(12);
    m_refreshTokens.insert(refresh, std::make_shared<RefreshToken>(RefreshToken{userId, sessionId, false}));
    return {{QStringLiteral("access_token"), access},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_in"), m_tokenLifetime},
            {QStringLiteral("expires_at"), now + m_tokenLifetime},
            {QStringLiteral("refresh_token"), refresh},
            {QStringLiteral("user"), userJson(user)}};
}

// Faults are tried in the order they were added, and only the first whose prefix fits is used for
// a request.
void BackendPeer::injectFault(const QString &pathPrefix, PeerFault fault)
{
    m_faults.append({pathPrefix, fault});
}

QJsonArray BackendPeer::tableRows(const QString &table) const
{
    return m_tables->all(table);
}

// nullopt means that there is no such object; an object stored with an empty body gives an empty
// array.
std::optional<QByteArray> BackendPeer::storedObject(const QString &bucket, const QString &path) const
{
    const auto object = m_objects.value(bucket + u'/' + path);
    if (!object)
        return std::nullopt;
    return object->data;
}

QStringList BackendPeer::storedPaths(const QString &bucket) const
{
    QStringList paths;
    // The slash belongs to the prefix, so that bucket "a" does not pick up the objects of bucket
    // "ab".
    const QString prefix = bucket + u'/';
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        if (it.key().startsWith(prefix))
            paths.append(it.key().mid(prefix.size()));
    }
    paths.sort();
    return paths;
}

// ---------------------------------------------------------------------------------------
// HTTP

void BackendPeer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied in a loop.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The buffer is keyed by the socket's address in memory. If it stayed, a later socket at
        // the same address would start with old bytes. deleteLater() is needed because the socket
        // is still emitting its signal here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void BackendPeer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Only with an empty buffer can the waiting bytes be the start of a request, so an upgrade is
    // looked for just then.
    if (buffer.isEmpty()) {
        // A websocket upgrade goes to the websocket server with its handshake unread.
        const QByteArray peek = socket->peek(8192);
        // peek() leaves the bytes in the socket, because the websocket server has to read the
        // handshake itself. Until the headers are complete nothing is taken, and the next
        // readyRead looks again from the start.
        const int end = peek.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Only the headers are searched, so a body with the same words does not count, and lower
        // case makes the match independent of how the client writes them.
        if (peek.left(end).toLower().contains("upgrade: websocket")) {
            // The service refuses the upgrade for a serialiser version it does not have.
            const QByteArray target = peek.left(peek.indexOf("\r\n")).split(' ').value(1);
            // The refusal is written by hand before the websocket server sees the socket, so the
            // client gets a plain 403 and no completed handshake.
            if (!kRealtimeVersions.contains(requestedVsn(QUrl(QString::fromLatin1(target))))) {
                socket->disconnect(this);
                m_buffers.remove(socket);
                ++m_refusedUpgrades;
                socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // disconnectFromHost() first sends what has been written and then closes, so the
                // 403 still arrives.
                socket->disconnectFromHost();
                return;
            }
            // The readyRead handler has to be cut before the handover, or it would take bytes from
            // the websocket frames. This cuts the disconnected handler too, so the buffer is
            // removed here. The buffer reference is dangling after that, which is why the branch
            // must return.
            socket->disconnect(this);
            m_buffers.remove(socket);
            m_webSockets->handleConnection(socket);
            return;
        }
    }
    buffer += socket->readAll();
    // One read can bring several requests or a part of one. Each turn cuts one complete request
    // off the front; when too few bytes are there, the method returns and keeps them for the next
    // readyRead.
    for (;;) {
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return at the end of each line, which the
        // trimmed() calls take off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        PeerRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const int question = target.indexOf('?');
        request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
        request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A request without a length has no body. With headers ending at 120 and a length of 30,
        // the request takes 120 + 4 + 30 = 154 bytes; with 150 in the buffer nothing is removed,
        // and the headers are parsed again when more arrives.
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        handle(socket, request);
    }
}

// An empty method holds requests of every method. There is one entry for each prefix, so a second
// call with the same prefix replaces the method.
void BackendPeer::holdRequests(const QString &pathPrefix, const QByteArray &method)
{
    m_holds.insert(pathPrefix, method);
}

// Lifts the hold first, so new requests pass, and then answers the waiting ones in the order they
// came. They are moved to a list of their own before the first answer, because answering runs
// registered functions, which could change m_held during the loop.
void BackendPeer::releaseHeld(const QString &pathPrefix)
{
    m_holds.remove(pathPrefix);
    QList<Held> waiting;
    // takeAt() moves the later entries down by one, so the index advances only when nothing was
    // taken. With two matches at 0 and 1, taking the first puts the second at 0.
    for (qsizetype i = 0; i < m_held.size();) {
        if (m_held[i].prefix == pathPrefix)
            waiting.append(m_held.takeAt(i));
        else
            ++i;
    }
    for (Held &held : waiting) {
        // The answer is worked out now and not when the request came, so it reflects the present
        // users, rows and faults. The request takes effect even if its socket is gone; only the
        // writing is skipped.
        const std::optional<QByteArray> out = answer(held.request);
        if (out && held.socket)
            held.socket->write(*out);
    }
}

int BackendPeer::heldCount(const QString &pathPrefix) const
{
    return int(std::count_if(m_held.begin(), m_held.end(), [&](const Held &held) { return held.prefix == pathPrefix; }));
}

// Logs the request before anything else, so held and faulted requests are in the log as well. A
// held request is parked without an answer until releaseHeld() is called for its prefix.
void BackendPeer::handle(QTcpSocket *socket, const PeerRequest &request)
{
    m_requests.append(request);
    for (auto hold = m_holds.cbegin(); hold != m_holds.cend(); ++hold) {
        if (!request.path.startsWith(hold.key()) || (!hold->isEmpty() && request.method != *hold))
            continue;
        // The hold's prefix is stored with the request, because releaseHeld() and heldCount()
        // search by that prefix and not by the request's path.
        m_held.append(Held{hold.key(), socket, request});
        return;
    }
    if (const std::optional<QByteArray> out = answer(request))
        socket->write(*out);
}

// Turns a request into the complete bytes of its response. nullopt means that nothing is to be
// written; the connection then stays open and the client waits.
std::optional<QByteArray> BackendPeer::answer(const PeerRequest &request)
{
    Response response;
    bool faulted = false;
    for (int i = 0; i < m_faults.size(); ++i) {
        if (!request.path.startsWith(m_faults[i].first))
            continue;
        // The fault is copied because removeAt() may drop its entry just below. A count of 2
        // serves two requests: the first leaves 1, the second reaches 0 and removes the entry. A
        // count of 0 still serves one.
        PeerFault fault = m_faults[i].second;
        if (--m_faults[i].second.count <= 0)
            m_faults.removeAt(i);
        if (fault.kind == PeerFault::Kind::hang)
            return std::nullopt; // never answered
        faulted = true;
        if (fault.kind == PeerFault::Kind::garbage) {
            response.status = 200;
            response.body = "<html>not json{";
        } else {
            response.status = fault.status;
            response.body = fault.body;
        }
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        break;
    }
    // A faulted request does not reach route(), so it changes no users, rows or objects.
    if (!faulted) {
        try {
            response = route(request);
        } catch (const PeerHttpError &error) {
            // The route helpers, and the functions and RPCs that tests register, refuse by
            // throwing PeerHttpError. Exceptions of other types are not caught here.
            response.status = error.status;
            response.body = json(error.body);
            response.headers = {{"Content-Type", "application/json"}};
        }
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status).toLatin1() + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // The length is written for an empty body too. The connection stays open after the response,
    // so the client can find its end only by this number.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
    out += response.body;
    return out;
}

BackendPeer::Response BackendPeer::route(const PeerRequest &request)
{
    QStringList segments;
    // The path is split before it is decoded, so "a%2Fb" stays one segment, "a/b", which the check
    // below then refuses along with "." and "..". After that a segment can be joined into a
    // storage key without changing its depth.
    for (const QString &part : request.path.split(u'/', Qt::SkipEmptyParts))
        segments.append(QUrl::fromPercentEncoding(part.toLatin1()));
    for (const QString &segment : segments) {
        if (segment == u"." || segment == u".." || segment.contains(u'/'))
            throw PeerHttpError{400, storageError(400, QStringLiteral("invalid_path"), QStringLiteral("Invalid path"))};
    }
    // Public objects are fetched by plain address, so this branch has to come before the API key
    // is asked for. Functions come before it as well, since they check a bearer token of their
    // own.
    if (segments.size() >= 2 && segments[0] == u"storage" && segments[1] == u"v1" && segments.value(2) == u"object" &&
        segments.value(3) == u"public")
        return routeStorage(request, segments.mid(2));
    if (segments.size() >= 2 && segments[0] == u"functions" && segments[1] == u"v1")
        return routeFunctions(request, segments.mid(2));
    // The browser opens the authorise address without the project's key.
    const bool openRoute = segments.size() == 3 && segments[0] == u"auth" && segments[2] == u"authorize";
    // The gateway wants the project's API key on everything else.
    if (!openRoute && !request.headers.contains("apikey"))
        throw PeerHttpError{401, {{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                                  {QStringLiteral("hint"), QStringLiteral("No `apikey` request header or url param was found.")}}};
    if (!openRoute && request.headers.value("apikey") != m_anonKey.toLatin1())
        throw PeerHttpError{401, {{QStringLiteral("message"), QStringLiteral("Invalid API key")}}};
    // The helpers get the segments after the service and its version: for "/auth/v1/token"
    // routeAuth() sees just "token".
    if (segments.size() >= 2 && segments[0] == u"auth" && segments[1] == u"v1") {
        // When a key is repeated in the query, its last value counts.
        QHash<QString, QString> query;
        for (const auto &[key, value] : QUrlQuery(request.query).queryItems(QUrl::FullyDecoded))
            query.insert(key, value);
        return routeAuth(request, segments.mid(2), query);
    }
    if (segments.size() >= 2 && segments[0] == u"rest" && segments[1] == u"v1")
        return routeRest(request, segments.mid(2));
    if (segments.size() >= 2 && segments[0] == u"storage" && segments[1] == u"v1")
        return routeStorage(request, segments.mid(2));
    throw PeerHttpError{404, {{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}}};
}

// The endpoints fall into two groups. Signup, token, authorize and recover come before the session
// check; logout, user and reauthenticate come after it. The order matters for unknown endpoints
// too: they answer 401 without a valid token and 404 with a live session.
BackendPeer::Response BackendPeer::routeAuth(const PeerRequest &request, const QStringList &segments,
                                             const QHash<QString, QString> &query)
{
    const QString endpoint = segments.value(0);
    // A body that is not a JSON object reads as an empty one, so its fields become empty strings
    // and meet the endpoint's own checks.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    Response response;
    response.headers = {{"Content-Type", "application/json"}};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (endpoint == u"signup" && request.method == "POST") {
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        const QString password = body.value(QStringLiteral("password")).toString();
        if (!email.contains(u'@'))
            throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"))};
        if (password.size() < 6)
            throw PeerHttpError{422, authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."))};
        if (User *existing = userByEmail(email)) {
            if (m_autoConfirm)
                throw PeerHttpError{422, authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"))};
            // With confirmations on, the service answers as if it had signed up a new
            // user, with no identities, so that addresses cannot be probed.
            QJsonObject fake = userJson(*existing);
            fake.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
            fake.insert(QStringLiteral("identities"), QJsonArray());
            response.body = json(fake);
            return response;
        }
        const QString id = createUser(email, password, body.value(QStringLiteral("data")).toObject());
        User &user = *m_users.value(id);
        // With m_autoConfirm a sign-up is also a sign-in and returns tokens. Without it the client
        // gets only the user and has to exchange the code made below.
        if (m_autoConfirm) {
            user.lastSignInAt = isoNow();
            response.body = json(sessionAnswer(id, QUuid::createUuid().toString(QUuid::WithoutBraces)));
            return response;
        }
        // createUser() makes confirmed accounts, so the mark is taken back here. The code becomes
        // a Flow with the client's challenge; exchanging it through the pkce grant both confirms
        // the address and signs the user in.
        user.confirmedAt.clear();
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_flows.insert(code, std::make_shared<Flow>(Flow{id, body.value(QStringLiteral("code_challenge")).toString(), false}));
        const QString redirect = query.value(QStringLiteral("redirect_to"));
        // The code is added with "&" when the redirect already has a query: "cb?x=1" becomes
        // "cb?x=1&code=..." and "cb" becomes "cb?code=...". Without a redirect there is no link
        // for confirmationLink() to return.
        if (!redirect.isEmpty())
            m_pendingConfirmations.insert(email, redirect + (redirect.contains(u'?') ? u'&' : u'?') + QStringLiteral("code=") + code);
        response.body = json(userJson(user));
        return response;
    }
    if (endpoint == u"token" && request.method == "POST") {
        const QString grant = query.value(QStringLiteral("grant_type"));
        // Counted before the grant is looked at, so refused and unsupported grants are in the
        // numbers too.
        m_grants[grant] += 1;
        if (grant == u"password") {
            User *user = userByEmail(body.value(QStringLiteral("email")).toString().trimmed());
            // An unknown address and a wrong password get the same answer. The null test has to
            // stand first, because hashing needs the user's salt.
            if (!user || hashPassword(body.value(QStringLiteral("password")).toString(), user->salt) != user->passwordHash)
                throw PeerHttpError{400, authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"))};
            // This comes after the password check, so only a caller with the right password hears
            // that the address is unconfirmed.
            if (user->confirmedAt.isEmpty())
                throw PeerHttpError{400, authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"))};
            user->lastSignInAt = isoNow();
            response.body = json(sessionAnswer(user->id, QUuid::createUuid().toString(QUuid::WithoutBraces)));
            return response;
        }
        if (grant == u"refresh_token") {
            const auto token = m_refreshTokens.value(body.value(QStringLiteral("refresh_token")).toString());
            if (!token)
                throw PeerHttpError{400, authError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"))};
            // An unspent token ends up here as well when its user was deleted or its session was
            // ended by logout; the client gets the same error in each case.
            if (token->revoked || !m_users.contains(token->userId) || !m_liveSessions.contains(token->sessionId))
                throw PeerHttpError{400, authError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"))};
            // Each refresh spends the old token and issues a new one in the same session, so
            // logout still reaches the session by its id however often it was refreshed.
            token->revoked = true;
            response.body = json(sessionAnswer(token->userId, token->sessionId));
            return response;
        }
        if (grant == u"pkce") {
            const auto flow = m_flows.value(body.value(QStringLiteral("auth_code")).toString());
            if (!flow || flow->used)
                throw PeerHttpError{404, authError(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"))};
            const QByteArray verifier = body.value(QStringLiteral("code_verifier")).toString().toLatin1();
            // The challenge given at the start is the base64url form of the verifier's SHA-256, so
            // only the client that holds the verifier can match it. The result has 43 characters,
            // so a flow saved with an empty challenge cannot match.
            const QString challenge = QString::fromLatin1(b64url(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)));
            if (verifier.isEmpty() || challenge != flow->challenge)
                throw PeerHttpError{400, authError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"))};
            // Set only after the verifier has passed, so a wrong verifier leaves the code open for
            // another try.
            flow->used = true;
            User &user = *m_users.value(flow->userId);
            // For a new sign-up this is the moment of confirmation. A user confirmed earlier keeps
            // the first time.
            if (user.confirmedAt.isEmpty())
                user.confirmedAt = isoNow();
            user.lastSignInAt = isoNow();
            response.body = json(sessionAnswer(flow->userId, QUuid::createUuid().toString(QUuid::WithoutBraces)));
            return response;
        }
        throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported_grant_type"))};
    }
    if (endpoint == u"authorize" && request.method == "GET") {
        const QString provider = query.value(QStringLiteral("provider"));
        if (provider.isEmpty())
            throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported provider: missing provider"))};
        if (!m_oauthEmails.contains(provider))
            throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported provider: Provider is not enabled"))};
        if (query.value(QStringLiteral("code_challenge_method")).toLower() != u"s256" ||
            query.value(QStringLiteral("code_challenge")).isEmpty())
            throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"))};
        // The provider's consent is given at once: the browser lands on the redirect
        // address with a code for this flow.
        const QString email = m_oauthEmails.value(provider);
        User *user = userByEmail(email);
        // The first sign-in through a provider creates the account with a random password that is
        // not handed out. createUser() sets the provider to "email", so it is replaced afterwards;
        // an account that already exists keeps the one it has.
        if (!user) {
            const QString id = createUser(email, randomToken());
            user = m_users.value(id).get();
            user->provider = provider;
        }
        const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_flows.insert(code, std::make_shared<Flow>(Flow{user->id, query.value(QStringLiteral("code_challenge")), false}));
        QString redirect = query.value(QStringLiteral("redirect_to"));
        if (redirect.isEmpty())
            redirect = url().toString();
        response.status = 302;
        // The headers are replaced as a whole, which drops the JSON content type, as a redirect
        // has no body here.
        response.headers = {{"Location", (redirect + (redirect.contains(u'?') ? u'&' : u'?') + QStringLiteral("code=") + code).toUtf8()}};
        return response;
    }
    if (endpoint == u"recover" && request.method == "POST") {
        // The service answers alike for known and unknown addresses, so none can be probed.
        if (!body.value(QStringLiteral("email")).toString().contains(u'@'))
            throw PeerHttpError{400, authError(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"))};
        response.body = "{}";
        return response;
    }
    // Everything below needs a live session's token.
    const QByteArray authorization = request.headers.value("authorization");
    // reason stays empty when there is no bearer token or when a valid token has another role; the
    // general message is used then.
    QString reason;
    const auto claims = authorization.startsWith("Bearer ") ? verifyToken(QString::fromLatin1(authorization.mid(7)), &reason)
                                                            : std::nullopt;
    if (!claims || claims->value(QStringLiteral("role")).toString() != u"authenticated")
        throw PeerHttpError{401, authError(401, QStringLiteral("no_authorization"), reason.isEmpty() ? QStringLiteral("This endpoint requires a Bearer token") : reason)};
    const QString sessionId = claims->value(QStringLiteral("session_id")).toString();
    const QString userId = claims->value(QStringLiteral("sub")).toString();
    // A token can be well signed and in time although its session was ended or its user deleted.
    // This lookup makes a logout count at once for the endpoints below; callerOf() has no such
    // check and goes by the token alone.
    if (!m_liveSessions.contains(sessionId) || !m_users.contains(userId))
        throw PeerHttpError{403, authError(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"))};
    if (endpoint == u"logout" && request.method == "POST") {
        // "local" ends the session of this token. "global", the default, ends the user's sessions
        // found through the refresh tokens, and another value does the same but spares the current
        // one. The search goes through the refresh tokens because m_liveSessions holds bare ids
        // without a user.
        const QString scope = query.value(QStringLiteral("scope"), QStringLiteral("global"));
        QSet<QString> ended;
        if (scope == u"local") {
            ended.insert(sessionId);
        } else {
            for (const auto &token : std::as_const(m_refreshTokens)) {
                if (token->userId == userId && (scope == u"global" || token->sessionId != sessionId))
                    ended.insert(token->sessionId);
            }
        }
        // The refresh tokens need no change of their own, because the refresh grant also asks
        // whether the session is live.
        for (const QString &id : ended)
            m_liveSessions.remove(id);
        response.status = 204;
        response.headers.clear();
        return response;
    }
    if (endpoint == u"user" && request.method == "GET") {
        response.body = json(userJson(*m_users.value(userId)));
        return response;
    }
    if (endpoint == u"reauthenticate" && request.method == "GET") {
        response.body = "{}";
        return response;
    }
    Q_UNUSED(now);
    throw PeerHttpError{404, authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"))};
}

// Serves RPC calls and the rows of one table. The caller's id goes along to each table operation
// and RPC, empty for an anonymous caller. Row changes are collected in a list during the write and
// announced to realtime subscribers afterwards.
BackendPeer::Response BackendPeer::routeRest(const PeerRequest &request, const QStringList &segments)
{
    const Caller caller = callerOf(request);
    if (caller.tokenError)
        throw *caller.tokenError;
    Response response;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    if (segments.value(0) == u"rpc" && segments.size() == 2 && request.method == "POST") {
        const auto rpc = m_rpcs.constFind(segments[1]);
        if (rpc == m_rpcs.constEnd())
            throw PeerHttpError{404, {{QStringLiteral("code"), QStringLiteral("PGRST202")},
                                      {QStringLiteral("details"), QString(QStringLiteral("Searched for the function public.") + segments[1])},
                                      {QStringLiteral("hint"), QJsonValue::Null},
                                      {QStringLiteral("message"), QString(QStringLiteral("Could not find the function public.") + segments[1] + QStringLiteral(" in the schema cache"))}}};
        const QJsonValue value = (*rpc)(caller.userId, QJsonDocument::fromJson(request.body).object());
        // QJsonDocument takes only an object or an array as its root, so a bare value is wrapped
        // in an array and the brackets are cut off again: 5 becomes "[5]" and then "5".
        response.body = value.isObject() ? json(value.toObject()) : value.isArray() ? json(value.toArray())
                                                                  : json(QJsonArray{value}).mid(1).chopped(1);
        return response;
    }
    if (segments.size() != 1)
        throw PeerHttpError{404, {{QStringLiteral("code"), QStringLiteral("PGRST125")}, {QStringLiteral("message"), QStringLiteral("Invalid path specified in request URL")}}};
    const PeerTableSpec *layout = m_tables->table(segments[0]);
    if (!layout)
        throw PeerHttpError{404, {{QStringLiteral("code"), QStringLiteral("PGRST205")},
                                  {QStringLiteral("details"), QJsonValue::Null},
                                  {QStringLiteral("hint"), QJsonValue::Null},
                                  {QStringLiteral("message"), QString(QStringLiteral("Could not find the table 'public.") + segments[0] + QStringLiteral("' in the schema cache"))}}};
    // The query stays a list and not a map, so the order is kept and a column named in two filters
    // keeps both.
    PeerTables::Query query;
    for (const QString &pair : request.query.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" divides a pair: "id=eq.a=b" has the value "eq.a=b". Without one,
        // left(-1) returns the whole text as the key and the value is empty.
        const int equals = pair.indexOf(u'=');
        const auto decode = [](const QString &text) -> QString {
            QByteArray bytes = text.toLatin1();
            // Plus signs have to become spaces before the percent-decoding, or an encoded plus
            // would be lost as well: "a+b%2Bc" gives "a b+c".
            bytes.replace('+', ' ');
            return QUrl::fromPercentEncoding(bytes);
        };
        query.append({decode(pair.left(equals)), equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    // One header can carry several preferences, so they are looked for as parts of the text and
    // not compared with the whole value.
    const QByteArray prefer = request.headers.value("prefer");
    const bool representation = prefer.contains("return=representation");
    // One object instead of a list: anything but exactly one row is refused, and a write
    // that would touch another number of rows is not made.
    const bool singleObject = request.headers.value("accept").contains("application/vnd.pgrst.object+json");
    QList<PeerTables::Change> changes;
    QJsonArray rows;
    if (request.method == "GET") {
        rows = m_tables->select(*layout, caller.userId, query);
    } else if (request.method == "POST") {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (document.isNull())
            throw PeerHttpError{400, {{QStringLiteral("code"), QStringLiteral("PGRST102")}, {QStringLiteral("message"), QStringLiteral("Empty or invalid json")}}};
        const QJsonArray input = document.isArray() ? document.array() : QJsonArray{document.object()};
        // Refused before the upsert, so that the table stays as it was. A single object in the
        // body counts as a list of one.
        if (singleObject && representation && input.size() != 1)
            throw singleObjectRefusal(int(input.size()));
        QString onConflict;
        for (const auto &[key, value] : query) {
            if (key == u"on_conflict")
                onConflict = value;
        }
        const QString resolution = prefer.contains("resolution=merge-duplicates")    ? QStringLiteral("merge-duplicates")
                                   : prefer.contains("resolution=ignore-duplicates") ? QStringLiteral("ignore-duplicates")
                                                                                     : QString();
        rows = m_tables->upsert(*layout, caller.userId, input, onConflict, resolution, changes);
        response.status = 201;
    } else if (request.method == "PATCH") {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        if (!document.isObject())
            throw PeerHttpError{400, {{QStringLiteral("code"), QStringLiteral("PGRST102")}, {QStringLiteral("message"), QStringLiteral("Empty or invalid json")}}};
        rows = m_tables->update(*layout, caller.userId, document.object(), query, singleObject, changes);
    } else if (request.method == "DELETE") {
        // update() is told about the single-object rule, but remove() has no such argument, so the
        // matching rows are counted with the same query before anything is deleted.
        if (singleObject) {
            const int matching = int(m_tables->select(*layout, caller.userId, query).size());
            if (matching != 1)
                throw singleObjectRefusal(matching);
        }
        rows = m_tables->remove(*layout, caller.userId, query, changes);
    } else {
        throw PeerHttpError{405, {{QStringLiteral("message"), QStringLiteral("method not allowed")}}};
    }
    // Subscribers are told only after the write has succeeded; a refused write leaves by exception
    // and does not get here. The realtime messages go out before the HTTP response is written, so
    // a client may hear of its own change first.
    for (const PeerTables::Change &change : changes)
        rowChanged(layout->name, change.type, change.record, change.oldRecord, change.owner);
    // A write that did not ask for its rows answers without a body: 201 for POST, 204 for PATCH
    // and DELETE.
    if (request.method != "GET" && !representation) {
        response.status = request.method == "POST" ? 201 : 204;
        return response;
    }
    if (singleObject) {
        // For a GET this is where the rows are counted. Nothing has been changed by then, so the
        // refusal can come this late.
        if (rows.size() != 1)
            throw singleObjectRefusal(int(rows.size()));
        response.headers = {{"Content-Type", "application/vnd.pgrst.object+json; charset=utf-8"}};
        response.body = json(rows.first().toObject());
        return response;
    }
    response.body = json(rows);
    return response;
}

// Serves public reads without a caller and uploads only for a signed-in one. Each refusal here is
// sent as HTTP 400, with the more exact status in the body.
BackendPeer::Response BackendPeer::routeStorage(const PeerRequest &request, const QStringList &segments)
{
    Response response;
    if (segments.value(0) == u"object" && segments.size() == 2 && request.method == "DELETE")
        return removeStoredObjects(request, segments.value(1));
    if (segments.value(0) != u"object" || segments.size() < 3)
        throw PeerHttpError{400, storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"))};
    if (segments.value(1) == u"public" && request.method == "GET") {
        const QString bucket = segments.value(2);
        // Object names may contain slashes, so the remaining segments are joined again:
        // "object/public/b/x/y.png" is the object "x/y.png" in bucket "b".
        const QString path = segments.mid(3).join(u'/');
        const auto object = m_objects.value(bucket + u'/' + path);
        // value() is false for a private bucket and for an unknown one, so both answer just like
        // an object that is not there.
        if (!m_buckets.value(bucket) || !object)
            throw PeerHttpError{400, storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"))};
        response.body = object->data;
        response.headers = {{"Content-Type", object->contentType}, {"Cache-Control", object->cacheControl}};
        return response;
    }
    if (request.method != "POST" && request.method != "PUT")
        throw PeerHttpError{400, storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"))};
    const Caller caller = callerOf(request);
    if (caller.tokenError)
        throw PeerHttpError{400, storageError(403, QStringLiteral("Unauthorized"), caller.tokenError->body.value(QStringLiteral("message")).toString().toLower())};
    const QString bucket = segments.value(1);
    const QString path = segments.mid(2).join(u'/');
    if (!m_buckets.contains(bucket))
        throw PeerHttpError{400, storageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"))};
    // Besides refusing anonymous uploads, this guards the places below that dereference userId.
    if (!caller.userId)
        throw PeerHttpError{400, storageError(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"))};
    const QString key = bucket + u'/' + path;
    const auto existing = m_objects.value(key);
    // The header alone decides about replacing: a PUT without it is refused for an existing object
    // just as a POST is. With it, the owner check below still applies.
    const bool upsert = request.headers.value("x-upsert") == "true";
    if (existing && !upsert)
        throw PeerHttpError{400, storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"))};
    if (existing && existing->owner != *caller.userId)
        throw PeerHttpError{400, storageError(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"))};
    auto object = std::make_shared<StoredObject>();
    object->data = request.body;
    // Both headers are kept with the object and sent back on a public read, with these defaults
    // when the upload named none.
    object->contentType = request.headers.value("content-type", "application/octet-stream");
    object->cacheControl = request.headers.value("cache-control", "no-cache");
    object->owner = *caller.userId;
    m_objects.insert(key, object);
    response.headers = {{"Content-Type", "application/json"}};
    response.body = json(QJsonObject{{QStringLiteral("Id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {QStringLiteral("Key"), key}});
    return response;
}

// DELETE "/object/<bucket>" with {"prefixes": [paths]}: deletes what the caller owns of
// them and answers with the deleted objects; others' and missing paths are skipped.
BackendPeer::Response BackendPeer::removeStoredObjects(const PeerRequest &request, const QString &bucket)
{
    const Caller caller = callerOf(request);
    if (caller.tokenError)
        throw PeerHttpError{400, storageError(403, QStringLiteral("Unauthorized"), caller.tokenError->body.value(QStringLiteral("message")).toString().toLower())};
    if (!m_buckets.contains(bucket))
        throw PeerHttpError{400, storageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"))};
    const QJsonValue prefixes = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("prefixes"));
    // An empty list is refused, while a list in which nothing can be deleted is answered with an
    // empty array.
    if (!prefixes.isArray() || prefixes.toArray().isEmpty())
        throw PeerHttpError{400, storageError(400, QStringLiteral("Error"), QStringLiteral("body/prefixes must NOT have fewer than 1 items"))};
    QJsonArray removed;
    for (const QJsonValue &value : prefixes.toArray()) {
        const QString path = value.toString();
        const QString key = bucket + u'/' + path;
        const auto object = m_objects.value(key);
        // userId is tested before it is dereferenced. An anonymous caller therefore deletes
        // nothing and gets an empty array, not an error.
        if (!object || !caller.userId || object->owner != *caller.userId)
            continue;
        // The shared pointer taken above keeps the object alive after it leaves the map, so its
        // owner can still be read for the answer.
        m_objects.remove(key);
        removed.append(QJsonObject{{QStringLiteral("name"), path},
                                   {QStringLiteral("bucket_id"), bucket},
                                   {QStringLiteral("owner"), object->owner},
                                   {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    }
    Response response;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = json(removed);
    return response;
}

BackendPeer::Response BackendPeer::routeFunctions(const PeerRequest &request, const QStringList &segments)
{
    // Functions verify the caller's JWT (the anonymous key is one too).
    const QByteArray authorization = request.headers.value("authorization");
    QString reason;
    const auto claims = authorization.startsWith("Bearer ") ? verifyToken(QString::fromLatin1(authorization.mid(7)), &reason)
                                                            : std::nullopt;
    if (!claims)
        throw PeerHttpError{401, {{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}}};
    const auto function = m_functions.constFind(segments.value(0));
    if (segments.size() != 1 || function == m_functions.constEnd())
        throw PeerHttpError{404, {{QStringLiteral("code"), QStringLiteral("NOT_FOUND")}, {QStringLiteral("message"), QStringLiteral("Requested function was not found")}}};
    std::optional<QString> userId;
    // The anonymous key passes the token check but has the role "anon", so userId stays empty.
    // Whether that is enough is up to the function, as delete_user shows.
    if (claims->value(QStringLiteral("role")).toString() == u"authenticated")
        userId = claims->value(QStringLiteral("sub")).toString();
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    // An array is passed on as an array. Other bodies become an object, which is empty when the
    // text is not valid JSON or there is none.
    const QJsonValue body = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QJsonValue value = (*function)(userId, body);
    Response response;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = value.isObject() ? json(value.toObject()) : value.isArray() ? json(value.toArray())
                                                              : json(QJsonArray{value}).mid(1).chopped(1);
    return response;
}

// ---------------------------------------------------------------------------------------
// Realtime

int BackendPeer::realtimeConnections() const
{
    return int(m_connections.size());
}

// Takes over sockets whose handshake is done, and gives each accepted one a Connection. Without
// that entry, onRealtimeMessage() ignores a socket and broadcasts pass it by.
void BackendPeer::onWebSocket()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        const QUrl address = socket->requestUrl();
        const QUrlQuery query(address);
        // The handshake is complete at this point, so a wrong path or key shows as a websocket
        // close with a policy code. A wrong version was refused earlier with an HTTP 403.
        if (address.path() != u"/realtime/v1/websocket" ||
            query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded) != m_anonKey) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->vsn = requestedVsn(address);
        m_connections.insert(socket, connection);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onRealtimeMessage(socket, text); });
        // Removing the entry also drops the connection's channels, so later broadcasts and row
        // changes no longer go to this socket.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

// Every realtime message goes out through here. It is recorded in the object form whatever the
// connection speaks, so tests read one shape; the "2.0.0" array is made only for the wire.
void BackendPeer::sendRealtime(QWebSocket *socket, const QJsonObject &message)
{
    m_realtimeSent.append(message);
    const auto connection = m_connections.value(socket);
    if (connection && connection->vsn == u"2.0.0") {
        // A key that is absent reads as undefined, which JSON cannot express. Null takes its place
        // so that the five fields keep their positions.
        const auto field = [&](const char *name) {
            const QJsonValue value = message.value(QLatin1String(name));
            return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
        };
        socket->sendTextMessage(QString::fromUtf8(json(QJsonArray{field("join_ref"), field("ref"), field("topic"), field("event"),
                                                                  field("payload")})));
        return;
    }
    socket->sendTextMessage(QString::fromUtf8(json(message)));
}

void BackendPeer::onRealtimeMessage(QWebSocket *socket, const QString &text)
{
    // Once a connection has been dropped it has no entry, and messages still arriving from it are
    // ignored.
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QJsonObject message;
    // The array form is turned into the object form here, so the rest of the method handles one
    // shape. A "2.0.0" message without exactly five elements is dropped without an answer.
    if (connection->vsn == u"2.0.0") {
        const QJsonArray parts = document.array();
        if (!document.isArray() || parts.size() != 5)
            return;
        message = {{QStringLiteral("join_ref"), parts[0]}, {QStringLiteral("ref"), parts[1]}, {QStringLiteral("topic"), parts[2]},
                   {QStringLiteral("event"), parts[3]},    {QStringLiteral("payload"), parts[4]}};
    } else {
        message = document.object();
    }
    m_realtimeReceived.append(message);
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    const QJsonValue joinRef = message.value(QStringLiteral("join_ref"));
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    // The client's ref is sent back so that it can pair the reply with its request. join_ref is
    // added only when the client gave one.
    const auto reply = [&](const QString &status, const QJsonObject &response) {
        QJsonObject out{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), QStringLiteral("phx_reply")},
                        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
                        {QStringLiteral("ref"), ref}};
        if (!joinRef.isUndefined())
            out.insert(QStringLiteral("join_ref"), joinRef);
        sendRealtime(socket, out);
    };
    // Beats are counted even while m_answerHeartbeats is off, so a test can leave them unanswered
    // and still see them arrive. Joins below work the same way with m_answerJoins.
    if (topic == u"phoenix" && event == u"heartbeat") {
        ++m_heartbeats;
        if (m_answerHeartbeats)
            reply(QStringLiteral("ok"), {});
        return;
    }
    if (event == u"phx_join") {
        ++m_joins;
        if (!m_answerJoins)
            return;
        // A join without a token counts as one with the anonymous key, which needs no verifying.
        const QString token = payload.value(QStringLiteral("access_token")).toString(m_anonKey);
        std::optional<QString> userId;
        if (token != m_anonKey) {
            QString reason;
            const auto claims = verifyToken(token, &reason);
            if (!claims) {
                reply(QStringLiteral("error"), {{QStringLiteral("reason"), QString(QStringLiteral("InvalidJWTToken: ") + reason)}});
                return;
            }
            if (claims->value(QStringLiteral("role")).toString() == u"authenticated")
                userId = claims->value(QStringLiteral("sub")).toString();
        }
        // A user's own topic is open only to that user.
        const QString name = topic.startsWith(QStringLiteral("realtime:")) ? topic.mid(9) : topic;
        // "realtime:" has 9 characters, and what follows is compared with the user ids. An
        // anonymous join has an empty userId, which differs from every name, so it is refused too.
        // A name that is no user's id is open to all.
        if (m_users.contains(name) && userId != name) {
            reply(QStringLiteral("error"), {{QStringLiteral("reason"), QString(QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic: ") + topic)}});
            return;
        }
        const QJsonObject config = payload.value(QStringLiteral("config")).toObject();
        // The channel is built apart and stored only when each binding has passed, so a bad filter
        // or table leaves no half-joined channel behind. An id used up by such an attempt is not
        // given out again.
        Channel channel;
        channel.topic = topic;
        channel.joinRef = joinRef.toString();
        channel.userId = userId;
        channel.broadcastSelf = config.value(QStringLiteral("broadcast")).toObject().value(QStringLiteral("self")).toBool();
        QJsonArray answered;
        for (const QJsonValue &value : config.value(QStringLiteral("postgres_changes")).toArray()) {
            const QJsonObject binding = value.toObject();
            const QString filter = binding.value(QStringLiteral("filter")).toString();
            if (!PeerTables::isValidRealtimeFilter(filter) || !m_tables->table(binding.value(QStringLiteral("table")).toString())) {
                reply(QStringLiteral("error"), {{QStringLiteral("reason"), QString(QStringLiteral("Invalid filter or table: ") + filter)}});
                return;
            }
            const Channel::Binding entry{m_nextBindingId++, binding.value(QStringLiteral("event")).toString(),
                                         binding.value(QStringLiteral("schema")).toString(),
                                         binding.value(QStringLiteral("table")).toString(), filter};
            channel.bindings.append(entry);
            // The client's own binding is sent back with the id added, in the order it asked, so
            // it can pair each id with its listener.
            QJsonObject out = binding;
            out.insert(QStringLiteral("id"), entry.id);
            answered.append(out);
        }
        connection->channels.insert(topic, channel);
        reply(QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), answered}});
        // The confirmation for row changes follows the join reply as a message of its own, and
        // only for a channel that has bindings.
        if (!channel.bindings.isEmpty())
            sendRealtime(socket, {{QStringLiteral("topic"), topic},
                                  {QStringLiteral("event"), QStringLiteral("system")},
                                  {QStringLiteral("payload"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                                          {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
                                                                          {QStringLiteral("extension"), QStringLiteral("postgres_changes")},
                                                                          {QStringLiteral("channel"), topic.mid(9)}}},
                                  {QStringLiteral("ref"), QJsonValue::Null}});
        return;
    }
    // From here on the topic must have been joined on this same connection. The check also makes
    // the iterator valid for the branches below.
    auto channel = connection->channels.find(topic);
    if (channel == connection->channels.end()) {
        reply(QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (event == u"phx_leave") {
        connection->channels.erase(channel);
        reply(QStringLiteral("ok"), {});
    } else if (event == u"access_token") {
        // A renewed token has to name the same user as the join did; success gets no reply, and
        // the channel's userId stays. For an anonymous channel the empty string stands in, which
        // the anonymous key matches because it has no sub claim.
        QString reason;
        const auto claims = verifyToken(payload.value(QStringLiteral("access_token")).toString(), &reason);
        if (claims && claims->value(QStringLiteral("sub")).toString() == channel->userId.value_or(QString()))
            return;
        reply(QStringLiteral("error"), {{QStringLiteral("reason"), QString(QStringLiteral("InvalidJWTToken: ") + reason)}});
    } else if (event == u"broadcast") {
        const QJsonObject out{{QStringLiteral("topic"), topic},
                              {QStringLiteral("event"), QStringLiteral("broadcast")},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("ref"), QJsonValue::Null}};
        // Goes to each connection that joined the topic. The sender is included only if it asked
        // for that with "self" when joining, and it gets no separate reply.
        for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
            if (it.value()->channels.contains(topic) && (it.key() != socket || channel->broadcastSelf))
                sendRealtime(it.key(), out);
        }
    }
}

// Sends as if from the service itself, so no connection on the topic is left out. The event name
// sits inside the outer payload, while the outer event stays "broadcast"; a client has to look one
// level down for it.
void BackendPeer::broadcast(const QString &topic, const QString &event, const QJsonObject &payload)
{
    const QJsonObject out{{QStringLiteral("topic"), topic},
                          {QStringLiteral("event"), QStringLiteral("broadcast")},
                          {QStringLiteral("payload"), QJsonObject{{QStringLiteral("type"), QStringLiteral("broadcast")},
                                                                  {QStringLiteral("event"), event},
                                                                  {QStringLiteral("payload"), payload}}},
                          {QStringLiteral("ref"), QJsonValue::Null}};
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
        if (it.value()->channels.contains(topic))
            sendRealtime(it.key(), out);
    }
}

void BackendPeer::rowChanged(const QString &table, const QString &type, const QJsonObject &record,
                             const QJsonObject &oldRecord, const std::optional<QString> &owner)
{
    // Each column is declared as "text", whatever its values are. A table without a layout gives
    // an empty list.
    QJsonArray columns;
    if (const PeerTableSpec *layout = m_tables->table(table)) {
        for (const QString &column : layout->columns)
            columns.append(QJsonObject{{QStringLiteral("name"), column}, {QStringLiteral("type"), QStringLiteral("text")}});
    }
    const QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                           {QStringLiteral("table"), table},
                           {QStringLiteral("commit_timestamp"), isoNow()},
                           {QStringLiteral("type"), type},
                           {QStringLiteral("record"), record},
                           {QStringLiteral("old_record"), oldRecord},
                           {QStringLiteral("columns"), columns},
                           {QStringLiteral("errors"), QJsonValue::Null}};
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it) {
        // A change without an owner, or with an empty one, goes to every subscriber whose bindings
        // match. Otherwise the user fixed at the join must be the owner, so anonymous channels do
        // not hear of it.
        for (const Channel &channel : std::as_const(it.value()->channels)) {
            // Row-level security: a subscriber hears only of its own rows.
            if (owner && !owner->isEmpty() && channel.userId != *owner)
                continue;
            QJsonArray ids;
            // All bindings that match are gathered first, so a channel with two fitting bindings
            // gets one message with two ids, not two messages.
            for (const Channel::Binding &binding : channel.bindings) {
                if (binding.table != table || binding.schema != u"public" || (binding.event != u"*" && binding.event != type))
                    continue;
                // A deleted row has its values in the old record, so the filter is applied to that
                // one; inserts and updates are judged by the new record.
                if (!PeerTables::matchesRealtimeFilter(binding.filter, type == u"DELETE" ? oldRecord : record))
                    continue;
                ids.append(binding.id);
            }
            if (ids.isEmpty())
                continue;
            sendRealtime(it.key(), {{QStringLiteral("topic"), channel.topic},
                                    {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                                    {QStringLiteral("payload"), QJsonObject{{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}}},
                                    {QStringLiteral("ref"), QJsonValue::Null}});
        }
    }
}

// Cuts the connections without a closing handshake, so clients see a broken line and not an
// orderly close.
void BackendPeer::dropRealtimeConnections()
{
    // The loop runs over a copy of the keys, and the map is cleared first, because abort() can
    // emit disconnected, whose handler removes from m_connections. Calling deleteLater() twice on
    // one object is allowed in Qt.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QWebSocket *socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace quorin::testpeer
