#include "app/core/desktop/window_focus.h"

#include "app/core/desktop/taskbar_badge.h"

#include <QTimer>

namespace quorin::desktop {

WindowFocusHandler::WindowFocusHandler(WindowFocusHooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
    if (!m_hooks.setBadge)
        m_hooks.setBadge = [](int count) { setTaskbarBadge(count); };
}

void WindowFocusHandler::onWindowFocusChanged(bool focused, bool initial)
{
    // Coming back or leaving, the user has seen what the badges announced.
    m_hooks.setBadge(0);
    if (m_hooks.clearUserBadge)
        m_hooks.clearUserBadge();

    if (focused) {
        m_foreground = true;
        if (m_hooks.trackEvent)
            m_hooks.trackEvent(QStringLiteral("app_foreground"));
        if (m_hooks.onFocusRefresh)
            QTimer::singleShot(0, this, [this] { m_hooks.onFocusRefresh(); });
        return;
    }
    if (!m_foreground)
        return;
    m_foreground = false;
    if (m_hooks.clearPendingNavigation)
        m_hooks.clearPendingNavigation();
    if (m_hooks.trackEvent)
        m_hooks.trackEvent(QStringLiteral("app_background"));
    if (m_hooks.stopKeyboardCheck)
        m_hooks.stopKeyboardCheck();
}

} // namespace quorin::desktop
