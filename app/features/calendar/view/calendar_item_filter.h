#pragma once

// Which events and tasks the calendar screen and the pane show: events of calendars the
// tab does not hide and that a connected account owns; in the pane, events wrapped as
// tasks followed by the tasks that are not hidden.

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/view/calendar_view_prefs.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace quorin::calendar_view {

struct CalendarTaskHooks;

// An account owns the event's calendar: the same e-mail and the same provider.
bool accountOwnsEvent(const EventEntity &event, const QList<CalendarAccountRef> &accounts);
// The events of a tab in list order: calendar not in `excluded` and owned by an account.
QList<EventEntity> eventsShownInTab(const QList<EventEntity> &events, const QStringList &excluded,
                                    const QList<CalendarAccountRef> &accounts);

// The pane's items: the shown events wrapped as tasks (carrying the links of the first
// task linked to the same provider event), then, unless the tasks are hidden, the tasks
// whose colour is not hidden, done ones as cancelled when completed tasks are not shown,
// without the tasks that stand for a shown event.
QList<QVariant> paneItems(const QList<EventEntity> &events, const QList<QVariant> &tasks,
                          const CalendarLocalSettings &local, const CalendarUserSettings &user,
                          const CalendarTaskHooks &hooks);

} // namespace quorin::calendar_view
