#include "app/ui/root_host.h"

#include "app/ui/app_theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QPainter>
#include <QResizeEvent>

#include <qcoro/qcorosignal.h>

namespace quorin::ui {

Route::Route(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

Route::~Route()
{
    if (!m_closed) {
        m_closed = true;
        Q_EMIT closed(m_result);
    }
}

void Route::setPage(QWidget *page)
{
    if (m_page && m_page != page)
        m_page->deleteLater();
    m_page = page;
    if (page) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }
}

void Route::close(const QVariant &result)
{
    if (m_closed)
        return;
    m_closed = true;
    m_result = result;
    QPointer<Route> self(this);
    Q_EMIT closed(result);
    if (!self)
        return;
    if (m_exitMs <= 0 || !isVisible()) {
        hide();
        deleteLater();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(m_exitMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    fade->start();
}

void Route::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
}

QCoro::Task<QVariant> routeResult(QPointer<Route> route)
{
    if (!route)
        co_return QVariant();
    if (route->isClosed())
        co_return route->result();
    auto signal = qCoro(route.data(), &Route::closed);
    auto value = co_await signal;
    co_return value;
}

RootHost::RootHost(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

RootHost::~RootHost()
{
    // Children go first, while the route and overlay lists still exist: a closing route
    // and a tooltip leaving the overlay both call back into this object.
    m_destroying = true;
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
}

Route *RootHost::push(Route *route)
{
    route->setParent(this);
    route->setGeometry(rect());
    m_routes.append(route);
    connect(route, &Route::closed, this, [this, route] { onRouteClosed(route); });
    route->show();
    restack();
    Q_EMIT routesChanged();
    return route;
}

Route *RootHost::pushPage(QWidget *page, const QString &name)
{
    auto *route = new Route;
    route->setName(name);
    route->setPage(page);
    return push(route);
}

bool RootHost::pop(const QVariant &result)
{
    QList<Route *> live = routes();
    if (live.size() <= 1)
        return false;
    live.last()->close(result);
    return true;
}

void RootHost::popUntil(const std::function<bool(Route *)> &keep)
{
    for (;;) {
        Route *top = topRoute();
        if (!top || keep(top))
            return;
        top->close();
    }
}

QList<Route *> RootHost::routes() const
{
    QList<Route *> out;
    for (const auto &route : m_routes) {
        if (route && !route->isClosed())
            out << route.data();
    }
    return out;
}

Route *RootHost::topRoute() const
{
    const QList<Route *> live = routes();
    return live.isEmpty() ? nullptr : live.last();
}

Route *RootHost::routeOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *route = qobject_cast<const Route *>(w))
            return const_cast<Route *>(route);
        if (w == this)
            return nullptr;
    }
    return nullptr;
}

void RootHost::addOverlay(QWidget *entry)
{
    entry->setParent(this);
    m_overlays.removeAll(entry);
    m_overlays.append(entry);
    entry->show();
    entry->raise();
}

void RootHost::removeOverlay(QWidget *entry)
{
    if (m_destroying)
        return;
    m_overlays.removeAll(entry);
    if (entry && entry->parentWidget() == this)
        entry->hide();
}

QList<QWidget *> RootHost::overlays() const
{
    QList<QWidget *> out;
    for (const auto &entry : m_overlays) {
        if (entry)
            out << entry.data();
    }
    return out;
}

void RootHost::repaintAll()
{
    update();
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

void RootHost::onRouteClosed(Route *route)
{
    if (m_destroying)
        return;
    const bool wasTop = !m_routes.isEmpty() && m_routes.last() == route;
    m_routes.removeAll(route);
    m_routes.removeAll(nullptr);
    Q_EMIT routesChanged();
    if (wasTop) {
        if (Route *top = topRoute())
            Q_EMIT routeRevealed(top);
    }
}

void RootHost::restack()
{
    for (const auto &route : m_routes) {
        if (route)
            route->raise();
    }
    for (const auto &entry : m_overlays) {
        if (entry)
            entry->raise();
    }
}

void RootHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &route : m_routes) {
        if (route)
            route->setGeometry(rect());
    }
    Q_EMIT resized(event->size());
}

void RootHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), schemeBackgroundColor());
}

bool RootHost::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded)
        restack();
    return QWidget::event(event);
}

bool isFirstRoute(const Route *route)
{
    if (!route)
        return false;
    auto *root = qobject_cast<RootHost *>(route->parentWidget());
    if (!root)
        return false;
    const QList<Route *> live = root->routes();
    return !live.isEmpty() && live.first() == route;
}

} // namespace quorin::ui
