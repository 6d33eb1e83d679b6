#include "app/features/auth/ui/slack_sign_in_window.h"

#include "app/core/webview/webview_environment.h"
#include "app/core/webview/webview_module.h"
#include "app/features/auth/integrations/slack_account.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace quorin {

namespace {

using integrations::SlackSignInBrowser;

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

// RFC 6265 matching of a stored cookie to an address: domain, path, secure, expiry.
bool cookieApplies(const QNetworkCookie &cookie, const QUrl &url)
{
    const QString host = url.host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.isEmpty())
        return false;
    if (domain.startsWith(QLatin1Char('.'))) {
        domain.remove(0, 1);
        if (host != domain && !host.endsWith(QLatin1Char('.') + domain))
            return false;
    } else if (host != domain) {
        return false;
    }
    QString path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
    const QString urlPath = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    if (urlPath != path) {
        if (!path.endsWith(QLatin1Char('/')))
            path.append(QLatin1Char('/'));
        if (!urlPath.startsWith(path))
            return false;
    }
    if (cookie.isSecure() && url.scheme() != QLatin1String("https"))
        return false;
    return cookie.isSessionCookie() || cookie.expirationDate() > QDateTime::currentDateTimeUtc();
}

class WebSlackSignInWindow final : public integrations::SlackSignInWindow {
public:
    WebSlackSignInWindow(QWidget *mainWindow, QWebEngineProfile *profile, webview::WebViewModule *module)
        : m_mainWindow(mainWindow), m_profile(profile), m_module(module)
    {
    }

    void attach(SlackSignInBrowser *browser) override { m_browser = browser; }

    void open(const QUrl &signInUrl, const QRect &frame) override
    {
        QPointer<SlackSignInBrowser> browser = m_browser;
        webview::WebWindow::Handlers handlers;
        handlers.closedByUser = [browser] {
            if (browser)
                browser->windowClosed();
        };
        handlers.navigationRequested = [browser](const QUrl &url) { return browser ? browser->navigationRequested(url) : true; };
        handlers.loadStarted = [browser](const QUrl &url) {
            if (browser)
                browser->loadStarted(url);
        };
        handlers.loadFailed = [browser](const QUrl &url) {
            if (browser)
                browser->loadError(url);
        };
        handlers.cookieAdded = [this](const QNetworkCookie &cookie) {
            removeCookie(cookie);
            m_cookies.append(cookie);
        };
        handlers.cookieRemoved = [this](const QNetworkCookie &cookie) { removeCookie(cookie); };
        const webview::WebWindow::Options options{QLatin1String(kSlackSignInWindowName), QStringLiteral("Slack"),
                                                  QByteArray(kSlackSignInUserAgent)};
        m_window = m_module->createWindow(m_profile, m_mainWindow, options, std::move(handlers));
        const QPoint origin = m_mainWindow ? m_mainWindow->mapToGlobal(QPoint(0, 0)) : QPoint();
        m_window->open(signInUrl, frame.translated(origin));
    }

    void close() override
    {
        if (m_window)
            m_window->close();
    }

    bool hasWebView() const override { return m_window && m_window->hasView(); }

    void evaluateScript(const QString &script, std::function<void(const QUrl &, const QString &)> result) override
    {
        if (!m_window)
            return;
        m_window->runScript(script, [result](const QUrl &asked, const QUrl &answered, const QString &value) {
            // A page that changed origin while the script ran gives no address.
            result(sameOrigin(asked, answered) ? answered : QUrl(), value);
        });
    }

    void cookiesFor(const QUrl &url, std::function<void(const QList<QNetworkCookie> &)> result) override
    {
        QObject *context = m_window ? m_window->context() : nullptr;
        if (!context)
            return;
        QList<QNetworkCookie> matching;
        for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
            if (cookieApplies(cookie, url))
                matching.append(cookie);
        }
        QTimer::singleShot(0, context, [result, matching] { result(matching); });
    }

private:
    void removeCookie(const QNetworkCookie &cookie)
    {
        m_cookies.removeIf([&cookie](const QNetworkCookie &held) { return held.hasSameIdentifier(cookie); });
    }

    QPointer<QWidget> m_mainWindow;
    QWebEngineProfile *m_profile;
    webview::WebViewModule *m_module;
    QPointer<SlackSignInBrowser> m_browser;
    QList<QNetworkCookie> m_cookies;
    // Declared last: its handlers use the members above until it has gone.
    std::unique_ptr<webview::WebWindow> m_window;
};

} // namespace

std::unique_ptr<integrations::SlackSignInWindow> makeSlackSignInWindow(QWidget *mainWindow)
{
    QWebEngineProfile *profile = webview::webViewEnvironment();
    webview::WebViewModule *module = profile ? webview::loadWebViewModule() : nullptr;
    if (!module)
        return nullptr;
    return std::make_unique<WebSlackSignInWindow>(mainWindow, profile, module);
}

} // namespace quorin
