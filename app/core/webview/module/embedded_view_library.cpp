// The embedded web views: one private profile per kind of use, pages served from memory
// through our own URL scheme, and the settings that keep outside content away from the
// app and the machine.

#include "app/core/webview/module/embedded_view_library.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>

namespace quorin::webview {

namespace {

constexpr char kPageScheme[] = "quorin-page";

// The pages handed over as bytes, by address, while their view shows them.
class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl put(const QByteArray &html)
    {
        QUrl url;
        url.setScheme(QLatin1String(kPageScheme));
        url.setPath(QString::number(++m_next));
        m_pages.insert(url.path(), html);
        return url;
    }
    void drop(const QUrl &url)
    {
        m_pages.remove(url.path());
        m_folders.remove(folderId(url.path()));
    }

    // The address of `file` with its folder served under a prefix of its own.
    QUrl putFolder(const QFileInfo &file)
    {
        const QString id = QStringLiteral("f%1").arg(++m_next);
        m_folders.insert(id, file.canonicalPath());
        QUrl url;
        url.setScheme(QLatin1String(kPageScheme));
        url.setPath(QLatin1Char('/') + id + QLatin1Char('/') + file.fileName());
        return url;
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = job->requestUrl().path();
        if (const auto found = m_pages.constFind(path); found != m_pages.cend()) {
            reply(job, *found, "text/html;charset=utf-8");
            return;
        }
        if (const auto folder = m_folders.constFind(folderId(path)); folder != m_folders.cend()) {
            const QString relative = path.mid(folderId(path).size() + 2);
            const QFileInfo file(QDir(*folder).filePath(relative));
            // Links and ".." lead nowhere outside the folder.
            const QString canonical = file.canonicalFilePath();
            QFile bytes(canonical);
            if (!canonical.startsWith(*folder + QLatin1Char('/')) || !bytes.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            reply(job, bytes.readAll(), QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8());
            return;
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    static QString folderId(const QString &path)
    {
        if (!path.startsWith(QLatin1Char('/')))
            return {};
        return path.section(QLatin1Char('/'), 1, 1);
    }
    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &data, const QByteArray &type)
    {
        auto *buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }

    QHash<QString, QByteArray> m_pages;
    QHash<QString, QString> m_folders;
    quint64 m_next = 0;
};

// Outside content loads only what a mail may show: secure remote resources, inline data
// and its own page. Everything else (files, Qt resources, plain http, other schemes) is
// refused before a request is made.
class OutsideContentInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("data") && scheme != QLatin1String(kPageScheme))
            info.block(true);
    }
};

struct KindProfile {
    QWebEngineProfile *profile = nullptr;
    PageSchemeHandler *pages = nullptr;
};

void applySettings(QWebEngineSettings *settings, EmbeddedView::Kind kind)
{
    const bool own = kind == EmbeddedView::Kind::ownPage;
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, own);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, own);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);
    // Addresses the engine cannot open itself (mailto:) come to the navigation handler
    // when a person clicked them; it alone decides whether anything opens.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

KindProfile &profileFor(EmbeddedView::Kind kind)
{
    static KindProfile profiles[2];
    KindProfile &slot = profiles[kind == EmbeddedView::Kind::ownPage ? 1 : 0];
    if (slot.profile)
        return slot;
    // No name: private, nothing written to disk.
    slot.profile = new QWebEngineProfile(QCoreApplication::instance());
    slot.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    slot.profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    slot.profile->setSpellCheckEnabled(false);
    applySettings(slot.profile->settings(), kind);
    slot.pages = new PageSchemeHandler(slot.profile);
    slot.profile->installUrlSchemeHandler(kPageScheme, slot.pages);
    if (kind == EmbeddedView::Kind::outsideContent)
        slot.profile->setUrlRequestInterceptor(new OutsideContentInterceptor(slot.profile));
    return slot;
}

int &liveViews()
{
    static int count = 0;
    return count;
}

// The app's side of the bridge of our own pages.
class Bridge final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QString &, const QStringList &)> onCall;
    QStringList names;

