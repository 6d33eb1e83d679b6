#include "app/ui/pointer_gestures.h"

#include <algorithm>

namespace quorin::ui {

int PointerGestureCallbacks::addMove(MoveFn fn)
{
    m_move.append({m_next, std::move(fn)});
    return m_next++;
}

int PointerGestureCallbacks::addReset(ResetFn fn)
{
    m_reset.append({m_next, std::move(fn)});
    return m_next++;
}

int PointerGestureCallbacks::addPress(IdsFn fn)
{
    m_press.append({m_next, std::move(fn)});
    return m_next++;
}

int PointerGestureCallbacks::addRelease(IdsFn fn)
{
    m_release.append({m_next, std::move(fn)});
    return m_next++;
}

void PointerGestureCallbacks::remove(int handle)
{
    const auto drop = [handle](auto &list) {
        list.removeIf([handle](const auto &e) { return e.handle == handle; });
    };
    drop(m_move);
    drop(m_reset);
    drop(m_press);
    drop(m_release);
}

int PointerGestureCallbacks::listenerCount() const
{
    return int(m_move.size() + m_reset.size() + m_press.size() + m_release.size());
}

bool PointerGestureCallbacks::alive(int handle) const
{
    const auto in = [handle](const auto &list) {
        return std::any_of(list.begin(), list.end(), [handle](const auto &e) { return e.handle == handle; });
    };
    return in(m_move) || in(m_reset) || in(m_press) || in(m_release);
}

template <typename Fn, typename... Args>
void PointerGestureCallbacks::notify(const QList<Entry<Fn>> &list, Args &&...args)
{
    const QList<Entry<Fn>> snapshot = list;
    for (const Entry<Fn> &e : snapshot) {
        if (alive(e.handle))
            e.fn(args...);
    }
}

void PointerGestureCallbacks::notifyMove(QPointF position, std::optional<QPointF> delta)
{
    notify(m_move, position, delta);
}

void PointerGestureCallbacks::notifyReset()
{
    notify(m_reset);
}

void PointerGestureCallbacks::notifyPress(const QStringList &ids)
{
    notify(m_press, ids);
}

void PointerGestureCallbacks::notifyRelease(const QStringList &ids)
{
    notify(m_release, ids);
}

DragCrossing::Step DragCrossing::move(bool inside, bool up)
{
    Step step = Step::none;
    if (!m_wasInside && inside) {
        if (m_enterCount == m_leaveCount) {
            ++m_enterCount;
            m_enterUp = up;
            step = Step::enter;
        }
    } else if (m_wasInside && !inside) {
        if (m_enterCount == m_leaveCount + 1) {
            ++m_leaveCount;
            // Back the way it came, or a second pass in the direction of the entry.
            const bool odd = m_leaveCount % 2 == 1;
            if ((odd && up != m_enterUp) || (!odd && up == m_enterUp)) {
                reset();
                return Step::leave;
            }
        }
    }
    m_wasInside = inside;
    return step;
}

void DragCrossing::reset()
{
    m_wasInside = false;
    m_enterUp.reset();
    m_enterCount = 0;
    m_leaveCount = 0;
}

void PointerGestureTracker::add(int id)
{
    if (!m_active.contains(id))
        m_active.append(id);
}

void PointerGestureTracker::pointerDown(int id)
{
    add(id);
    if (m_active.size() == 2 && m_active.last() == id)
        m_callbacks.notifyReset();
}

void PointerGestureTracker::pointerMove(int id, QPointF position, std::optional<QPointF> delta)
{
    add(id);
    if (m_active.size() == 2 && m_active.last() == id)
        m_callbacks.notifyMove(position, delta);
}

void PointerGestureTracker::pointerUp(int id)
{
    m_active.removeAll(id);
}

} // namespace quorin::ui
