/*
 * Stores every given part of a change before telling the listeners once, so a listener that reads
 * the controller finds dates and view in step. Giving the same date again notifies again; giving
 * the same view does not.
 */
#include "app/features/calendar/engine/core/calendar_view_controller.h"

namespace quorin::calendar_engine {

void CalendarViewController::update(const Change &change)
{
    bool changed = false;
    if (change.selectedDate) {
        m_selectedDate = change.selectedDate;
        changed = true;
    }
    if (change.agendaDate) {
        m_agendaDate = change.agendaDate;
        changed = true;
    }
    if (change.displayDate) {
        m_displayDate = change.displayDate;
        changed = true;
    }
    if (change.view && change.view != m_view) {
        m_view = change.view;
        changed = true;
    }
    if (changed)
        propertyListeners.notify(change.reason);
}

} // namespace quorin::calendar_engine
