#include "app/ui/root_host.h"

#include <QPointer>

#include "app/ui/app_theme.h"
#include "app/ui/ui_globals.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>

#include <qcoro/qcorosignal.h>

namespace quorin::ui {

// Keeps one overlay entry laid out: fills the root, re-places it when the widget it
// follows moves, and keeps the click mask of a filling entry on its shown children.
class OverlayWatcher : public QObject {
public:
    OverlayWatcher(RootHost *root, QWidget *entry, OverlayPlacement placement)
        : QObject(entry), m_root(root), m_entry(entry), m_placement(std::move(placement))
    {
        if (m_placement.fill) {
            entry->installEventFilter(this);
            for (QWidget *child : entry->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                child->installEventFilter(this);
        }
        watchChain();
    }

    QWidget *entry() const { return m_entry; }

    void layOut()
    {
        if (!m_entry || !m_root)
            return;
        if (m_placement.fill)
            m_entry->setGeometry(m_root->rect());
        if (m_placement.follow.isNull() && m_followed) {
            // The followed widget is gone: so is the entry's place on screen.
            m_entry->hide();
            return;
        }
        if (m_followed) {
            const bool shown = m_placement.follow->isVisibleTo(m_root) && m_root->isAncestorOf(m_placement.follow);
            if (!shown) {
                if (m_entry->isVisibleTo(m_root)) {
                    m_hiddenForFollow = true;
                    m_entry->hide();
                }
                return;
            }
            if (m_hiddenForFollow) {
                m_hiddenForFollow = false;
                m_entry->show();
            }
        }
        if (m_placement.place)
            m_placement.place();
        if (m_placement.fill)
            updateMask();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_entry && m_placement.fill) {
            switch (event->type()) {
            case QEvent::ChildAdded:
                if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                    child->installEventFilter(this);
                updateMask();
                break;
            case QEvent::ChildRemoved:
            case QEvent::Resize:
                updateMask();
                break;
            default: break;
            }
            return false;
        }
        if (m_placement.fill && watched->parent() == m_entry) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                updateMask();
                break;
            default: break;
            }
        }
        if (m_chain.contains(watched)) {
            switch (event->type()) {
            case QEvent::ParentChange:
                watchChain();
                layOut();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                layOut();
                break;
            default: break;
            }
        }
        return false;
    }

private:
    // The followed widget and its parents up to the root: a move of any of them moves it.
    void watchChain()
    {
        for (const QPointer<QObject> &object : std::as_const(m_watchedChain)) {
            if (object)
                object->removeEventFilter(this);
        }
        m_chain.clear();
        m_watchedChain.clear();
        if (!m_placement.follow)
            return;
        m_followed = true;
        for (QWidget *w = m_placement.follow; w && w != m_root; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_chain.insert(w);
            m_watchedChain.append(w);
        }
    }

    void updateMask()
    {
        if (!m_entry)
            return;
        QRegion region;
        for (QWidget *child : m_entry->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(m_entry))
                region += child->geometry();
        }
        // An empty mask would mean "no mask"; a region outside the entry takes nothing.
        m_entry->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
    }

    QPointer<RootHost> m_root;
    QPointer<QWidget> m_entry;
    OverlayPlacement m_placement;
    QSet<QObject *> m_chain;
    QList<QPointer<QObject>> m_watchedChain;
    bool m_followed = false;
    bool m_hiddenForFollow = false;
};

namespace {

// The picture of the root before a change, fading out above everything.
class CrossFadeCover : public QWidget {
public:
    CrossFadeCover(QPixmap picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1.0;
};

} // namespace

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
    provideLocalizations(this, &englishLocalizations());
}

