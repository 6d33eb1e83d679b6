#pragma once

// What the task tab reads and stores outside the task feature: the pane widths of the
// device's local preferences and the user's task settings. One holder per container;
// the program fills it where the task tab is made (unset readers read as unset, unset
// writers store nothing).

#include "app/core/state/provider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::task {

struct TaskTabPrefs {
    std::function<std::optional<double>()> sidebarWidth;  // "taskSidebarWidth"
    std::function<std::optional<double>()> detailWidth;   // "taskDetailWidth"
    std::function<void(double)> storeSidebarWidth;
    std::function<void(double)> storeDetailWidth;
    // "task_default_duration_in_minutes"
    std::function<std::optional<qint64>()> defaultDurationMinutes;
    // The completed-task option by its value name: "show", "hide" or "delete".
    std::function<std::optional<QString>()> completedTaskOption;
};

// "taskTabPrefsProvider"
extern const state::Provider<std::shared_ptr<TaskTabPrefs>> taskTabPrefsProvider;

} // namespace quorin::task
