/*
 * Ties the list pane to the concrete task widgets: the returned functions build them against one
 * provider container and recover their real type by a cast when the pane hands them back as plain
 * widgets.
 */
#include "app/features/task/ui/task_pane_slots.h"

#include "app/features/task/ui/task_detail_screen.h"
#include "app/features/task/ui/task_form.h"

namespace quorin::task {

TaskPaneSlots taskPaneSlots(state::ProviderContainer &providers)
{
    // The container outlives the task tab that holds these slots.
    state::ProviderContainer *container = &providers;
    TaskPaneSlots slots;
    slots.makeTaskForm = [container](std::optional<QDateTime> date, std::optional<QColor> colour,
                                     std::function<void()> onClose, QWidget *parent) -> QWidget * {
        return new TaskForm(*container, date, colour, std::move(onClose), parent);
    };
    // A null widget or one of another class fails the cast and is left as it is.
    slots.resetTaskForm = [](QWidget *form, std::optional<QDateTime> date) {
        if (auto *taskForm = qobject_cast<TaskForm *>(form))
            taskForm->resetTaskFormDefaults(date);
    };
    slots.makeTaskDetail = [container](const TaskEntity &task, std::function<void()> onClose, bool reopenFlag,
                                       QWidget *parent) -> QWidget * {
        return new TaskDetailScreen(*container, task, std::move(onClose), reopenFlag, parent);
    };
    slots.detailShowsTask = [](QWidget *details, const TaskEntity &task) {
        auto *screen = qobject_cast<TaskDetailScreen *>(details);
        // A widget of another class counts as still showing the task, so it is not reported as out
        // of date.
        return !screen || screen->showsTask(task);
    };
    return slots;
}

} // namespace quorin::task
