#include "app/features/mail/ui/body/mail_body_web_view.h"

#include "app/core/webview/webview_environment.h"
#include "app/features/mail/ui/body/mail_html_document.h"
#include "app/ui/app_theme.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace quorin::mail_ui {

namespace {

const QString &measureScript()
{
    static const QString script = QStringLiteral("(function() {\n"
                                                 "const body = document.body, html = document.documentElement;\n"
                                                 "const height = Math.max(\n"
                                                 "body.scrollHeight,\n"
                                                 "body.offsetHeight,\n"
                                                 "html.clientHeight,\n"
                                                 "html.scrollHeight,\n"
                                                 "html.offsetHeight\n"
                                                 ");\n"
                                                 "const width = Math.max(\n"
                                                 "body.scrollWidth,\n"
                                                 "body.offsetWidth,\n"
                                                 "html.clientWidth,\n"
                                                 "html.scrollWidth,\n"
                                                 "html.offsetWidth\n"
                                                 ");\n"
                                                 "return { height: height, width: width };\n"
                                                 "})();");
    return script;
}

// The box's cover while its page loads: the surface at 80 % with the busy indicator.
class LoadingCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor surface = ui::themeSurfaceColor();
        surface.setAlphaF(0.8f);
        painter.fillRect(rect(), surface);
    }
};

// How long a body out of sight keeps its web view.
constexpr int kReleaseDelayMs = 10000;

// A loading page's box is at least this high, so that its cover shows.
constexpr double kLoadingHeight = 48;

} // namespace

QString mailHostMessageScript()
{
    return QStringLiteral("<script>    (function() {\n"
                          "function onHostMessage(e) {\n"
                          "try {\n"
                          "var msg = e.data;\n"
                          "if (typeof msg === 'string') msg = JSON.parse(msg);\n"
                          "if (msg && typeof msg.scrollTo === 'number') {\n"
                          "window.scrollTo(window.scrollX, msg.scrollTo|0);\n"
                          "}\n"
                          "} catch (e) {}\n"
                          "}\n"
                          "\n"
                          "if (window.chrome && window.chrome.webview) {\n"
                          "window.chrome.webview.addEventListener('message', onHostMessage);\n"
                          "} else {\n"
                          "window.addEventListener('message', onHostMessage);\n"
                          "}\n"
                          "})();\n"
                          "</script>");
}

double MailBodyWebView::maximumWebViewHeight(double devicePixelRatio)
{
    return 16384 / std::max(devicePixelRatio, 1.0) - 64;
}

MailBodyWebView::MailBodyWebView(TabType tab, QWidget *parent) : QWidget(parent), m_tab(tab)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_measureTimer.setSingleShot(true);
    connect(&m_measureTimer, &QTimer::timeout, this, &MailBodyWebView::measure);

    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseDelayMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, &MailBodyWebView::releaseView);
    if (!makeView()) {
        setFixedHeight(0);
        return;
    }
    m_available = true;
    m_cover = new LoadingCover(this);
    m_spinner = new ui::LoadingSpinner(24, std::nullopt, m_cover);
    ui::onStyleChanged(this, [this] {
        if (m_view) {
            m_view->setZoomFactor(pageZoom());
            m_view->setBackgroundColor(ui::themeSurfaceColor());
        }
        placeWebView();
    });
    placeWebView();
}

bool MailBodyWebView::makeView()
{
    webview::EmbeddedView::Handlers handlers;
    QPointer<MailBodyWebView> self(this);
    handlers.navigationRequested = [self](const QUrl &url, webview::EmbeddedView::NavigationKind kind, bool mainFrame) {
        return self && self->openLink(url, kind == webview::EmbeddedView::NavigationKind::linkActivated, mainFrame);
    };
    handlers.loadStarted = [self] {
        if (!self)
            return;
        if (self->m_loaded) {
            self->m_loaded = false;
            self->placeWebView();
        }
        self->scheduleMeasure(32);
    };
    handlers.loadFinished = [self](bool) {
        if (self)
            self->scheduleMeasure(32);
    };
    handlers.loadProgress = [self](int) {
        if (self)
            self->scheduleMeasure(48);
    };
    handlers.contentsSizeChanged = [self](const QSizeF &) {
        if (self)
            self->scheduleMeasure(48);
    };
    handlers.pressed = [self] {
        if (self && self->onTap)
            self->onTap();
    };
    // The page is as tall as its content: an up-and-down wheel moves the column that
    // holds it (the thread), as over any other part of the card.
    handlers.wheelTurned = [self](QWheelEvent *event) {
        if (!self)
            return false;
        const QPoint delta = event->angleDelta().isNull() ? event->pixelDelta() : event->angleDelta();
        if (std::abs(delta.y()) < std::abs(delta.x()))
            return false;
        for (QWidget *up = self->parentWidget(); up; up = up->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(up);
            if (!area)
                continue;
            QWidget *viewport = area->viewport();
            QWheelEvent moved(viewport->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                              event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                              event->source());
            QCoreApplication::sendEvent(viewport, &moved);
            return true;
        }
        return false;
    };
    QString error;
    m_view = webview::createEmbeddedView(webview::EmbeddedView::Kind::outsideContent, this, std::move(handlers), &error);
    if (!m_view) {
        qInfo("mail bodies show as text: %s", qPrintable(error));
        return false;
    }
    m_view->widget()->setObjectName(QStringLiteral("mailBodyWebView"));
    // Opaque in the card's colour: a view with a see-through page is drawn above every
    // other widget and view of the window, so it would show through the compose window.
    m_view->setBackgroundColor(ui::themeSurfaceColor());
    m_view->widget()->setFocusPolicy(Qt::ClickFocus);
    m_view->widget()->show();
    if (m_cover)
        m_cover->raise();
    return true;
}

