#pragma once

#include "app/ui/pointer_gestures.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quorin::ui {

// Wraps a list whose rows join one set of gesture callbacks, and feeds that set the
// pointers that come down on the list: moves while exactly two are down (the one that
// came down last) and a reset when the second comes down. It watches the window's touch
// events without taking them, so the rows still get their taps.
class PointerGestureListener : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const std::shared_ptr<PointerGestureCallbacks> &)>;
    explicit PointerGestureListener(const Builder &builder, QWidget *parent = nullptr);
    ~PointerGestureListener() override;

    const std::shared_ptr<PointerGestureCallbacks> &callbacks() const { return m_callbacks; }
    QWidget *content() const { return m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<PointerGestureCallbacks> m_callbacks;
    PointerGestureTracker m_tracker;
    QList<int> m_ours; // pointers that came down on the content
    QWidget *m_content = nullptr;
};

} // namespace quorin::ui
