#pragma once

// Reminder rows reach the backend after their list settles: each kind of row (those of
// events and those of tasks) has its own trailing debounce, so a burst of changes of one
// kind saves its latest rows once and never cancels the pending save of the other kind.

#include "app/core/named_timers.h"

#include <QString>

class QObject;

namespace quorin {

enum class ReminderRowKind { calendar, task };

inline constexpr named::Duration kReminderRowSaveDelay{1000};

// "save_reminders:calendar", "save_reminders:task"
QString reminderRowSaveKey(ReminderRowKind kind);

// Runs `save` once the kind has been quiet for kReminderRowSaveDelay; a later call of the
// same kind replaces the pending one. Nothing runs once `context` is gone.
void saveReminderRowsLater(ReminderRowKind kind, QObject *context, named::Job save);

} // namespace quorin
