#pragma once

// How the task list pane reaches the inline new-task form and the task details without
// building them itself.

#include <QColor>
#include <QDateTime>

#include <functional>
#include <optional>

class QWidget;

namespace quorin {
struct TaskEntity;
namespace state {
class ProviderContainer;
}
} // namespace quorin

namespace quorin::task {

struct TaskPaneSlots {
    std::function<QWidget *(std::optional<QDateTime> date, std::optional<QColor> colour,
                            std::function<void()> onClose, QWidget *parent)> makeTaskForm;
    std::function<void(QWidget *form, std::optional<QDateTime> date)> resetTaskForm;
    std::function<QWidget *(const TaskEntity &task, std::function<void()> onClose,
                            bool reopenFlag, QWidget *parent)> makeTaskDetail;
    // Whether an open details screen still shows `task` as published: false once the task
    // was changed elsewhere (moved to another day, marked done), so the screen is built again.
    std::function<bool(QWidget *details, const TaskEntity &task)> detailShowsTask;
};

// The slots the program uses (filled by the integrator with TaskForm/TaskDetailScreen).
TaskPaneSlots taskPaneSlots(state::ProviderContainer &providers);

} // namespace quorin::task
