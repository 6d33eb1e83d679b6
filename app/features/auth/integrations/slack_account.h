#pragma once

#include "app/core/config/environment.h"
#include "app/features/auth/data/oauth_entity.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quorin::integrations {

// The 24 user scopes the Slack OAuth app asks for.
const QStringList &slackUserScopes();

// Slack's refusal rule for chat accounts: "invalid_auth", "not_allowed_token_type",
// "not_authed", "token_expired" and "token_revoked" mark the account in messengerOAuths;
// an "ok" answer clears the mark; anything else changes nothing. Returns true when marked.
QCoro::Task<bool> handleSlackAuthError(OAuthEntity account, QJsonObject answer);

// The Slack OAuth page in the browser, then the link "com.brinvault.plovet://slack" with
// "email", "token" and our "state". Returns {"email", "token"}.
QCoro::Task<QMap<QString, QString>> openSlackAuthorization(Environment environment);

// The account of a web session: "users.info" and "team.info" with the session's token and
// cookie "d". None when the cookie list has no "d". Throws on a Slack error answer or a
// user without a profile e-mail.
QCoro::Task<std::optional<OAuthEntity>> slackAccountFromWebSession(QString teamId, QString userId,
                                                                   QList<QNetworkCookie> cookies, QString apiToken);

// The in-app sign-in window, as the flow below needs it. The ui layer provides it over a
// web view and forwards the window's events to SlackSignInBrowser.
class SlackSignInBrowser;
class SlackSignInWindow {
public:
    virtual ~SlackSignInWindow() = default;
    // The receiver of this window's events; called before open.
    virtual void attach(SlackSignInBrowser *browser) = 0;
    virtual void open(const QUrl &signInUrl, const QRect &frame) = 0;
    virtual void close() = 0;
    virtual bool hasWebView() const = 0;
    // `result` gets the address of the page that answered (empty when the page changed
    // while the script ran) and the script's text result.
    virtual void evaluateScript(const QString &script, std::function<void(const QUrl &page, const QString &)> result) = 0;
    virtual void cookiesFor(const QUrl &url, std::function<void(const QList<QNetworkCookie> &)> result) = 0;
};
using SlackSignInWindowFactory = std::function<std::unique_ptr<SlackSignInWindow>()>;
// Without a factory, or when it makes no window (web views cannot run here), the web
// sign-in is not available and the OAuth app is used.
void setSlackSignInWindowFactory(SlackSignInWindowFactory factory);
// The main window content's size in logical pixels, for the sign-in window's frame.
void setSlackMainWindowSize(std::function<QSizeF()> size);
// width = min(W/2, 600), height = min(0.8 H, 800), centred, never off the top-left.
QRect slackSignInFrame(const QSizeF &mainWindow);

// Whether `url` is Slack's sign-in redirect: Slack's web scheme, Slack's host or one of
// its subdomains, and the path "/ssb/redirect".
bool isSlackSignInRedirect(const QUrl &url);
// Whether `url` is a page of Slack's web host (or one of its subdomains) on its scheme
// and port: the only pages whose boot data the web sign-in believes.
bool isSlackWebOrigin(const QUrl &url);

// The web sign-in's state: polls the page every 100 ms for the boot data and the session
// cookie; falls back 5 s after the redirect when the session is not complete.
class SlackSignInBrowser : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(QString teamId, QString userId, QList<QNetworkCookie> cookies, QString apiToken)>;
    SlackSignInBrowser(SlackSignInWindow *window, Success onSuccess, std::function<void()> onFallback,
                       std::function<void()> onClosed, QObject *parent = nullptr);

    static void setTimings(std::chrono::milliseconds poll, std::chrono::milliseconds grace);

    // Events of the window.
    void windowCreated();
    void loadStarted(const QUrl &url);
    void loadError(const QUrl &url);
    // False for a navigation to be cancelled ("slack:" links to the desktop application).
    bool navigationRequested(const QUrl &url);
    void windowClosed();

    bool isFinished() const { return m_finished; }

private:
    void poll();
    void sawRedirect(const QUrl &url);
    void checkCompletion();

    SlackSignInWindow *m_window;
    Success m_onSuccess;
    std::function<void()> m_onFallback;
    std::function<void()> m_onClosed;
    std::optional<QString> m_teamId;
    std::optional<QString> m_userId;
    std::optional<QString> m_apiToken;
    std::optional<QList<QNetworkCookie>> m_cookies;
    std::optional<QUrl> m_signInRedirectUrl;
    bool m_finished = false;
};

using SlackAccountCallback = std::function<void(std::optional<OAuthEntity>)>;
using SlackFailureCallback = std::function<void(std::exception_ptr)>;

// Connects one Slack workspace through the OAuth app (the backend switch
// "use_slack_app_to_integrate", or `forceOAuthApp`) or the in-app web sign-in. The
// account (or none) arrives through `onAccount`, once; a failure after the start
// (team.info, users.info, a cancelled or timed-out authorisation) goes to
// `onFailure`. Failures before the start (the switch) are raised.
QCoro::Task<> connectSlackAccount(SlackAccountCallback onAccount, bool forceOAuthApp = false,
                                  SlackFailureCallback onFailure = {});

} // namespace quorin::integrations
