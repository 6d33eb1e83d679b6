#include "host/window_frame_layer.h"

#include "host/common/show_rules.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

Q_LOGGING_CATEGORY(lcWindow, "quorin.host.window", QtInfoMsg)

namespace quorin::host {

namespace {

int g_flags = 0;

// Reports the first frame on screen: painting happens while the expose event is handled,
// so the frame is out once the event loop comes back.
class FirstFrameWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            auto *window = static_cast<QWindow *>(watched);
            if (window->isExposed()) {
                QTimer::singleShot(0, parent(), [] { qCDebug(lcWindow, "first frame"); });
                deleteLater();
                window->removeEventFilter(this);
            }
        }
        return false;
    }
};

} // namespace

void WindowFrameLayer::configure(int flags) { g_flags = flags; }

int WindowFrameLayer::flags() { return g_flags; }

WindowFrameLayer::WindowFrameLayer(QWidget *window) : m_window(window) {}

void WindowFrameLayer::windowCreated()
{
    if (!m_window)
        return;
    if (g_flags & CustomFrame)
        m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (!(g_flags & HiddenAtStart)) {
        m_shownByApp = true;
        m_window->show();
    }
}

void WindowFrameLayer::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    if (m_window) {
        m_window->ensurePolished();
        if (m_window->layout())
            m_window->layout()->activate();
    }
    auto callbacks = std::move(m_readyCallbacks);
    m_readyCallbacks.clear();
    for (auto &callback : callbacks)
        callback();
}

void WindowFrameLayer::whenReady(std::function<void()> callback)
{
    if (!m_ready) {
        m_readyCallbacks.push_back(std::move(callback));
        return;
    }
    QTimer::singleShot(0, m_window.data(), std::move(callback));
}

double WindowFrameLayer::scale() const
{
    return m_window ? m_window->devicePixelRatioF() : 1.0;
}

// Logical pixels go to device pixels with the fraction dropped, then to the window's
// own coordinates.
int WindowFrameLayer::toWindowPixels(double logical) const
{
    const double s = scale();
    return int(std::lround(std::trunc(logical * s) / s));
}

void WindowFrameLayer::setMinimumSize(QSizeF size)
{
    if (m_window)
        m_window->setMinimumSize(toWindowPixels(size.width()), toWindowPixels(size.height()));
}

void WindowFrameLayer::setSize(QSizeF size)
{
    if (!m_window)
        return;
    const QSize minimum = m_window->minimumSize();
    m_window->resize(std::max(toWindowPixels(size.width()), minimum.width()),
                     std::max(toWindowPixels(size.height()), minimum.height()));
}

void WindowFrameLayer::center()
{
    if (!m_window)
        return;
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = m_window->frameGeometry().size();
    m_window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void WindowFrameLayer::setPosition(QPointF position)
{
    if (m_window)
        m_window->move(toWindowPixels(position.x()), toWindowPixels(position.y()));
}

void WindowFrameLayer::show()
{
    if (!m_window)
        return;
    m_shownByApp = true;
    if (!m_firstFrameTraced) {
        m_firstFrameTraced = true;
        traceFirstFrame();
    }
    m_window->show();
    qCDebug(lcWindow) << "window shown" << m_window->frameGeometry() << "state" << int(m_window->windowState());
}

void WindowFrameLayer::hide()
{
    if (m_window)
        m_window->hide();
}

QWidget *WindowFrameLayer::window() const { return m_window.data(); }

double WindowFrameLayer::dpi() const { return 96.0 * scale(); }

std::optional<QRect> WindowFrameLayer::windowRect() const
{
    if (!m_window)
        return std::nullopt;
    const QRect frame = m_window->frameGeometry();
    const double s = scale();
    return QRect(QPoint(int(std::lround(frame.left() * s)), int(std::lround(frame.top() * s))),
                 QSize(int(std::lround(frame.width() * s)), int(std::lround(frame.height() * s))));
}

void WindowFrameLayer::startDrag()
{
    if (m_window && m_window->windowHandle())
        m_window->windowHandle()->startSystemMove();
}

void WindowFrameLayer::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowFrameLayer::maximize()
{
    if (m_window)
        m_window->showMaximized();
}

void WindowFrameLayer::restore()
{
    if (m_window)
        m_window->showNormal();
}

void WindowFrameLayer::maximizeOrRestore()
{
    if (isMaximized())
        restore();
    else
        maximize();
}

bool WindowFrameLayer::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

void WindowFrameLayer::close()
{
    if (m_window)
        m_window->close();
}

void WindowFrameLayer::bringToFront()
{
    if (!m_window || !m_shownByApp)
        return;
    const Qt::WindowStates state = m_window->windowState();
    const ShownState shown = state & Qt::WindowMinimized   ? ShownState::Minimized
                             : state & Qt::WindowMaximized ? ShownState::Maximized
                                                           : ShownState::Other;
    switch (reshowFor(shown)) {
    case Reshow::Restore:
        // Back to what it was before it was minimised, maximised included.
        m_window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowActive);
        m_window->show();
        break;
    case Reshow::ShowMaximized:
        m_window->showMaximized();
        break;
    case Reshow::ShowNormal:
        m_window->showNormal();
        break;
    }
    raise();
}

void WindowFrameLayer::showNormalAndRaise()
{
    if (!m_window || !m_shownByApp)
        return;
    m_window->showNormal();
    raise();
}

void WindowFrameLayer::raise()
{
    m_window->raise();
    m_window->activateWindow();
    qCDebug(lcWindow) << "window raised, state" << int(m_window->windowState());
}

void WindowFrameLayer::traceFirstFrame()
{
    if (!lcWindow().isDebugEnabled())
        return;
    m_window->winId(); // the native window, so its expose events can be watched
    if (QWindow *native = m_window->windowHandle())
        native->installEventFilter(new FirstFrameWatcher(m_window));
}

} // namespace quorin::host