void MailBodyWebView::releaseView()
{
    if (!m_view || isVisible())
        return;
    // Out of sight for a while (another tab): the web view and its page go; the box keeps
    // its height and loads the page again when it is shown.
    m_measureTimer.stop();
    m_view.reset();
    m_pageLoaded = false;
    m_loaded = false;
}

MailBodyWebView::~MailBodyWebView()
{
    disconnect(m_scrollConnection);
}

QSize MailBodyWebView::sizeHint() const
{
    if (!m_available)
        return {0, 0};
    return {width(), int(std::ceil(m_loaded ? m_contentHeight : std::max(m_contentHeight, ui::px(kLoadingHeight))))};
}

QRect MailBodyWebView::webViewGeometry() const
{
    return m_view ? m_view->widget()->geometry() : QRect();
}

void MailBodyWebView::setPage(const QString &page)
{
    if (page == m_page && m_pageLoaded)
        return;
    m_page = page;
    m_pageLoaded = false;
    m_loaded = false;
    m_top = 0;
    m_widthRatio = 1;
    load();
}

void MailBodyWebView::load()
{
    if (!m_view || m_page.isEmpty() || width() <= 0)
        return;
    m_pageLoaded = true;
    QString text = m_page;
    text.replace(QLatin1String("</body>"), mailHostMessageScript() + QStringLiteral("</body>"));
    m_view->setZoomFactor(pageZoom());
    m_view->loadHtml(text.toUtf8());
    placeWebView();
}

bool MailBodyWebView::openLink(const QUrl &url, bool linkActivated, bool mainFrame)
{
    if (mainFrame && (url.isEmpty() || url == QUrl(QStringLiteral("about:blank"))))
        return true;
    const QString scheme = url.scheme().toLower();
    const bool openable = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
    if (linkActivated && openable && url.isValid())
        ui::UiGlobals::openUrl(url);
    return false;
}

double MailBodyWebView::pageZoom() const
{
    return ui::UiMetrics::instance().zoom();
}

double MailBodyWebView::viewportHeight() const
{
    if (m_scrollArea)
        return m_scrollArea->viewport()->height();
    return window() ? window()->height() : height();
}

void MailBodyWebView::scheduleMeasure(int delayMs)
{
    if (!m_view)
        return;
    m_measureTimer.start(delayMs);
}

void MailBodyWebView::measure()
{
    if (!m_view)
        return;
    QPointer<MailBodyWebView> self(this);
    const QString measuredPage = m_page;
    m_view->runScript(measureScript(), [self, measuredPage](const QVariant &value) {
        if (!self || self->m_page != measuredPage)
            return;
        // A failed evaluation changes nothing; the next load event measures again.
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            self->applyMeasurement(map.value(QStringLiteral("height")).toDouble(), map.value(QStringLiteral("width")).toDouble());
        } else if (value.typeId() == QMetaType::QVariantList && value.toList().size() >= 2) {
            self->applyMeasurement(value.toList().at(0).toDouble(), value.toList().at(1).toDouble());
        } else if (value.canConvert<double>() && value.isValid()) {
            self->applyMeasurement(value.toDouble(), 0);
        }
    });
}

void MailBodyWebView::applyMeasurement(double height, double width)
{
    // The page's numbers are CSS pixels of the page; the box is in our logical pixels.
    const double zoom = pageZoom();
    const double boxWidth = std::max(1.0, double(this->width()) / zoom);
    const double pageWidth = width > 0 ? width : boxWidth;
    const double h = std::max(1.0, height);
    // A wide page keeps the widest layout it was given while it is shown.
    const double ratio = std::max(m_widthRatio, pageWidth / boxWidth > 1 ? pageWidth / boxWidth : 1.0);
    const bool hasContent = h > 1.5;
    const double newHeight = h / ratio * zoom;
    const bool changed = std::abs(newHeight - m_measuredHeight) > 0.5 || std::abs(ratio - m_widthRatio) > 0.001;
    m_measuredHeight = newHeight;
    const bool wasLoaded = m_loaded;
    if (changed) {
        const bool ratioChanged = std::abs(ratio - m_widthRatio) > 0.001;
        m_widthRatio = ratio;
        m_contentHeight = newHeight;
        if (hasContent)
            m_loaded = true;
        if (ratioChanged)
            applyZoom();
        updateGeometry();
        placeWebView();
        syncScroll();
        if (onHeightChanged)
            onHeightChanged(m_contentHeight);
    } else if (hasContent && !m_loaded) {
        m_loaded = true;
        updateGeometry();
        placeWebView();
    }
    if (m_loaded != wasLoaded || changed)
        Q_EMIT measured();
}