RootHost::~RootHost()
{
    // Children go first, while the route and overlay lists still exist: a closing route
    // and a tooltip leaving the overlay both call back into this object.
    // A child may take another with it (a screen deleting the popup it placed here), so
    // each is looked at again before it goes.
    m_destroying = true;
    QList<QPointer<QWidget>> children;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        children << child;
    for (const QPointer<QWidget> &child : children)
        delete child.data();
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

void RootHost::addOverlay(QWidget *entry, OverlayPlacement placement)
{
    entry->setParent(this);
    m_overlays.removeAll(entry);
    m_overlays.append(entry);
    for (const auto &watcher : std::as_const(m_watchers)) {
        if (watcher && watcher->entry() == entry)
            delete watcher.data();
    }
    m_watchers.removeAll(nullptr);
    entry->show();
    if (placement.fill || placement.place || placement.follow) {
        auto *watcher = new OverlayWatcher(this, entry, std::move(placement));
        m_watchers.append(watcher);
        watcher->layOut();
    }
    restack();
}

void RootHost::removeOverlay(QWidget *entry)
{
    if (m_destroying)
        return;
    m_overlays.removeAll(entry);
    for (const auto &watcher : std::as_const(m_watchers)) {
        if (watcher && watcher->entry() == entry)
            delete watcher.data();
    }
    m_watchers.removeAll(nullptr);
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

void RootHost::crossFade(int ms)
{
    if (ms <= 0 || !isVisible() || size().isEmpty())
        return;
    QPixmap picture = grab();
    delete m_crossFade.data();
    auto *cover = new CrossFadeCover(std::move(picture), this);
    m_crossFade = cover;
    cover->setGeometry(rect());
    cover->show();
    restack();
    auto *fade = new QVariantAnimation(cover);
    fade->setDuration(ms);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, cover, [cover](const QVariant &v) { cover->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, cover, [cover] {
        cover->hide();
        cover->deleteLater();
    });
    fade->start();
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
    if (m_crossFade)
        m_crossFade->raise();
}

void RootHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &route : m_routes) {
        if (route)
            route->setGeometry(rect());
    }
    const auto watchers = m_watchers;
    for (const auto &watcher : watchers) {
        if (watcher)
            watcher->layOut();
    }
    if (m_crossFade)
        m_crossFade->setGeometry(rect());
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

namespace {

// A widget Tab may give the focus to: it takes the focus by Tab, is shown and enabled
// under `scope`, and has some size on screen (a control folded to no height is passed
// over rather than focused where nobody sees it).
bool isTabStop(const QWidget *widget, const QWidget *scope)
{
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !widget->isEnabled() || widget->focusProxy()
        || widget->isWindow() || !widget->isVisibleTo(scope))
        return false;
    for (const QWidget *w = widget; w && w != scope; w = w->parentWidget()) {
        if (w->width() <= 0 || w->height() <= 0)
            return false;
    }
    return true;
}

// The shown widgets under `widget`, each before its children.
void collectShown(QWidget *widget, const QWidget *scope, QList<QWidget *> &out)
{
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(scope))
            continue;
        out << child;
        collectShown(child, scope, out);
    }
}

} // namespace

// Tab walks the controls of the top route only (a dialog keeps the focus to itself), in the
// order the widgets stand in their parents, which is the order they are laid out in: a
// control rebuilt later keeps its place in the walk instead of moving to its end.
bool RootHost::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *scope = topRoute();
    for (QWidget *overlay : overlays()) {
        if (focus && overlay->isAncestorOf(focus))
            scope = overlay;
    }
    if (!scope)
        return QWidget::focusNextPrevChild(next);
    QList<QWidget *> shown;
    collectShown(scope, scope, shown);
    const qsizetype count = shown.size();
    // From where the focus stands (a widget Tab does not stop at included), or from
    // either end when the focus lies outside the route.
    const qsizetype at = focus ? shown.indexOf(focus) : -1;
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype index = at < 0 ? (next ? step - 1 : count - step)
                                       : (at + (next ? step : -step) + count) % count;
        QWidget *candidate = shown[index];
        if (isTabStop(candidate, scope)) {
            if (candidate != focus)
                candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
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