public Q_SLOTS:
    void call(const QString &name, const QStringList &arguments)
    {
        if (onCall && names.contains(name))
            onCall(name, arguments);
    }
};

// Defines window.quorinBridge before the page's own scripts run; calls made before the
// channel is up wait for it.
QString bridgeScript()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    return QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"(
(function() {
  var host = null, waiting = [];
  window.quorinBridge = {
    callHandler: function(name) {
      var args = Array.prototype.slice.call(arguments, 1).map(function(a) {
        return typeof a === 'string' ? a : JSON.stringify(a);
      });
      if (host) host.call(String(name), args); else waiting.push([String(name), args]);
    }
  };
  new QWebChannel(qt.webChannelTransport, function(channel) {
    host = channel.objects.host;
    waiting.forEach(function(c) { host.call(c[0], c[1]); });
    waiting = [];
  });
})();
)");
}

class EmbeddedPage final : public QWebEnginePage {
public:
    EmbeddedPage(QWebEngineProfile *profile, QObject *parent, EmbeddedView::Handlers *handlers, const QUrl *ownLoad)
        : QWebEnginePage(profile, parent), m_handlers(handlers), m_ownLoad(ownLoad)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            // No window is made; a person's click on such a link counts as one on a link.
            if (request.isUserInitiated() && m_handlers->navigationRequested)
                m_handlers->navigationRequested(request.requestedUrl(), EmbeddedView::NavigationKind::linkActivated, true);
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && url == *m_ownLoad)
            return true;
        if (!m_handlers->navigationRequested)
            return false;
        return m_handlers->navigationRequested(url,
                                               type == NavigationTypeLinkClicked ? EmbeddedView::NavigationKind::linkActivated
                                                                                 : EmbeddedView::NavigationKind::other,
                                               isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    EmbeddedView::Handlers *m_handlers;
    const QUrl *m_ownLoad;
};

