/*
 * Turns pinches and Ctrl + wheel into a scale and reports the base value times that scale. Events
 * for the child arrive through eventFilter(), and those it leaves go on to event() or
 * wheelEvent(). Both paths call start() to fix the scale the gesture begins from, then update()
 * with a factor relative to that start, not to the previous event.
 */
#include "app/ui/pinch_zoom_scale.h"

#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorin::ui {

PinchZoomScale::PinchZoomScale(QWidget *child, double baseValue, double minValue, std::function<double()> currentValue,
                               std::function<void(double)> onValueChanged, QWidget *parent)
    : QWidget(parent), m_child(child), m_base(baseValue), m_min(minValue), m_onValueChanged(std::move(onValueChanged))
{
    m_child->setParent(this);
    m_child->installEventFilter(this);
    // An owner that already holds a changed value continues from it.
    if (currentValue && m_base != 0)
        m_scale = currentValue() / m_base;
    m_startScale = m_scale;
}

void PinchZoomScale::start()
{
    m_startScale = m_scale;
    m_gestureFactor = 1.0;
}

void PinchZoomScale::update(double factor)
{
    // The floor is the minimum as a share of the base: a minimum of 10 on a base of 20 stops the
    // scale at 0.5. There is no upper limit here.
    m_scale = std::max(m_startScale * factor, m_base != 0 ? m_min / m_base : 0.0);
    if (m_onValueChanged)
        m_onValueChanged(m_base * m_scale);
}

bool PinchZoomScale::event(QEvent *event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        start();
        break;
    case Qt::ZoomNativeGesture:
        // Two increments of 0.1 make 1.1 × 1.1 = 1.21. The product is not clamped, so after a
        // pinch beyond the minimum the fingers must first undo the excess before the value grows.
        m_gestureFactor *= 1.0 + gesture->value();
        update(m_gestureFactor);
        break;
    case Qt::EndNativeGesture:
        break;
    default:
        return QWidget::event(event);
    }
    event->accept();
    return true;
}

bool PinchZoomScale::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_child || (event->type() != QEvent::Wheel && event->type() != QEvent::NativeGesture))
        return false;
    // The child takes the event first; what it leaves is the scale's.
    event->ignore();
    // QWidget::event() is protected, hence the cast to QObject. The direct call also bypasses
    // event filters; sendEvent() would land in this one again.
    static_cast<QObject *>(m_child)->event(event);
    if (event->isAccepted())
        return true;
    if (event->type() == QEvent::Wheel)
        wheelEvent(static_cast<QWheelEvent *>(event));
    else
        this->event(event);
    // The child has already had the event, so returning false would deliver it a second time.
    return true;
}

void PinchZoomScale::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // Each wheel event is a whole gesture of its own.
    start();
    // A delta of 240 gives 1.1² = 1.21 and one of -120 gives about 0.91. Finer wheels with smaller
    // deltas give fractions of a step.
    update(std::pow(kWheelStepFactor, event->angleDelta().y() / 120.0));
    event->accept();
}

void PinchZoomScale::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(rect());
}

} // namespace quorin::ui
