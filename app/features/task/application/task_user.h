#pragma once

// The signed-in user's record as the task side reads it. Kept apart from the task session
// so that the part of the program that owns the user's record can hand it over without
// the task side's own types.

#include "app/core/state/provider.h"
#include "app/core/time/reminder_labels.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

// What the task side reads of the signed-in user's record (the signed-out demonstration
// user's while nobody is signed in). Unset fields are settings the user never made.
struct TaskUserRecord {
    QString id;
    std::optional<QString> email;
    std::optional<QString> taskColorHex;                    // "task_color_hex"
    std::optional<qint64> taskDefaultDurationInMinutes;     // "task_default_duration_in_minutes"
    std::optional<TaskReminderOptionType> defaultTaskReminderType;        // "default_task_reminder_type"
    std::optional<TaskReminderOptionType> defaultAllDayTaskReminderType;  // "default_all_day_task_reminder_type"
    // "completed_task_option_type" by its value name: "show", "hide" or "delete".
    std::optional<QString> completedTaskOptionType;
    std::optional<bool> taskCompletionSound;                // "task_completion_sound"
};

// Where the user's record comes from: one holder per container, filled by the program
// (the shell hands over the auth state's user); while unset the session has no settings.
struct TaskUserSource {
    std::function<std::optional<TaskUserRecord>()> read;
};
// "taskUserSourceProvider"
extern const state::Provider<std::shared_ptr<TaskUserSource>> taskUserSourceProvider;

} // namespace quorin
