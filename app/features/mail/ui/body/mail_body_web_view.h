#pragma once

#include "app/core/tab_type.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace quorin::webview {
class EmbeddedView;
}

namespace quorin::ui {
class LoadingSpinner;
}

namespace quorin::mail_ui {

// One mail page in the scrolling column of the thread: a box as tall as the page's
// content, holding a web view never taller than the visible part of the column (nor than
// what the GPU can draw at once), moved along and scrolled as the column scrolls. A page
// wider than the box is laid out at its own width and shrunk to fit. Links open in the
// system's browser (http, https and mailto only); the page's own scripts never run.
class MailBodyWebView : public QWidget {
    Q_OBJECT
public:
    explicit MailBodyWebView(TabType tab, QWidget *parent = nullptr);
    ~MailBodyWebView() override;

    // False where web views cannot start: nothing is shown then.
    bool hasWebView() const { return m_available; }
    // Loads `page` unless it is the one shown already.
    void setPage(const QString &page);
    const QString &page() const { return m_page; }
    bool isLoaded() const { return m_loaded; }
    // The reserved box's height and the page width over the box width, as last measured.
    double contentHeight() const { return m_contentHeight; }
    double widthRatio() const { return m_widthRatio; }
    // The web view's place inside the box.
    QRect webViewGeometry() const;
    // Null while released (out of sight for a while).
    webview::EmbeddedView *embeddedView() const { return m_view.get(); }

    // A press in the page.
    std::function<void()> onTap;
    // The box's new height after a measurement changed it.
    std::function<void(double)> onHeightChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tallest web view a window of `devicePixelRatio` draws: 16384 device pixels less
    // 64 logical ones.
    static double maximumWebViewHeight(double devicePixelRatio);

Q_SIGNALS:
    void measured();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool makeView();
    void releaseView();
    void load();
    void scheduleMeasure(int delayMs);
    void measure();
    void applyMeasurement(double height, double width);
    void applyZoom();
    void syncScroll();
    void attachScrollArea();
    void placeWebView();
    bool openLink(const QUrl &url, bool linkActivated, bool mainFrame);
    double viewportHeight() const;
    double pageZoom() const;

    TabType m_tab;
    std::unique_ptr<webview::EmbeddedView> m_view;
    QWidget *m_cover = nullptr;
    ui::LoadingSpinner *m_spinner = nullptr;
    QString m_page;
    bool m_pageLoaded = false;
    bool m_loaded = false;
    double m_contentHeight = 1;
    double m_measuredHeight = 0;
    double m_widthRatio = 1;
    double m_top = 0;
    QTimer m_measureTimer;
    QTimer m_releaseTimer;
    bool m_available = false;
    QPointer<QAbstractScrollArea> m_scrollArea;
    QMetaObject::Connection m_scrollConnection;
};

// A message body as a mail page: builds the page from the prepared body, the dark flag
// and its width at the first layout, and rebuilds (and reloads) it only when the body or
// the dark flag changed; a new width reflows the shown page. A hidden body takes no
// height and keeps its page loaded.
class MailBodyHtmlView : public QWidget {
    Q_OBJECT
public:
    explicit MailBodyHtmlView(TabType tab, QWidget *parent = nullptr);

    bool hasWebView() const { return m_view->hasWebView(); }
    void setBody(const QString &html, bool isDark);
    void setHiddenBody(bool hidden);
    bool isHiddenBody() const { return m_hidden; }
    const QString &bodyHtml() const { return m_html; }
    bool isDark() const { return m_dark; }
    MailBodyWebView *webView() const { return m_view; }
    // How many pages were built (a rebuild of the same inputs builds none).
    int pagesBuilt() const { return m_pagesBuilt; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void fitHeight();

    MailBodyWebView *m_view;
    QString m_html;
    bool m_dark = false;
    bool m_hasBody = false;
    bool m_hidden = false;
    double m_builtWidth = -1;
    bool m_builtDark = false;
    QString m_builtHtml;
    int m_pagesBuilt = 0;
};

// The script inserted before every closing body tag of a mail page, which lets a host
// message scroll the page.
QString mailHostMessageScript();

} // namespace quorin::mail_ui
