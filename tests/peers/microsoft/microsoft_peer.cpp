/*
 * Serves an OAuth token endpoint and three Graph reads from one loopback HTTP server. A test gets
 * a code from issueCode() or plants a token, the client trades it at the token route for a new
 * access and refresh token, and the Graph routes accept a bearer token found in the same set that
 * the token route fills. Codes and refresh tokens are used up by a successful exchange, while
 * access tokens stay valid for the life of the object. Refusals at the token route and rejected
 * bearer tokens leave their reason in m_lastProblem.
 */
#include "tests/peers/microsoft/microsoft_peer.h"

#include "tests/peers/google/oauth_peer_support.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace quorin::test {

MicrosoftPeer::MicrosoftPeer(QString clientId) : m_server(std::make_unique<QHttpServer>()), m_clientId(std::move(clientId))
{
    m_server->route(QStringLiteral("/common/oauth2/v2.0/token"), QHttpServerRequest::Method::Post,
                    [this](const QHttpServerRequest &request) { return token(request); });
    m_server->route(QStringLiteral("/v1.0/me/"), QHttpServerRequest::Method::Get,
                    [this](const QHttpServerRequest &request) { return graph(QStringLiteral("me"), request); });
    m_server->route(QStringLiteral("/v1.0/me/contacts"), QHttpServerRequest::Method::Get,
                    [this](const QHttpServerRequest &request) { return graph(QStringLiteral("contacts"), request); });
    // Both path parts are captured so that a wrong size or suffix gets a 400 from here. That check
    // comes before the bearer token is looked at, so a wrong photo path answers 400 even without a
    // token.
    m_server->route(QStringLiteral("/v1.0/me/photos/<arg>/<arg>"), QHttpServerRequest::Method::Get,
                    [this](const QString &size, const QString &value, const QHttpServerRequest &request) {
                        if (size != QLatin1String("360x360") || value != QLatin1String("$value"))
                            return jsonResponse(QJsonObject{{"error", QJsonObject{{"code", "BadRequest"}}}}, 400);
                        return graph(QStringLiteral("photo"), request);
                    });
    // Port 0 lets the system pick a free port; url() builds on the number that listen() returns.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

MicrosoftPeer::~MicrosoftPeer() = default;

QUrl MicrosoftPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// Ties the code to the redirect address and PKCE challenge of the sign-in, which token() compares
// when the code comes back. Codes, access tokens and refresh tokens share one counter, so no
// number repeats: after a first code "M.C1_code-1", a straightforward exchange yields
// "EwB-access-2" and "M.C1_refresh-3".
QString MicrosoftPeer::issueCode(const QString &redirectUri, const QString &codeChallenge)
{
    const QString code = QStringLiteral("M.C1_code-%1").arg(++m_counter);
    m_codes.insert(code, {redirectUri, codeChallenge});
    return code;
}

QString MicrosoftPeer::newAccessToken()
{
    const QString token = QStringLiteral("EwB-access-%1").arg(++m_counter);
    m_accessTokens.insert(token);
    return token;
}

QString MicrosoftPeer::newRefreshToken()
{
    const QString token = QStringLiteral("M.C1_refresh-%1").arg(++m_counter);
    m_refreshTokens.insert(token);
    return token;
}

// Builds the error body for the token route and keeps "error: description" as the last problem, so
// a failing test can print why the peer refused. The timestamp and the ids are constants, which
// keeps the bodies repeatable.
QHttpServerResponse MicrosoftPeer::identityError(int status, const QString &error, const QString &description)
{
    m_lastProblem = error + QStringLiteral(": ") + description;
    return jsonResponse(QJsonObject{{"error", error},
                                    {"error_description", description},
                                    {"error_codes", QJsonArray{70000}},
                                    {"timestamp", "2026-12-15 20:00:00Z"},
                                    {"trace_id", "00000000-0000-0000-0000-000000000000"},
                                    {"correlation_id", "00000000-0000-0000-0000-000000000000"}},
                        status);
}

QHttpServerResponse MicrosoftPeer::token(const QHttpServerRequest &request)
{
    if (!requestHeader(request, "Content-Type").startsWith("application/x-www-form-urlencoded"))
        return identityError(400, QStringLiteral("invalid_request"), QStringLiteral("AADSTS900144: The request body must contain the following parameter: 'grant_type'."));
    const QMap<QString, QString> form = parseForm(request.body());
    const QString grant = form.value(QStringLiteral("grant_type"));
    // Refresh attempts are counted before the client is checked, so refused ones count too. Code
    // exchanges are counted further down, after the client and grant type have passed.
    if (grant == QLatin1String("refresh_token"))
        ++m_refreshRequests;
    if (form.value(QStringLiteral("client_id")) != m_clientId)
        return identityError(400, QStringLiteral("unauthorized_client"), QStringLiteral("AADSTS700016: Application not found."));
    // The mere presence of the field is refused, even with an empty value, because a public client
    // has no secret to send.
    if (form.contains(QStringLiteral("client_secret")))
        return identityError(401, QStringLiteral("invalid_client"), QStringLiteral("AADSTS700025: Client is public so neither 'client_assertion' nor 'client_secret' should be presented."));
    const QJsonObject tokens{{"token_type", "Bearer"},
                             {"scope", form.value(QStringLiteral("scope"))},
                             {"expires_in", m_lifetime},
                             {"ext_expires_in", m_lifetime},
                             {"access_token", newAccessToken()},
                             {"refresh_token", newRefreshToken()}};
    if (grant == QLatin1String("refresh_token")) {
        const QString refresh = form.value(QStringLiteral("refresh_token"));
        if (!m_refreshTokens.contains(refresh))
            return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS70000: The provided grant has expired or been revoked."));
        // Refresh tokens rotate: the one just used stops working, and the client must store the
        // replacement from this answer. Sending the old one again gives invalid_grant.
        m_refreshTokens.remove(refresh);
        return jsonResponse(tokens);
    }
    if (grant != QLatin1String("authorization_code"))
        return identityError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("AADSTS70003: The app requested an unsupported grant type."));
    ++m_codeRequests;
    const auto code = m_codes.constFind(form.value(QStringLiteral("code")));
    // A missing "code" field reads as an empty string, which issueCode() never hands out, so it
    // ends here like an unknown or already used code.
    if (code == m_codes.cend())
        return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS70000: The provided authorization code is invalid."));
    // This is an exact string comparison, so even a trailing slash that differs from the address
    // given to issueCode() is a mismatch.
    if (code->redirectUri != form.value(QStringLiteral("redirect_uri")))
        return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS50148: The redirect_uri does not match."));
    if (pkceChallenge(form.value(QStringLiteral("code_verifier"))) != code->challenge)
        return identityError(400, QStringLiteral("invalid_grant"), QStringLiteral("AADSTS501481: The Code_Verifier does not match the code_challenge."));
    // The code is removed only once every check has passed, so an exchange refused for a wrong
    // redirect address or verifier leaves it usable. Erasing ends the iterator's validity; nothing
    // may read through it after this line.
    m_codes.erase(code);
    return jsonResponse(tokens);
}

