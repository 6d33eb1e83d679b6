/*
 * Plays the token endpoint and two People API reads over a loopback HTTP server. A code from
 * issueCode is exchanged at /token for an access token kept in m_accessTokens, and the People
 * handlers answer just the bearer tokens in that set. Refresh tokens, whether added by a test or
 * handed out by a code exchange, lead to new access tokens the same way. One counter numbers every
 * generated value, so none repeats within a peer. Refusals that set m_lastProblem leave it
 * standing, since a later success does not clear it.
 */
#include "tests/peers/google/google_peer.h"

#include "tests/peers/google/oauth_peer_support.h"
#include "tests/peers/service_api/service_api.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace quorin::test {

GooglePeer::GooglePeer(QString clientId, QString clientSecret)
    : m_server(std::make_unique<QHttpServer>()), m_clientId(std::move(clientId)), m_clientSecret(std::move(clientSecret))
{
    m_server->route(QStringLiteral("/token"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest &request) { return token(request); });
    // People answers an unknown parameter before it looks at the token.
    const auto checked = [this](QHttpServerResponse (GooglePeer::*handler)(const QHttpServerRequest &)) {
        // The inner lambda copies the member pointer, because the parameter of the outer one is
        // gone by the time a request arrives.
        return [this, handler](const QHttpServerRequest &request) {
            if (const auto refusal = service_api::checkGoogle(QStringLiteral("people"), QStringLiteral("GET"),
                                                              request.url().path(QUrl::FullyEncoded), request.query(),
                                                              request.body(), {})) {
                m_lastProblem = refusal->reason;
                return jsonResponse(refusal->body, refusal->status);
            }
            return (this->*handler)(request);
        };
    };
    m_server->route(QStringLiteral("/v1/people/me"), QHttpServerRequest::Method::Get, checked(&GooglePeer::me));
    m_server->route(QStringLiteral("/v1/otherContacts"), QHttpServerRequest::Method::Get,
                    checked(&GooglePeer::otherContacts));
    // Port 0 lets the system choose a free port, so several peers can run side by side; url()
    // depends on the number kept here.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the header only forward-declares QHttpServer, and the unique_ptr needs the
// complete type to delete it.
GooglePeer::~GooglePeer() = default;

QUrl GooglePeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// The redirect address and challenge are kept with the code, and token() compares the exchange
// against them. An empty challenge turns the PKCE check off for this code.
QString GooglePeer::issueCode(const QString &redirectUri, const QString &codeChallenge)
{
    const QString code = QStringLiteral("4/code-%1").arg(++m_counter);
    m_codes.insert(code, {redirectUri, codeChallenge});
    return code;
}

// Tokens stay accepted for the life of the peer: m_lifetime is reported as "expires_in" but
// removes nothing from the set.
QString GooglePeer::newAccessToken()
{
    const QString token = QStringLiteral("ya29.access-%1").arg(++m_counter);
    m_accessTokens.insert(token);
    return token;
}

QHttpServerResponse GooglePeer::tokenError(int status, const QString &error, const QString &description)
{
    m_lastProblem = error + QStringLiteral(": ") + description;
    return jsonResponse(QJsonObject{{"error", error}, {"error_description", description}}, status);
}

QHttpServerResponse GooglePeer::unauthenticated()
{
    const QJsonObject error{{"code", 401},
                            {"message", "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                                        "login cookie or other valid authentication credential."},
                            {"status", "UNAUTHENTICATED"}};
    m_lastProblem = QStringLiteral("bearer token not accepted");
    return jsonResponse(QJsonObject{{"error", error}}, 401);
}

QHttpServerResponse GooglePeer::token(const QHttpServerRequest &request)
{
    // A prefix test, so a charset suffix after the media type is accepted.
    if (!requestHeader(request, "Content-Type").startsWith("application/x-www-form-urlencoded"))
        return tokenError(400, QStringLiteral("invalid_request"), QStringLiteral("Unsupported content type"));
    const QMap<QString, QString> form = parseForm(request.body());
    const QString grant = form.value(QStringLiteral("grant_type"));
    // Counted before the outage and client checks, so failed attempts count too; a request with
    // the wrong content type does not.
    if (grant == QLatin1String("refresh_token"))
        ++m_refreshRequests;
    else if (grant == QLatin1String("authorization_code"))
        ++m_codeRequests;
    // Zero means no outage; another value is itself the HTTP status to send.
    if (m_outage)
        return jsonResponse(QJsonObject{{"error", "internal_failure"}, {"error_description", "Backend Error"}}, m_outage);
    if (form.value(QStringLiteral("client_id")) != m_clientId || form.value(QStringLiteral("client_secret")) != m_clientSecret)
        return tokenError(401, QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found."));

    QJsonObject answer{{"expires_in", m_lifetime}, {"token_type", "Bearer"}, {"scope", "openid"}};
    if (grant == QLatin1String("refresh_token")) {
        // The refresh token stays valid after use, and this answer carries no replacement for it.
        if (!m_refreshTokens.contains(form.value(QStringLiteral("refresh_token"))))
            return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."));
        answer.insert("access_token", newAccessToken());
        return jsonResponse(answer);
    }
    if (grant != QLatin1String("authorization_code"))
        return tokenError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type: ") + grant);
    const auto code = m_codes.constFind(form.value(QStringLiteral("code")));
    if (code == m_codes.cend())
        return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."));
    // An exact string comparison. A mismatch here or in the verifier leaves the code unspent, so a
    // corrected retry can still succeed.
    if (code->redirectUri != form.value(QStringLiteral("redirect_uri")))
        return tokenError(400, QStringLiteral("redirect_uri_mismatch"), QStringLiteral("Bad Request"));
    if (!code->challenge.isEmpty() && pkceChallenge(form.value(QStringLiteral("code_verifier"))) != code->challenge)
        return tokenError(400, QStringLiteral("invalid_grant"), QStringLiteral("Invalid code verifier."));
    // A code works once: replaying it gets "Malformed auth code." The iterator is invalid from
    // here on, so its fields must be read before this.
    m_codes.erase(code);
    answer.insert("access_token", newAccessToken());
    if (m_issueRefresh) {
        // On a fresh peer with both options on, issueCode takes number 1, the access token 2, this
        // refresh token 3 and the server code 4.
        const QString refresh = QStringLiteral("1//refresh-%1").arg(++m_counter);
        m_refreshTokens.insert(refresh);
        answer.insert("refresh_token", refresh);
    }
    if (m_serverCode)
        answer.insert("server_code", QStringLiteral("4/server-%1").arg(++m_counter));
    return jsonResponse(answer);
}

QHttpServerResponse GooglePeer::me(const QHttpServerRequest &request)
{
    if (!m_accessTokens.contains(bearerToken(request)))
        return unauthenticated();
    // The whole mask must match, order included; decoding first lets commas sent as "%2C" pass.
    if (request.query().queryItemValue(QStringLiteral("personFields"), QUrl::FullyDecoded) != QLatin1String("emailAddresses,names,photos"))
        return jsonResponse(QJsonObject{{"error", QJsonObject{{"code", 400}, {"message", "personFields mask is required"},
                                                              {"status", "INVALID_ARGUMENT"}}}},
                            400);
    return jsonResponse(m_profile);
}

QHttpServerResponse GooglePeer::otherContacts(const QHttpServerRequest &request)
{
    if (!m_accessTokens.contains(bearerToken(request)))
        return unauthenticated();
    QMap<QString, QString> query;
    for (const auto &[key, value] : request.query().queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    // Recorded after the bearer check but before the readMask check, so tests also see requests
    // refused for a missing mask.
    m_contactRequests.append(query);
    if (query.value(QStringLiteral("readMask")).isEmpty())
        return jsonResponse(QJsonObject{{"error", QJsonObject{{"code", 400}, {"message", "readMask is required"},
                                                              {"status", "INVALID_ARGUMENT"}}}},
                            400);
    // The page token is simply the page index. With three pages, no token gives page 0 and
    // "nextPageToken" "1", and token "2" gives the last page. Text that is not a number reads as
    // 0, the first page.
    const int page = query.value(QStringLiteral("pageToken"), QStringLiteral("0")).toInt();
    QJsonObject answer;
    // An empty page leaves the "otherContacts" key out instead of sending an empty array.
    if (page < m_pages.size() && !m_pages.at(page).isEmpty())
        answer.insert("otherContacts", m_pages.at(page));
    // A sync token is offered just when no page follows. An incoming "syncToken" does not filter
    // the pages; it only counts as asking for the next one.
    if (page + 1 < m_pages.size())
        answer.insert("nextPageToken", QString::number(page + 1));
    else if (query.value(QStringLiteral("requestSyncToken")) == QLatin1String("true") || query.contains(QStringLiteral("syncToken")))
        answer.insert("nextSyncToken", QStringLiteral("sync-after-%1").arg(++m_counter));
    answer.insert("totalSize", 0);
    return jsonResponse(answer);
}

} // namespace quorin::test
