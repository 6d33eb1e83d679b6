#pragma once

// What the task form and the task edit dialog read of the signed-in user's settings, and
// their clock. Both are providers, so the program and a test decide what stands behind
// them; the screens only read them.

#include "app/core/state/provider.h"
#include "app/core/time/reminder_labels.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::task {

// The user's task defaults ("task_color_hex", "task_default_duration_in_minutes",
// "default_task_reminder_type", "default_all_day_task_reminder_type"); unset when the
// user has none.
struct TaskUserSettings {
    QString userId;
    std::optional<QString> taskColorHex;
    std::optional<qint64> taskDefaultDurationInMinutes;
    std::optional<TaskReminderOptionType> defaultTaskReminderType;
    std::optional<TaskReminderOptionType> defaultAllDayTaskReminderType;

    // "task_default_duration_in_minutes", 60 when unset.
    qint64 defaultDurationMinutes() const { return taskDefaultDurationInMinutes.value_or(60); }
};

// Read at each use, so a screen follows the user's settings as they change.
using TaskUserSettingsReader = std::function<TaskUserSettings()>;
// "taskUserSettingsProvider": the signed-in user's id from the task session, no settings
// of its own until the program hands over the user's record.
extern const state::Provider<TaskUserSettingsReader> taskUserSettingsProvider;

using TaskScreenClock = std::function<QDateTime()>;
// "taskScreenClockProvider": the time the task screens (form, dialog, details) read as
// now; the system clock unless a container sets another.
extern const state::Provider<TaskScreenClock> taskScreenClockProvider;

} // namespace quorin::task
