// The web view library: everything of the program that links Qt WebEngine, behind the
// interfaces of webview_module.h.

#include "app/core/webview/webview_module.h"
#include "app/core/webview/module/embedded_view_library.h"

#include <QCloseEvent>
#include <QNetworkCookie>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>

namespace quorin::webview {

namespace {

// Only this window's requests carry its user agent; the profile is shared.
class UserAgentInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    UserAgentInterceptor(QByteArray userAgent, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_userAgent(std::move(userAgent))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override { info.setHttpHeader("User-Agent", m_userAgent); }

private:
    QByteArray m_userAgent;
};

class Page final : public QWebEnginePage {
public:
    Page(QWebEngineProfile *profile, QObject *parent, std::function<bool(const QUrl &)> onNavigation)
        : QWebEnginePage(profile, parent), m_onNavigation(std::move(onNavigation))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_onNavigation ? m_onNavigation(url) : true;
    }
    // The page's console is the page's own business (and a script probing for data that
    // does not exist yet fails there); none of it goes to our log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    std::function<bool(const QUrl &)> m_onNavigation;
};

class WindowWidget final : public QWidget {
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

class EngineWebWindow final : public WebWindow {
public:
    EngineWebWindow(QWebEngineProfile *profile, QWidget *owner, Options options, Handlers handlers)
        : m_profile(profile), m_owner(owner), m_options(std::move(options)), m_handlers(std::move(handlers))
    {
    }

    ~EngineWebWindow() override
    {
        if (m_widget) {
            m_widget->closingByFlow = true;
            delete m_widget.data();
        }
    }

    void open(const QUrl &url, const QRect &geometry) override
    {
        auto *widget = new WindowWidget(m_owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        widget->setObjectName(m_options.objectName);
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        widget->setWindowTitle(m_options.title);
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new QWebEngineView(widget);
        auto *page = new Page(m_profile, view, m_handlers.navigationRequested);
        if (!m_options.userAgent.isEmpty())
            page->setUrlRequestInterceptor(new UserAgentInterceptor(m_options.userAgent, page));
        view->setPage(page);
        layout->addWidget(view);
        m_widget = widget;
        m_view = view;

        widget->onUserClose = m_handlers.closedByUser;
        QObject::connect(page, &QWebEnginePage::loadingChanged, widget, [handlers = m_handlers](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && handlers.loadStarted)
                handlers.loadStarted(info.url());
            else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && handlers.loadFailed)
                handlers.loadFailed(info.url());
        });
        QObject::connect(page, &QWebEnginePage::titleChanged, widget, [widget](const QString &title) {
            if (!title.isEmpty())
                widget->setWindowTitle(title);
        });

        // The cookie store tells what it holds only through its signals.
        QWebEngineCookieStore *store = m_profile->cookieStore();
        if (m_handlers.cookieAdded)
            QObject::connect(store, &QWebEngineCookieStore::cookieAdded, widget, m_handlers.cookieAdded);
        if (m_handlers.cookieRemoved)
            QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, widget, m_handlers.cookieRemoved);
        store->loadAllCookies();

        widget->setGeometry(geometry);
        widget->show();
        page->load(url);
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

    bool hasView() const override { return m_view; }

    void runScript(const QString &script,
                   std::function<void(const QUrl &asked, const QUrl &answered, const QString &value)> result) override
    {
        if (!m_view)
            return;
        QWebEnginePage *page = m_view->page();
        const QUrl asked = page->url();
        QPointer<QWebEnginePage> guard(page);
        page->runJavaScript(script, [guard, asked, result](const QVariant &value) {
            if (guard)
                result(asked, guard->url(), value.toString());
        });
    }

    QObject *context() const override { return m_widget.data(); }

private:
    QWebEngineProfile *m_profile;
    QPointer<QWidget> m_owner;
    Options m_options;
    Handlers m_handlers;
    QPointer<WindowWidget> m_widget;
    QPointer<QWebEngineView> m_view;
};

class EngineModule final : public WebViewModule {
public:
    Profile createProfile(const QString &name, const QString &storagePath, const QString &cachePath, QObject *parent) override
    {
        auto *profile = new QWebEngineProfile(name, parent);
        profile->setPersistentStoragePath(storagePath);
        profile->setCachePath(cachePath);
        return {profile, profile};
    }

    std::unique_ptr<WebWindow> createWindow(QWebEngineProfile *profile, QWidget *owner, const WebWindow::Options &options,
                                            WebWindow::Handlers handlers) override
    {
        return std::make_unique<EngineWebWindow>(profile, owner, options, std::move(handlers));
    }

    std::unique_ptr<EmbeddedView> createEmbeddedView(EmbeddedView::Kind kind, QWidget *parent,
                                                    EmbeddedView::Handlers handlers) override
    {
        return makeEmbeddedView(kind, parent, std::move(handlers));
    }

    int embeddedViewCount() const override { return embeddedViewsAlive(); }
};

} // namespace

} // namespace quorin::webview

extern "C" __attribute__((visibility("default"))) quorin::webview::WebViewModule *quorinWebViewModule()
{
    // The library is loaded before any profile or page exists: the moment to name our
    // scheme to Qt WebEngine.
    quorin::webview::registerPageScheme();
    static quorin::webview::EngineModule module;
    return &module;
}
