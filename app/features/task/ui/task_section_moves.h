#pragma once

// Dragging a task row onto another section of the task list: where the drag started,
// which rows are marked as the drop place, and the task a drop saves.

#include "app/features/task/application/task_actions.h"
#include "app/features/task/ui/task_list_model.h"

#include <QDateTime>

#include <optional>

namespace quorin::task {

// Local midnight of 1 January 5000: the unscheduled section while a task is dragged.
QDateTime unscheduledMarkerDate();

// The day a drag from `row` starts from: the display start's day for an overdue row,
// else the row's section key (none for the unscheduled section).
std::optional<QDateTime> taskDragOriginDate(const TaskListRow &row);
// What the hover date becomes over `row`: its section key, or the unscheduled marker.
QDateTime taskHoverDate(const TaskListRow &row);
// The drop highlight a row is given: none while no drag is under way.
std::optional<bool> taskDropHighlight(const std::optional<QDateTime> &hoverDate,
                                      const std::optional<QDateTime> &originDate, const TaskListRow &row);

struct TaskMove {
    TaskEntity moved;
    CreateTaskOptions options;
};
// The save a drop of `task` on `target` makes, or none for a drop on the overdue section
// (or on a row that is no drop place). Days move by calendar days.
std::optional<TaskMove> taskMoveForDrop(const TaskEntity &task, const std::optional<QDateTime> &originDate,
                                        const TaskListRow &target, const QString &ownerId);

} // namespace quorin::task
