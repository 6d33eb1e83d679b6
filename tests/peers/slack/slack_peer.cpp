/*
 * Runs an HTTP server on the loopback address that answers as Slack's Web API. Each request is
 * recorded first; an API call then passes the request check and the token check, and only after
 * both is it answered from the stored team, the stored users or the scripted answers. Uploads are
 * recorded too but skip both checks. Tokens, users and answers set on the object are read at
 * request time, so a test can change them between calls.
 */
#include "tests/peers/slack/slack_peer.h"

#include "tests/peers/google/oauth_peer_support.h"
#include "tests/peers/service_api/service_api.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

#include <algorithm>

namespace quorin::test {

namespace {
QHttpServerResponse slackError(const QString &error)
{
    return jsonResponse(QJsonObject{{"ok", false}, {"error", error}});
}
} // namespace

// The two fixed routes are registered ahead of the "/api/<arg>" patterns, which would match their
// paths as well; the router takes the first rule that fits.
SlackPeer::SlackPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->route(QStringLiteral("/api/team.info"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest &request) {
        // Counted and recorded before any check, so refused calls show up in the totals too.
        ++m_teamRequests;
        record(request, QStringLiteral("POST"));
        if (const auto refusal = refuseCall(QStringLiteral("team.info"), request))
            return jsonResponse(*refusal);
        if (const std::optional<QString> error = authorize(request))
            return slackError(*error);
        // Only answers set for this very token replace the stored team here; answers set for every
        // token are not looked at on this route.
        if (m_answers.contains(bearerToken(request) + '\n' + QStringLiteral("team.info")))
            return scripted(QStringLiteral("team.info"), request);
        return jsonResponse(QJsonObject{{"ok", true}, {"team", m_team}});
    });
    m_server->route(QStringLiteral("/api/users.info"), QHttpServerRequest::Method::Get, [this](const QHttpServerRequest &request) {
        ++m_userRequests;
        record(request, QStringLiteral("GET"));
        if (const auto refusal = refuseCall(QStringLiteral("users.info"), request))
            return jsonResponse(*refusal);
        if (const std::optional<QString> error = authorize(request))
            return slackError(*error);
        const QString id = request.query().queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
        if (!m_users.contains(id))
            return slackError(QStringLiteral("user_not_found"));
        return jsonResponse(QJsonObject{{"ok", true}, {"user", m_users.value(id)}});
    });
    m_server->route(QStringLiteral("/api/<arg>"), QHttpServerRequest::Method::Get,
                    [this](const QString &method, const QHttpServerRequest &request) {
                        record(request, QStringLiteral("GET"));
                        return scripted(method, request);
                    });
    m_server->route(QStringLiteral("/api/<arg>"), QHttpServerRequest::Method::Post,
                    [this](const QString &method, const QHttpServerRequest &request) {
                        record(request, QStringLiteral("POST"));
                        return scripted(method, request);
                    });
    m_server->route(QStringLiteral("/upload/<arg>"), QHttpServerRequest::Method::Post,
                    [this](const QString &, const QHttpServerRequest &request) {
                        // The upload id is ignored, and the body's size is echoed: 5 bytes
                        // received answer "OK - 5".
                        record(request, QStringLiteral("POST"));
                        return QHttpServerResponse(QByteArray("text/plain"),
                                                   QByteArray("OK - ") + QByteArray::number(request.body().size()),
                                                   static_cast<QHttpServerResponse::StatusCode>(m_uploadStatus));
                    });
    // Port 0 lets the system pick a free port, so several peers can run side by side; url()
    // depends on the number kept here.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the header only forward-declares QHttpServer, and the unique_ptr needs the
// full type to delete it.
SlackPeer::~SlackPeer() = default;

QUrl SlackPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl SlackPeer::apiUrl() const
{
    return QUrl(url().toString() + QStringLiteral("/api"));
}

void SlackPeer::record(const QHttpServerRequest &request, const QString &method)
{
    m_requests.append({method, request.url().path(), request.url().query(QUrl::FullyEncoded),
                       requestHeader(request, "Content-Type"), requestHeader(request, "Authorization"),
                       requestHeader(request, "cookie"), request.body()});
}

int SlackPeer::requestsTo(const QString &path) const
{
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(),
                                          [&](const Request &request) { return request.path == path; }));
}

// Returns the error body to send, or nullopt when the call may go on. Callers run it before
// authorize(), so a malformed call is reported as such even when its token is bad.
std::optional<QJsonObject> SlackPeer::refuseCall(const QString &method, const QHttpServerRequest &request)
{
    const auto refusal = service_api::checkSlackRequest(method, request.query(), requestHeader(request, "Content-Type"),
                                                        request.body());
    if (!refusal)
        return std::nullopt;
    m_refusals << refusal->reason;
    return refusal->body;
}

QHttpServerResponse SlackPeer::scripted(const QString &method, const QHttpServerRequest &request)
{
    if (const auto refusal = refuseCall(method, request))
        return jsonResponse(*refusal);
    if (const std::optional<QString> error = authorize(request))
        return slackError(*error);
    const QString token = bearerToken(request);
    QString key = token + '\n' + method;
    // Tokens without answers of their own share the entry with the empty token part, and therefore
    // also share its count in m_answered.
    if (!m_answers.contains(key))
        key = QString() + '\n' + method;
    // This local copy must outlive `chosen`, which points into it.
    const QList<Answer> answers = m_answers.value(key);
    if (answers.isEmpty())
        return slackError(QStringLiteral("unknown_method"));
    const Answer *chosen = nullptr;
    // A match on the body wins over the order and leaves the count untouched.
    for (const Answer &candidate : answers) {
        if (!candidate.whenBodyContains.isEmpty() && request.body().contains(candidate.whenBodyContains)) {
            chosen = &candidate;
            break;
        }
    }
    // With two answers, successive calls take index 0, 1, 1: the count keeps growing while the
    // index stops at the last answer.
    if (!chosen)
        chosen = &answers.at(std::min<int>(m_answered[key]++, static_cast<int>(answers.size()) - 1));
    const Answer &answer = *chosen;
    QHttpServerResponse response = jsonResponse(answer.body, answer.status);
    if (answer.retryAfterSeconds)
        response.addHeader("Retry-After", QByteArray::number(*answer.retryAfterSeconds));
    return response;
}

std::optional<QString> SlackPeer::authorize(const QHttpServerRequest &request)
{
    const QString token = bearerToken(request);
    if (token.isEmpty())
        return QStringLiteral("not_authed");
    // Tested before the lookup, so a revoked token gets "token_revoked" whether or not it was ever
    // added, and whatever cookie it carries.
    if (m_revoked.value(token))
        return QStringLiteral("token_revoked");
    const auto known = m_tokens.constFind(token);
    if (known == m_tokens.cend())
        return QStringLiteral("invalid_auth");
    if (known->has_value()) {
        const QByteArray cookie = requestHeader(request, "cookie");
        // The whole header must match: a token added with cookie "abc" needs exactly "d=abc", and
        // a further cookie beside it is refused.
        if (cookie != "d=" + known->value().toUtf8())
            return QStringLiteral("invalid_auth");
    }
    return std::nullopt;
}

} // namespace quorin::test
