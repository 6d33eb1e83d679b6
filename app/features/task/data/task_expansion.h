#pragma once

// What the task tab shows of a task list: plain tasks as they are, recurring masters
// expanded into one occurrence per instance inside the loaded days (stored occurrence
// rows in their slots), and the sidebar's labels.

#include "app/core/record/enum_names.h"
#include "app/core/task_colors.h"
#include "app/features/task/data/task_entity.h"

#include <QList>

#include <array>
#include <optional>

namespace quorin {

enum class TaskLabelType { all, today, completed, color };

template <>
struct EnumNames<TaskLabelType> {
    static constexpr const char *typeName = "TaskLabelType";
    static constexpr std::array names{"all", "today", "completed", "color"};
};

struct TaskLabel {
    TaskLabelType type = TaskLabelType::all;
    std::optional<QString> color; // "#rrggbb", only for the colour type

    bool operator==(const TaskLabel &) const = default;
};

// The type's name followed by the colour text: "today", "color#F44336".
QString taskLabelKey(const TaskLabel &label);


struct VisibleTaskList {
    QList<TaskEntity> tasks;
    QList<TaskLabel> labels;
};

// `sectionDates`: the unscheduled section (none), the overdue marker, then one local
// midnight per loaded day; the window runs from the first loaded day (included) to the
// last (excluded). `previous` is the visible list this one replaces: an occurrence that
// keeps its exact slot keeps its id.
VisibleTaskList rebuildVisibleTasks(const QList<TaskEntity> &tasks, const QList<std::optional<QDateTime>> &sectionDates,
                                    const QList<TaskEntity> &previous);

} // namespace quorin
