#pragma once

// The user's defaults as both event dialogs apply them: the event length, the conference
// link of a new event, and which calendars are offered and chosen in a tab.

#include "app/core/tab_type.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/editor/event/event_popup_session.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin::event_popup {

// The length of a new timed event in minutes: the home tab's own setting there, the
// calendar setting elsewhere; 60 when unset.
int defaultEventMinutes(const std::optional<EventPopupUser> &user, TabType tab);
// Whether a new event asks for a conference link: the calendar tab's setting there, the
// home tab's elsewhere.
bool conferenceLinkByDefault(const std::optional<EventPopupUser> &user, TabType tab);
// The calendar a new event starts in: the home tab's default on the home tab, the
// calendar default elsewhere, else the most recently used; empty when none.
QString preferredCalendarKey(const std::optional<EventPopupUser> &user, const EventPopupPrefs &prefs, TabType tab);
// The writable calendars of `all`, one per key, without those hidden in the tab; the
// tab's default calendar (the calendar tab's default there, the home tab's elsewhere, else
// the most recently used) stays even when hidden.
QList<CalendarEntity> offeredCalendars(const QList<CalendarEntity> &all, const std::optional<EventPopupUser> &user,
                                       const EventPopupPrefs &prefs, TabType tab);

} // namespace quorin::event_popup
