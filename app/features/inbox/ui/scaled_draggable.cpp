/*
 * Follows a pointer drag with a half-transparent feedback widget on an overlay and reports start,
 * movement and end through optional callbacks. startDrag has to come first: moveTo and endDrag do
 * nothing while no drag is active. The tracked position is the global one divided by the scale.
 */
#include "app/features/inbox/ui/scaled_draggable.h"

#include <QGraphicsOpacityEffect>

namespace quorin::inbox_ui {

ScaledDraggable::ScaledDraggable(Settings settings, QObject *parent) : QObject(parent), m_settings(std::move(settings))
{
    // Written as a negation so that NaN is caught along with zero and negative values; the scale
    // is a divisor below.
    if (!(m_settings.scale > 0))
        m_settings.scale = 1;
}

ScaledDraggable::~ScaledDraggable()
{
    // The feedback is a child of the overlay, not of this object, so it has to be deleted here.
    if (m_feedback)
        m_feedback->deleteLater();
}

void ScaledDraggable::startDrag(const QPointF &globalPosition, QWidget *overlay)
{
    m_anchor = m_settings.dragAnchor ? m_settings.dragAnchor(globalPosition) : QPointF();
    ++m_active;
    m_position = globalPosition / m_settings.scale;
    m_lastGlobal = globalPosition;
    m_overlay = overlay;
    if (m_feedback)
        m_feedback->deleteLater();
    if (overlay && m_settings.feedback) {
        m_feedback = m_settings.feedback();
        if (m_feedback) {
            m_feedback->setParent(overlay);
            m_feedback->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *opacity = new QGraphicsOpacityEffect(m_feedback);
            opacity->setOpacity(0.5);
            m_feedback->setGraphicsEffect(opacity);
            m_feedback->adjustSize();
            // Placed at its final size before it is shown, so it does not flash up elsewhere.
            placeFeedback();
            m_feedback->show();
            m_feedback->raise();
        }
    }
    if (m_settings.onDragStarted)
        m_settings.onDragStarted();
}

void ScaledDraggable::moveTo(const QPointF &globalPosition)
{
    if (m_active == 0)
        return;
    const QPointF delta = globalPosition - m_lastGlobal;
    m_lastGlobal = globalPosition;
    if (delta.isNull())
        return;
    // With a scale of 2, a start at x = 200 is kept as 100, and a move to 220 adds 20 / 2 and
    // gives 110.
    m_position += delta / m_settings.scale;
    placeFeedback();
    if (m_settings.onDragUpdate)
        m_settings.onDragUpdate(globalPosition);
}

void ScaledDraggable::endDrag()
{
    if (m_active == 0)
        return;
    --m_active;
    if (m_feedback) {
        // Hidden at once, because deleteLater waits for the event loop.
        m_feedback->hide();
        m_feedback->deleteLater();
    }
    if (m_settings.onDragEnd)
        m_settings.onDragEnd();
}

void ScaledDraggable::placeFeedback()
{
    if (!m_feedback || !m_overlay)
        return;
    m_feedback->move(m_overlay->mapFromGlobal((m_position - m_anchor).toPoint()));
}

} // namespace quorin::inbox_ui