void MailBodyWebView::applyZoom()
{
    if (!m_view)
        return;
    const double boxWidth = std::max(1.0, double(width()) / pageZoom());
    m_view->runScript(QStringLiteral("document.body.style.width = \"%1px\";\ndocument.body.style.zoom = \"%2\";")
                          .arg(pageNumber(boxWidth * m_widthRatio), pageNumber(1 / m_widthRatio)),
                      {});
}

void MailBodyWebView::placeWebView()
{
    if (!m_view)
        return;
    const double dpr = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    const double viewHeight =
        std::max(1.0, std::min({m_contentHeight, viewportHeight(), maximumWebViewHeight(dpr)}));
    const double maxTop = std::max(0.0, m_contentHeight - viewHeight);
    m_top = std::clamp(m_top, 0.0, maxTop);
    m_view->widget()->setGeometry(0, int(std::round(m_top)), width(), int(std::ceil(viewHeight)));
    m_cover->setGeometry(rect());
    m_cover->setVisible(!m_loaded && !m_page.isEmpty());
    m_cover->raise();
    m_spinner->move((m_cover->width() - m_spinner->width()) / 2, (m_cover->height() - m_spinner->height()) / 2);
    if (const int boxHeight = sizeHint().height(); boxHeight != height() || minimumHeight() != boxHeight) {
        setFixedHeight(boxHeight);
        Q_EMIT measured();
    }
}

void MailBodyWebView::syncScroll()
{
    if (!m_view || !m_scrollArea || !m_loaded)
        return;
    QWidget *viewport = m_scrollArea->viewport();
    const int boxTop = mapTo(viewport, QPoint(0, 0)).y();
    const double visibleTop = std::max(0.0, -double(boxTop));
    const double before = m_top;
    m_top = visibleTop;
    placeWebView();
    if (std::abs(before - m_top) > 0.5 || m_top > 0)
        m_view->runScript(QStringLiteral("document.scrollingElement.scrollTop = %1").arg(pageNumber(m_top / pageZoom())), {});
}

void MailBodyWebView::attachScrollArea()
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *found = qobject_cast<QAbstractScrollArea *>(up)) {
            area = found;
            break;
        }
    }
    if (area == m_scrollArea)
        return;
    disconnect(m_scrollConnection);
    m_scrollArea = area;
    if (area)
        m_scrollConnection = connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &MailBodyWebView::syncScroll);
}

void MailBodyWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_pageLoaded && !m_page.isEmpty())
        load();
    placeWebView();
    if (event->oldSize().width() != width() && m_pageLoaded) {
        // The page reflows at the new width: measured (and zoomed) anew.
        m_widthRatio = 1;
        applyZoom();
        scheduleMeasure(32);
    }
}

void MailBodyWebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_releaseTimer.stop();
    if (m_available && !m_view && makeView())
        load();
    attachScrollArea();
    placeWebView();
}

void MailBodyWebView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_view)
        m_releaseTimer.start();
}

bool MailBodyWebView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        attachScrollArea();
    return QWidget::event(event);
}

MailBodyHtmlView::MailBodyHtmlView(TabType tab, QWidget *parent) : QWidget(parent), m_view(new MailBodyWebView(tab, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_view, &MailBodyWebView::measured, this, &MailBodyHtmlView::fitHeight);
    fitHeight();
}

void MailBodyHtmlView::setHiddenBody(bool hidden)
{
    m_hidden = hidden;
    fitHeight();
}

void MailBodyHtmlView::fitHeight()
{
    // Hidden, the body takes no room but its web view keeps its width and its page.
    m_view->setGeometry(0, 0, width(), m_view->sizeHint().height());
    setFixedHeight(m_hidden ? 0 : m_view->sizeHint().height());
}

void MailBodyHtmlView::setBody(const QString &html, bool isDark)
{
    m_html = html;
    m_dark = isDark;
    m_hasBody = true;
    rebuild();
}

void MailBodyHtmlView::rebuild()
{
    const double contentWidth = width() / ui::UiMetrics::instance().zoom();
    if (!m_hasBody || width() <= 0 || !m_view->hasWebView())
        return;
    // A new width alone lays the shown page out again (measured anew) without a reload:
    // a scroll bar coming or going or a dragged pane never flashes the bodies.
    if (m_builtWidth >= 0 && m_html == m_builtHtml && m_dark == m_builtDark)
        return;
    m_builtHtml = m_html;
    m_builtDark = m_dark;
    m_builtWidth = contentWidth;
    ++m_pagesBuilt;
    m_view->setPage(mailHtmlDocument(m_html, m_dark, contentWidth));
    fitHeight();
}

void MailBodyHtmlView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
    rebuild();
}

} // namespace quorin::mail_ui