// Answers the three Graph reads behind one bearer check, so a token that was neither issued nor
// added gets the same 401 whichever resource is asked for.
QHttpServerResponse MicrosoftPeer::graph(const QString &what, const QHttpServerRequest &request)
{
    if (!m_accessTokens.contains(bearerToken(request))) {
        m_lastProblem = QStringLiteral("bearer token not accepted");
        return jsonResponse(QJsonObject{{"error", QJsonObject{{"code", "InvalidAuthenticationToken"},
                                                              {"message", "Access token validation failure."}}}},
                            401);
    }
    if (what == QLatin1String("me"))
        return jsonResponse(m_profile);
    if (what == QLatin1String("photo")) {
        if (m_photo.isEmpty())
            return jsonResponse(QJsonObject{{"error", QJsonObject{{"code", "ImageNotFound"},
                                                                  {"message", "The photo wasn't found."}}}},
                                404);
        return QHttpServerResponse("image/png", m_photo);
    }
    // Pages are numbered by steps of ten in "$skip", however many contacts a page really holds: no
    // "$skip" gives page 0 and "$skip=20" gives page 2. A page past the end is answered with an
    // empty list.
    const int page = request.query().queryItemValue(QStringLiteral("$skip"), QUrl::FullyDecoded).toInt() / 10;
    QJsonObject answer{{"value", page < m_pages.size() ? m_pages.at(page) : QJsonArray()}};
    // The link appears only while a later page exists, and its absence tells the client to stop.
    // With three pages, page 0 links to "$skip=10", page 1 to "$skip=20" and page 2 to nothing.
    if (page + 1 < m_pages.size()) {
        QUrl next = url();
        next.setPath(QStringLiteral("/v1.0/me/contacts"));
        next.setQuery(QStringLiteral("$skip=%1").arg((page + 1) * 10));
        answer.insert("@odata.nextLink", next.toString());
    }
    return jsonResponse(answer);
}

} // namespace quorin::test
