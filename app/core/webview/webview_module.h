#pragma once

// The seam between the app and the part of the program that links Qt WebEngine. That
// part is a library of its own in the data folder (webview.so), loaded when the first web
// view is needed, so a start that opens none neither loads nor relocates Qt WebEngine.
// Only Qt's own types and this header's interfaces cross the seam (no exceptions): both
// sides have their own copies of everything else.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QNetworkCookie;
class QObject;
class QWebEngineProfile;
class QWheelEvent;
class QWidget;

namespace quorin::webview {

// A window of its own holding one web view, in the shared profile.
class WebWindow {
public:
    struct Options {
        QString objectName;
        // Until the page has a title of its own.
        QString title;
        // Sent with every request of this window's pages (the profile is shared).
        QByteArray userAgent;
    };
    // Called on the UI thread; each may be empty.
    struct Handlers {
        // False cancels the navigation.
        std::function<bool(const QUrl &)> navigationRequested;
        std::function<void(const QUrl &)> loadStarted;
        std::function<void(const QUrl &)> loadFailed;
        // The user closed the window (not close() or the destructor).
        std::function<void()> closedByUser;
        // The profile's cookie store, from open() until the window closes.
        std::function<void(const QNetworkCookie &)> cookieAdded;
        std::function<void(const QNetworkCookie &)> cookieRemoved;
    };

    virtual ~WebWindow() = default;
    // Shows the window at `geometry` (global coordinates) and loads `url`.
    virtual void open(const QUrl &url, const QRect &geometry) = 0;
    virtual void close() = 0;
    virtual bool hasView() const = 0;
    // `result` gets the page's address when asked and when answered, and the script's
    // result as text; never called once the window has gone.
    virtual void runScript(const QString &script,
                           std::function<void(const QUrl &asked, const QUrl &answered, const QString &value)> result) = 0;
    // Lives as long as the window is open: a context for work that must die with it.
    virtual QObject *context() const = 0;
};

// A web view inside the app's own widgets. Each kind of use has its own private profile
// (nothing is kept on disk) with its own settings:
// - outsideContent (mail bodies and other pages we did not write): page scripts never run
//   (our own scripts run in an isolated world), no file-URL access, no insecure content,
//   no bridge to the app, no new windows; only https, data and our page addresses load.
// - ownPage (pages we ship, such as the mail editor): scripts run and the page reaches the
//   app through `window.quorinBridge.callHandler(name, ...args)` for the names given to
//   setHandlerNames (every argument arrives as text); no file-URL access, no insecure
//   content.
// Pages handed over as bytes are served through the library's own URL scheme, so their
// size is not bounded as an inline document's is.
class EmbeddedView {
public:
    enum class Kind { outsideContent, ownPage };
    enum class NavigationKind { linkActivated, other };
    // Called on the UI thread; each may be empty.
    struct Handlers {
        // Every navigation other than the loads asked for through load(); true lets it
        // happen. A link opening a new window arrives here as a main-frame link activation
        // (no window is ever made).
        std::function<bool(const QUrl &url, NavigationKind kind, bool mainFrame)> navigationRequested;
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        std::function<void(int percent)> loadProgress;
        std::function<void(const QSizeF &size)> contentsSizeChanged;
        // A mouse press on the view (the page itself never sees our handlers).
        std::function<void()> pressed;
        // The page's window took the keyboard focus.
        std::function<void()> focusReceived;
        // A wheel turned over the view; true takes the event from the page.
        std::function<bool(QWheelEvent *event)> wheelTurned;
        // ownPage only: the page called one of the registered handler names.
        std::function<void(const QString &name, const QStringList &arguments)> handlerCalled;
    };

    virtual ~EmbeddedView() = default;
    // The view's widget, owned by the parent it was made with (and deleted with this
    // object when the parent still holds it).
    virtual QWidget *widget() const = 0;
    // Loads `html` (UTF-8) as a new page; the previous page's bytes are dropped.
    virtual void loadHtml(const QByteArray &html) = 0;
    virtual void loadUrl(const QUrl &url) = 0;
    // ownPage only: loads the page file `filePath`, its folder served through our scheme
    // so that the page's relative addresses (scripts, styles) load from beside it; nothing
    // outside that folder is served. False (and nothing loads) for outside content or a
    // file that cannot be read.
    virtual bool loadFile(const QString &filePath) = 0;
    // Evaluates `script` (in the isolated world for outside content); `result` gets its
    // value (invalid on failure) and is never called once the view has gone.
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> result) = 0;
    virtual QString selectedText() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    // What shows where the page paints nothing; transparent until set. Every view of a
    // window that holds other widgets or views must be opaque: a view whose colour is not
    // is drawn above everything else of its window, whatever lies over it (a mail's body
    // through the compose window's editor).
    virtual void setBackgroundColor(const QColor &color) = 0;
    virtual void setHandlerNames(const QStringList &names) = 0;
};

// What the library gives the app through its one entry point.
class WebViewModule {
public:
    virtual ~WebViewModule() = default;
    // The same object twice: the app side knows the profile's class only by name.
    struct Profile {
        QWebEngineProfile *profile = nullptr;
        QObject *object = nullptr;
    };
    // The profile, owned by `parent`.
    virtual Profile createProfile(const QString &name, const QString &storagePath, const QString &cachePath, QObject *parent) = 0;
    // A window over `profile`, belonging to `owner` (which may be null).
    virtual std::unique_ptr<WebWindow> createWindow(QWebEngineProfile *profile, QWidget *owner, const WebWindow::Options &options,
                                                    WebWindow::Handlers handlers) = 0;
    // A view of `kind`, a child of `parent`.
    virtual std::unique_ptr<EmbeddedView> createEmbeddedView(EmbeddedView::Kind kind, QWidget *parent,
                                                            EmbeddedView::Handlers handlers) = 0;
    // How many of those exist now.
    virtual int embeddedViewCount() const = 0;
};

// The library's file name in the data folder, and its entry point:
//   extern "C" quorin::webview::WebViewModule *quorinWebViewModule();
inline constexpr char kWebViewModuleFileName[] = "webview.so";
inline constexpr char kWebViewModuleEntryPoint[] = "quorinWebViewModule";
using WebViewModuleEntryPoint = WebViewModule *(*)();

// Where the library is looked for: the data folder's webview.so unless set otherwise
// (before the first web view; tests whose data folder is a temporary one point it here).
QString webViewModulePath();
void setWebViewModulePath(const QString &path);
// Loads the library on the first call (and keeps it for the rest of the process). Null
// when it cannot be loaded; `error` then says why.
WebViewModule *loadWebViewModule(QString *error = nullptr);

} // namespace quorin::webview
