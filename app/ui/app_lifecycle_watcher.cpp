/*
 * Reduces Qt's application states to one active flag and reports its transitions: the constructor
 * announces an active start, then each state signal goes through onStateChanged to a handler that
 * drops repeats.
 */
#include "app/ui/app_lifecycle_watcher.h"

#include <QGuiApplication>

namespace quorin::ui {

AppLifecycleWatcher::AppLifecycleWatcher(Callback onActiveChanged, QObject *parent)
    : QObject(parent), m_callback(std::move(onActiveChanged))
{
    m_active = true;
    if (m_callback)
        m_callback(true, true);
    if (qApp) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onStateChanged(state); });
    }
}

void AppLifecycleWatcher::onStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        onResumed();
    else
        onLeft();
}

void AppLifecycleWatcher::onResumed()
{
    if (m_active)
        return;
    // Updated before the callback, so isActive() called from inside it already agrees.
    m_active = true;
    if (m_callback)
        m_callback(true, false);
}

void AppLifecycleWatcher::onLeft()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_callback)
        m_callback(false, false);
}

} // namespace quorin::ui
