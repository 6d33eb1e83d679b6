#include "app/ui/pointer_gesture_listener.h"

#include <QApplication>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace quorin::ui {

PointerGestureListener::PointerGestureListener(const Builder &builder, QWidget *parent)
    : QWidget(parent), m_callbacks(std::make_shared<PointerGestureCallbacks>()), m_tracker(*m_callbacks)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = builder ? builder(m_callbacks) : nullptr;
    if (m_content)
        layout->addWidget(m_content);
    qApp->installEventFilter(this);
}

PointerGestureListener::~PointerGestureListener()
{
    qApp->removeEventFilter(this);
}

bool PointerGestureListener::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd
        && type != QEvent::TouchCancel)
        return false;
    // Every touch reaches the window first, whichever widget then takes it.
    if (!isVisible() || watched != window()->windowHandle())
        return false;
    const auto *touch = static_cast<QTouchEvent *>(event);
    const QRectF area(mapToGlobal(QPointF(0, 0)), QSizeF(size()));
    for (const QEventPoint &point : touch->points()) {
        const int id = point.id();
        if (type == QEvent::TouchCancel) {
            m_ours.removeAll(id);
            m_tracker.pointerUp(id);
            continue;
        }
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            if (area.contains(point.globalPosition())) {
                m_ours.append(id);
                m_tracker.pointerDown(id);
            }
            break;
        case QEventPoint::State::Updated:
            if (m_ours.contains(id))
                m_tracker.pointerMove(id, point.globalPosition(), point.globalPosition() - point.globalLastPosition());
            break;
        case QEventPoint::State::Released:
            if (m_ours.removeAll(id) > 0)
                m_tracker.pointerUp(id);
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace quorin::ui
