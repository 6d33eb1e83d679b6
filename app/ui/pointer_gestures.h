#pragma once

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorin::ui {

// Shared by the rows of one list: press groups (pressing one selected row presses all
// selected rows) and the enter/leave tracking of a two-pointer drag.
class PointerGestureCallbacks {
public:
    using MoveFn = std::function<void(QPointF position, std::optional<QPointF> delta)>;
    using ResetFn = std::function<void()>;
    using IdsFn = std::function<void(const QStringList &ids)>;

    // Each add returns a handle for remove(); handles are never reused.
    int addMove(MoveFn fn);
    int addReset(ResetFn fn);
    int addPress(IdsFn fn);
    int addRelease(IdsFn fn);
    void remove(int handle);

    // Listeners run over a snapshot, so one may add or remove listeners while it runs;
    // a listener removed during the call is not called afterwards.
    void notifyMove(QPointF position, std::optional<QPointF> delta);
    void notifyReset();
    void notifyPress(const QStringList &ids);
    void notifyRelease(const QStringList &ids);

    int listenerCount() const;

private:
    template <typename Fn> struct Entry {
        int handle;
        Fn fn;
    };
    template <typename Fn, typename... Args> void notify(const QList<Entry<Fn>> &list, Args &&...args);
    bool alive(int handle) const;

    int m_next = 1;
    QList<Entry<MoveFn>> m_move;
    QList<Entry<ResetFn>> m_reset;
    QList<Entry<IdsFn>> m_press;
    QList<Entry<IdsFn>> m_release;
};

// One row's part of a two-pointer drag: a drag that crosses the row keeps it entered, a
// drag that turns back inside it releases it, and a drag that comes back over a crossed
// row releases it once it crosses it fully. Buttons and painted list rows share it.
class DragCrossing {
public:
    enum class Step { none, enter, leave };
    // The pointer is (not) inside the row now, moving up or not. After a leave the row
    // starts over, as after reset().
    Step move(bool inside, bool up);
    void reset();

private:
    bool m_wasInside = false;
    std::optional<bool> m_enterUp;
    int m_enterCount = 0;
    int m_leaveCount = 0;
};

// The list side of the two-pointer drag: feeds pointer downs, moves and ups into the
// callbacks; only while exactly two pointers are down, and only for the one that came
// down last.
class PointerGestureTracker {
public:
    explicit PointerGestureTracker(PointerGestureCallbacks &callbacks) : m_callbacks(callbacks) {}

    void pointerDown(int id);
    void pointerMove(int id, QPointF position, std::optional<QPointF> delta);
    void pointerUp(int id);

private:
    void add(int id);
    PointerGestureCallbacks &m_callbacks;
    QList<int> m_active; // in the order they came down
};

} // namespace quorin::ui
