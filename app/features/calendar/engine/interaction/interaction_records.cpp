/*
 * Stores a pointer position for the previews and notifies the listeners when its value changes;
 * nudge and resetToRandomPoint both go through set, so its equality check and its counter cover
 * them too.
 */
#include "app/features/calendar/engine/interaction/interaction_records.h"

#include <QRandomGenerator>

namespace quorin::calendar_engine {

void PositionNotifier::set(const std::optional<QPointF> &value)
{
    // Exact comparison: a nudge of a tenth of a pixel must notify.
    const bool same = value.has_value() == m_value.has_value()
                   && (!value || (value->x() == m_value->x() && value->y() == m_value->y()));
    if (same)
        return;
    m_value = value;
    ++m_notifications;
    listeners.notify();
}

void PositionNotifier::nudge(double dy)
{
    // Without a point there is nothing to move and listeners hear nothing, whereas a held point
    // gives two notifications.
    if (!m_value)
        return;
    const QPointF at = *m_value;
    set(QPointF(at.x(), at.y() - dy));
    set(at);
}

void PositionNotifier::resetToRandomPoint()
{
    QRandomGenerator *random = QRandomGenerator::global();
    set(QPointF(random->generateDouble(), random->generateDouble()));
}

PlacedItem copyPlacedItem(const PlacedItem &placed) { return placed; }

} // namespace quorin::calendar_engine
