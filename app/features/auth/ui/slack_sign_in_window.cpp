#include "app/features/auth/ui/slack_sign_in_window.h"

#include "app/core/webview/webview_environment.h"
#include "app/features/auth/integrations/slack_account.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

namespace quorin {

namespace {

using integrations::SlackSignInBrowser;

// Only this window's requests carry the sign-in's user agent; the profile is shared.
class UserAgentInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        info.setHttpHeader("User-Agent", QByteArray(kSlackSignInUserAgent));
    }
};

class SignInPage final : public QWebEnginePage {
public:
    SignInPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}
    std::function<bool(const QUrl &)> onNavigation;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return onNavigation ? onNavigation(url) : true;
    }
    // The page's console is the page's own business (and our boot-data probe fails there
    // until the data exists); none of it goes to our log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

class SignInWidget final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onUserClose;
    bool closingByFlow = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (!closingByFlow && onUserClose)
            onUserClose();
    }
};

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
    WebSlackSignInWindow(QWidget *mainWindow, QWebEngineProfile *profile) : m_mainWindow(mainWindow), m_profile(profile) {}

    ~WebSlackSignInWindow() override
    {
        if (m_widget) {
            m_widget->closingByFlow = true;
            delete m_widget.data();
        }
    }

    void attach(SlackSignInBrowser *browser) override { m_browser = browser; }

    void open(const QUrl &signInUrl, const QRect &frame) override
    {
        auto *widget = new SignInWidget(m_mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                          | Qt::WindowCloseButtonHint);
        widget->setObjectName(QLatin1String(kSlackSignInWindowName));
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        widget->setWindowTitle(QStringLiteral("Slack"));
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new QWebEngineView(widget);
        auto *page = new SignInPage(m_profile, view);
        page->setUrlRequestInterceptor(new UserAgentInterceptor(page));
        view->setPage(page);
        layout->addWidget(view);
        m_widget = widget;
        m_view = view;

        QPointer<SlackSignInBrowser> browser = m_browser;
        widget->onUserClose = [browser] {
            if (browser)
                browser->windowClosed();
        };
        page->onNavigation = [browser](const QUrl &url) { return browser ? browser->navigationRequested(url) : true; };
        QObject::connect(page, &QWebEnginePage::loadingChanged, widget, [browser](const QWebEngineLoadingInfo &info) {
            if (!browser)
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                browser->loadStarted(info.url());
            else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                browser->loadError(info.url());
        });
        QObject::connect(page, &QWebEnginePage::titleChanged, widget, [widget](const QString &title) {
            if (!title.isEmpty())
                widget->setWindowTitle(title);
        });

        // The cookie store tells what it holds only through its signals.
        QWebEngineCookieStore *store = m_profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, widget, [this](const QNetworkCookie &cookie) {
            removeCookie(cookie);
            m_cookies.append(cookie);
        });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, widget,
                         [this](const QNetworkCookie &cookie) { removeCookie(cookie); });
        store->loadAllCookies();

        const QPoint origin = m_mainWindow ? m_mainWindow->mapToGlobal(QPoint(0, 0)) : QPoint();
        widget->setGeometry(frame.translated(origin));
        widget->show();
        page->load(signInUrl);
    }

    void close() override
    {
        if (!m_widget)
            return;
        m_widget->closingByFlow = true;
        QObject::disconnect(m_profile->cookieStore(), nullptr, m_widget.data(), nullptr);
        m_widget->close();
        m_widget->deleteLater();
        m_widget.clear();
        m_view.clear();
    }

    bool hasWebView() const override { return m_view; }

    void evaluateScript(const QString &script, std::function<void(const QUrl &, const QString &)> result) override
    {
        if (!m_view)
            return;
        QWebEnginePage *page = m_view->page();
        const QUrl asked = page->url();
        QPointer<QWebEnginePage> guard(page);
        page->runJavaScript(script, [guard, asked, result](const QVariant &value) {
            if (!guard)
                return;
            // A page that changed origin while the script ran gives no address.
            const QUrl answered = guard->url();
            result(sameOrigin(asked, answered) ? answered : QUrl(), value.toString());
        });
    }

    void cookiesFor(const QUrl &url, std::function<void(const QList<QNetworkCookie> &)> result) override
    {
        if (!m_widget)
            return;
        QList<QNetworkCookie> matching;
        for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
            if (cookieApplies(cookie, url))
                matching.append(cookie);
        }
        QTimer::singleShot(0, m_widget.data(), [result, matching] { result(matching); });
    }

private:
    void removeCookie(const QNetworkCookie &cookie)
    {
        m_cookies.removeIf([&cookie](const QNetworkCookie &held) { return held.hasSameIdentifier(cookie); });
    }

    QPointer<QWidget> m_mainWindow;
    QWebEngineProfile *m_profile;
    QPointer<SlackSignInBrowser> m_browser;
    QPointer<SignInWidget> m_widget;
    QPointer<QWebEngineView> m_view;
    QList<QNetworkCookie> m_cookies;
};

} // namespace

std::unique_ptr<integrations::SlackSignInWindow> makeSlackSignInWindow(QWidget *mainWindow)
{
    QWebEngineProfile *profile = webview::webViewEnvironment();
    if (!profile)
        return nullptr;
    return std::make_unique<WebSlackSignInWindow>(mainWindow, profile);
}

} // namespace quorin
