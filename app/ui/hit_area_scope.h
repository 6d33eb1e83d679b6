#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

namespace quorin::ui {

class QuorinButton;

// One registered target: a button whose presses reach it also a little outside its box.
struct HitTarget {
    QPointer<QuorinButton> target;
    QMarginsF insets; // logical pixels, grown at the current zoom
    bool nested = false;
};

// Around a dense area (message rows, task rows): buttons inside it whose style has a
// hitExtension register here after their first frame, and a press that falls in such a
// button's grown rectangle goes to that button, the innermost one winning; the moves and
// the release of that press follow it. A nested target also hits the smallest target
// around it. Outside any scope a hitExtension does nothing.
class HitAreaScope : public QWidget {
    Q_OBJECT
public:
    explicit HitAreaScope(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Replaces an earlier entry of the same button. Entries are never removed; routing
    // skips buttons that are gone or hidden.
    void registerTarget(const HitTarget &target);
    const QList<HitTarget> &targets() const { return m_targets; }

    // The nearest scope at or above `widget`, or none.
    static HitAreaScope *of(const QWidget *widget);

    struct Route {
        QPointer<QuorinButton> target;
        QPointer<QuorinButton> enclosing; // hit as well when the target is nested
    };
    // Where a press at the global point goes.
    Route route(QPointF global) const;

    static QRectF grownRect(const HitTarget &target);

private:
    QList<HitTarget> m_targets;
};

} // namespace quorin::ui
