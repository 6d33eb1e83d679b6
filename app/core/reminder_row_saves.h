#pragma once

// Reminder rows reach the backend after their list settles: each kind of row (those of
// events and those of tasks) has its own trailing debounce and then its own throttle that
// keeps the latest rows, so a burst of changes of one kind saves its latest rows once,
// two saves of one kind never overlap (a later one cannot be overtaken by an earlier),
// and neither kind cancels, drops or waits for the other's save.

#include "app/core/named_timers.h"

#include <QString>

class QObject;

namespace quorin {

enum class ReminderRowKind { calendar, task };

inline constexpr named::Duration kReminderRowSaveDelay{1000};

// The debounce keys: "save_reminders:calendar", "save_reminders:task".
QString reminderRowSaveKey(ReminderRowKind kind);
// The throttle tags after them: "save_reminders.calendar", "save_reminders.task".
QString reminderRowThrottleTag(ReminderRowKind kind);

// Runs `save` once the kind has been quiet for kReminderRowSaveDelay (a later call of the
// same kind replaces the pending one), through the kind's throttle: at once when no save
// of the kind ran within the last kReminderRowSaveDelay and none runs, else once the one
// before has ended and its window closed, with the latest rows given meanwhile. Nothing
// runs once `context` is gone.
void saveReminderRowsLater(ReminderRowKind kind, QObject *context, named::Job save);

} // namespace quorin
