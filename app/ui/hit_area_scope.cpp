/*
 * Lets buttons be pressed slightly outside their boxes by redirecting mouse events before Qt
 * delivers them. Creating a scope installs one application-wide filter; on a press it finds the
 * nearest scope above the receiving widget and asks which registered button the point belongs to.
 * The filter keeps the answer, so moves and the release follow to the same buttons. Geometry is
 * compared in global coordinates, since the buttons may have different parents.
 */
#include "app/ui/hit_area_scope.h"

#include "app/ui/quorin_button.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quorin::ui {

namespace {

QRectF ownRect(const QuorinButton *button)
{
    return QRectF(button->mapToGlobal(QPointF(0, 0)), QSizeF(button->size()));
}

// The one application filter: hands a press that a scope routes elsewhere than where it
// landed to its target (and, for a nested target, to the target around it), and sends the
// rest of that press (moves, release) after it.
class HitAreaRouter : public QObject {
public:
    static void install()
    {
        // The static initialiser runs once, so further scopes share this filter instead of each
        // adding one that would forward the same press again.
        static auto *router = [] {
            auto *self = new HitAreaRouter(qApp);
            qApp->installEventFilter(self);
            return self;
        }();
        Q_UNUSED(router);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
            && type != QEvent::MouseButtonDblClick)
            return false;
        // The copies sent below pass through this same filter; the flag lets them through instead
        // of routing them again.
        if (m_forwarding || !watched->isWidgetType())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *receiver = static_cast<QWidget *>(watched);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            const HitAreaScope *scope = HitAreaScope::of(receiver);
            if (!scope)
                return false;
            const HitAreaScope::Route route = scope->route(mouse->globalPosition());
            if (!route.target || route.target->window() != receiver->window())
                return false;
            // A press already on the button (or its content) takes the ordinary way.
            const bool direct = route.target == receiver || route.target->isAncestorOf(receiver);
            // With an enclosing button even a direct press is taken over here, because both
            // buttons must get it.
            if (direct && !route.enclosing)
                return false;
            m_targets = {route.target};
            if (route.enclosing)
                m_targets << route.enclosing;
        } else if (m_targets.isEmpty()) {
            return false;
        }
        const QList<QPointer<QuorinButton>> targets = m_targets;
        // buttons() leaves out the button just released: with left and right down, letting go of
        // right still reports left, so the targets stay until the last release.
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
            m_targets.clear();
        for (const QPointer<QuorinButton> &target : targets) {
            if (!target)
                continue;
            // Outside its own box the pointer reaches the button at its top-left corner.
            QPointF local = target->mapFromGlobal(mouse->globalPosition());
            if (!QRectF(target->rect()).contains(local))
                local = QPointF(0, 0);
            // A double click is sent as a plain press, so the button sees two quick clicks as two
            // presses.
            QMouseEvent copy(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type, local,
                             mouse->scenePosition(), target->mapToGlobal(local), mouse->button(), mouse->buttons(),
                             mouse->modifiers(), mouse->pointingDevice());
            m_forwarding = true;
            QApplication::sendEvent(target, &copy);
            m_forwarding = false;
        }
        // Consuming the original keeps the widget under the pointer from reacting as well.
        return true;
    }

private:
    using QObject::QObject;
    QList<QPointer<QuorinButton>> m_targets;
    bool m_forwarding = false;
};

} // namespace

HitAreaScope::HitAreaScope(QWidget *child, QWidget *parent) : QWidget(parent)
{
    HitAreaRouter::install();
    if (child) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
}

void HitAreaScope::registerTarget(const HitTarget &target)
{
    // Updating in place keeps the entry's position, which can decide between overlapping buttons
    // in route().
    for (HitTarget &entry : m_targets) {
        if (entry.target == target.target) {
            entry = target;
            return;
        }
    }
    m_targets << target;
}

HitAreaScope *HitAreaScope::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const HitAreaScope *>(w))
            return const_cast<HitAreaScope *>(scope);
    }
    return nullptr;
}

QRectF HitAreaScope::grownRect(const HitTarget &target)
{
    const QMarginsF &m = target.insets;
    return ownRect(target.target).marginsAdded(QMarginsF(px(m.left()), px(m.top()), px(m.right()), px(m.bottom())));
}

HitAreaScope::Route HitAreaScope::route(QPointF global) const
{
    // Must be checked before grownRect, which dereferences the button.
    const auto usable = [](const HitTarget &t) { return t.target && t.target->isVisible(); };
    const HitTarget *chosen = nullptr;
    QRectF chosenRect;
    for (const HitTarget &t : m_targets) {
        if (!usable(t) || !grownRect(t).contains(global))
            continue;
        const QRectF own = ownRect(t.target);
        // Nesting is judged by the ungrown boxes. With a 300 x 40 row and a 20 x 20 icon inside
        // it, the icon wins in either registration order; of two boxes that only partly overlap,
        // the first registered stays.
        if (!chosen || chosenRect.contains(own)) {
            chosen = &t;
            chosenRect = own;
        }
    }
    Route route;
    if (!chosen)
        return route;
    route.target = chosen->target;
    if (!chosen->nested)
        return route;
    double smallest = 0;
    for (const HitTarget &t : m_targets) {
        if (&t == chosen || !usable(t))
            continue;
        const QRectF own = ownRect(t.target);
        if (!own.contains(chosenRect) || !grownRect(t).contains(global))
            continue;
        const double area = own.width() * own.height();
        // The tightest box around the chosen one wins: a 300 x 40 row (area 12000) beats a 600 x
        // 200 panel (120000).
        if (!route.enclosing || area < smallest) {
            route.enclosing = t.target;
            smallest = area;
        }
    }
    return route;
}

} // namespace quorin::ui
