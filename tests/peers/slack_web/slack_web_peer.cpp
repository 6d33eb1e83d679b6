/*
 * Serves a small sign-in flow over loopback HTTP, with the handlers choosing page, boot data and
 * cookie from m_mode at the moment a request arrives, so a mode set between two requests shapes
 * the second. The pages drive the flow themselves through timed scripts, and the server just
 * answers. Every handler first logs its request in m_requests, which the counts and the served-at
 * times are later read from.
 */
#include "tests/peers/slack_web/slack_web_peer.h"

#include "tests/peers/google/oauth_peer_support.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace quorin::test {

namespace {

QByteArray page(const QByteArray &body)
{
    return "<!doctype html><html><head><title>Slack</title></head><body>" + body + "</body></html>";
}

QByteArray bootDataScript()
{
    // The first literal is wrapped in QByteArray because two plain char arrays cannot be joined
    // with +.
    return QByteArray("<script>var boot_data = {\"team_id\": \"") + SlackWebPeer::kTeamId + "\", \"user_id\": \""
           + SlackWebPeer::kUserId + "\", \"api_token\": \"" + SlackWebPeer::kApiToken
           + "\", \"version_ts\": 1700000000};</script>";
}

QHttpServerResponse html(const QByteArray &body)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), page(body));
}

} // namespace

SlackWebPeer::SlackWebPeer() : m_server(std::make_unique<QHttpServer>())
{
    // Started before the server listens, since each handler stamps its request with this clock.
    m_clock.start();
    m_server->route(QStringLiteral("/signin"), [this](const QHttpServerRequest &request) {
        record(QStringLiteral("/signin"), requestHeader(request, "User-Agent"));
        if (m_mode == Mode::waitForUser)
            return html("<form><input name=email></form>");
        if (m_mode == Mode::desktopAppLink)
            return html("<p>Open the app</p><script>setTimeout(function () { location.href = 'slack://open?team=T123'; }, 1000);</script>");
        // The user signs in; the page tells "/leaving", then moves on to the redirect.
        return html("<p>Signing in</p><script>setTimeout(function () { fetch('/leaving').then(function () {"
                    " location.href = '/ssb/redirect?entry=1'; }); }, 150);</script>");
    });
    m_server->route(QStringLiteral("/leaving"), [this](const QHttpServerRequest &request) {
        record(QStringLiteral("/leaving"), requestHeader(request, "User-Agent"));
        // The page's fetch resolves on this empty 204 and navigates afterwards, so "/leaving" is
        // logged before the redirect it leads to.
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
    });
    m_server->route(QStringLiteral("/ssb/redirect"), [this](const QHttpServerRequest &request) {
        record(QStringLiteral("/ssb/redirect"), requestHeader(request, "User-Agent"));
        QByteArray body = "<p>Opening Slack</p>";
        // Requested directly in waitForUser or desktopAppLink mode, this page carries neither boot
        // data nor cookie.
        if (m_mode == Mode::session || m_mode == Mode::noCookie)
            body += bootDataScript();
        if (m_mode == Mode::bootDataElsewhere)
            body += "<script>setTimeout(function () { location.href = '" + m_elsewhere.toEncoded() + "'; }, 150);</script>";
        QHttpServerResponse response = html(body);
        // Sends "d=session-d; Path=/; HttpOnly". HttpOnly hides the cookie from page scripts, so
        // it has to be read from the browser's cookie store.
        if (m_mode == Mode::session || m_mode == Mode::bootDataElsewhere)
            response.setHeader("Set-Cookie", QByteArray("d=") + kSessionCookie + "; Path=/; HttpOnly");
        return response;
    });
    m_server->route(QStringLiteral("/client"), [this](const QHttpServerRequest &request) {
        record(QStringLiteral("/client"), requestHeader(request, "User-Agent"));
        return html("<p>Client</p>" + bootDataScript());
    });
    // Port 0 lets the system pick a free port, so two peers can run side by side.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because unique_ptr needs the complete QHttpServer, which the header just
// forward-declares.
SlackWebPeer::~SlackWebPeer() = default;

QUrl SlackWebPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

qint64 SlackWebPeer::redirectServedAtMs() const
{
    return lastServedAtMs(QStringLiteral("/ssb/redirect"));
}

qint64 SlackWebPeer::leavingServedAtMs() const
{
    return lastServedAtMs(QStringLiteral("/leaving"));
}

qint64 SlackWebPeer::lastServedAtMs(const QString &path) const
{
    // Requests are appended in time order, so the first match from the back is the latest: served
    // at 200 and 900 ms, the result is 900.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->path == path)
            return it->atMs;
    }
    return -1;
}

int SlackWebPeer::count(const QString &path) const
{
    return static_cast<int>(std::count_if(m_requests.cbegin(), m_requests.cend(),
                                          [&path](const Request &request) { return request.path == path; }));
}

void SlackWebPeer::record(const QString &path, const QByteArray &userAgent)
{
    m_requests.append({path, userAgent, m_clock.elapsed()});
}

} // namespace quorin::test