// Presses, wheels and focus on the widget the view draws into (made by the view as it needs it).
class InputWatcher final : public QObject {
public:
    InputWatcher(QWebEngineView *view, EmbeddedView::Handlers *handlers) : QObject(view), m_handlers(handlers)
    {
        view->installEventFilter(this);
        watchChildren(view);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (auto *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                watch(child);
            break;
        case QEvent::MouseButtonPress:
            if (m_handlers->pressed)
                m_handlers->pressed();
            break;
        case QEvent::Wheel:
            if (m_handlers->wheelTurned && m_handlers->wheelTurned(static_cast<QWheelEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            if (watched != parent() && m_handlers->focusReceived)
                m_handlers->focusReceived();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QObject *object)
    {
        object->removeEventFilter(this);
        object->installEventFilter(this);
        watchChildren(object);
    }
    void watchChildren(QObject *object)
    {
        for (QObject *child : object->children()) {
            if (child->isWidgetType())
                watch(child);
        }
    }

    EmbeddedView::Handlers *m_handlers;
};

class EngineEmbeddedView final : public EmbeddedView {
public:
    EngineEmbeddedView(Kind kind, QWidget *parent, Handlers handlers) : m_kind(kind), m_handlers(std::move(handlers))
    {
        KindProfile &profile = profileFor(kind);
        m_pages = profile.pages;
        m_view = new QWebEngineView(parent);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setAcceptDrops(false);
        auto *page = new EmbeddedPage(profile.profile, m_view, &m_handlers, &m_ownLoad);
        page->setBackgroundColor(Qt::transparent);
        if (kind == Kind::ownPage) {
            m_bridge = new Bridge;
            m_bridge->setParent(page);
            m_bridge->onCall = [this](const QString &name, const QStringList &arguments) {
                if (m_handlers.handlerCalled)
                    m_handlers.handlerCalled(name, arguments);
            };
            auto *channel = new QWebChannel(page);
            channel->registerObject(QStringLiteral("host"), m_bridge);
            page->setWebChannel(channel, QWebEngineScript::MainWorld);
            QWebEngineScript script;
            script.setName(QStringLiteral("quorinBridge"));
            script.setSourceCode(bridgeScript());
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            page->scripts().insert(script);
        }
        m_view->setPage(page);
        new InputWatcher(m_view, &m_handlers);

        QObject::connect(page, &QWebEnginePage::loadStarted, m_view, [this] {
            if (m_handlers.loadStarted)
                m_handlers.loadStarted();
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) {
            if (m_handlers.loadFinished)
                m_handlers.loadFinished(ok);
        });
        QObject::connect(page, &QWebEnginePage::loadProgress, m_view, [this](int percent) {
            if (m_handlers.loadProgress)
                m_handlers.loadProgress(percent);
        });
        QObject::connect(page, &QWebEnginePage::contentsSizeChanged, m_view, [this](const QSizeF &size) {
            if (m_handlers.contentsSizeChanged)
                m_handlers.contentsSizeChanged(size);
        });
        ++liveViews();
    }

    ~EngineEmbeddedView() override
    {
        --liveViews();
        if (m_pages && !m_ownLoad.isEmpty())
            m_pages->drop(m_ownLoad);
        if (m_view) {
            // The page's signals reach into this object: none may arrive from here on.
            QObject::disconnect(m_view->page(), nullptr, m_view.data(), nullptr);
            delete m_view.data();
        }
    }

    QWidget *widget() const override { return m_view.data(); }

    void loadHtml(const QByteArray &html) override
    {
        if (!m_view)
            return;
        const QUrl previous = m_ownLoad;
        m_ownLoad = m_pages->put(html);
        if (!previous.isEmpty())
            m_pages->drop(previous);
        m_view->page()->load(m_ownLoad);
    }

    void loadUrl(const QUrl &url) override
    {
        if (!m_view)
            return;
        if (!m_ownLoad.isEmpty() && m_ownLoad.scheme() == QLatin1String(kPageScheme))
            m_pages->drop(m_ownLoad);
        m_ownLoad = url;
        m_view->page()->load(url);
    }

    bool loadFile(const QString &filePath) override
    {
        const QFileInfo file(filePath);
        if (!m_view || m_kind != Kind::ownPage || !file.isFile() || !file.isReadable())
            return false;
        if (!m_ownLoad.isEmpty() && m_ownLoad.scheme() == QLatin1String(kPageScheme))
            m_pages->drop(m_ownLoad);
        m_ownLoad = m_pages->putFolder(file);
        m_view->page()->load(m_ownLoad);
        return true;
    }

    void runScript(const QString &script, std::function<void(const QVariant &)> result) override
    {
        if (!m_view)
            return;
        const quint32 world = m_kind == Kind::outsideContent ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld;
        QPointer<QWebEngineView> guard(m_view);
        m_view->page()->runJavaScript(script, world, [guard, result = std::move(result)](const QVariant &value) {
            if (guard && result)
                result(value);
        });
    }

    QString selectedText() const override { return m_view ? m_view->page()->selectedText() : QString(); }

    void setZoomFactor(double factor) override
    {
        if (m_view)
            m_view->page()->setZoomFactor(factor);
    }

    void setBackgroundColor(const QColor &color) override
    {
        if (m_view)
            m_view->page()->setBackgroundColor(color);
    }

    void setHandlerNames(const QStringList &names) override
    {
        if (m_bridge)
            m_bridge->names = names;
    }

private:
    Kind m_kind;
    Handlers m_handlers;
    PageSchemeHandler *m_pages = nullptr;
    QPointer<QWebEngineView> m_view;
    Bridge *m_bridge = nullptr;
    QUrl m_ownLoad;
};

} // namespace

void registerPageScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Secure, so that insecure content stays refused on our pages; no local access.
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::unique_ptr<EmbeddedView> makeEmbeddedView(EmbeddedView::Kind kind, QWidget *parent, EmbeddedView::Handlers handlers)
{
    return std::make_unique<EngineEmbeddedView>(kind, parent, std::move(handlers));
}

int embeddedViewsAlive()
{
    return liveViews();
}

} // namespace quorin::webview

#include "embedded_view_library.moc"
