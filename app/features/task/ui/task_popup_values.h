#pragma once

// The working values of the task popup: what it opens with (dates moved onto the shown
// occurrence), the draft it reports after each edit and the task it stores on close.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_detail_values.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorin::task {

// What the opener gives the popup; everything but the tab may be absent.
struct TaskPopupOpening {
    std::optional<TaskEntity> task;
    std::optional<bool> isAllDay;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QDateTime> occurrenceDate;
    std::optional<QString> suggestedDescription;
    std::optional<QDateTime> timedStart;
    std::optional<QDateTime> timedEnd;
    bool hasChanges = false;
};

struct TaskPopupValues : TaskDetailValues {
    TaskStatus status = TaskStatus::none;
};

// The values the popup opens with at `now`. A task without dates of its own stays where
// the defaults put it: its shown date is the placeholder of undated tasks, not a day to
// move it to.
TaskPopupValues openTaskPopup(const TaskPopupOpening &opening, const TaskUserSettings &settings, const QDateTime &now);

// The draft handed on after every edit: the popup's own end (no day added).
TaskEntity taskPopupDraft(const TaskPopupValues &values, const std::optional<TaskEntity> &task,
                          const TaskUserSettings &settings, const QDateTime &now);

// The task a save on close stores: an all-day end is the day after the last day, the
// linked item the popup was opened from replaces the task's list of that kind.
TaskEntity taskPopupSaved(const TaskPopupValues &values, const std::optional<TaskEntity> &task,
                          const std::optional<LinkedMailEntity> &linkedMail,
                          const std::optional<LinkedMessageEntity> &linkedMessage, const TaskUserSettings &settings,
                          const QDateTime &now);

// The target of the status control: the task itself unless it is a recurrence master,
// whose occurrence is the stored row of the occurrence, or (while not done) the
// occurrence itself; none when there is nothing to mark.
std::optional<TaskEntity> taskPopupStatusTarget(const TaskEntity &task, TaskStatus status,
                                                const QList<TaskEntity> &calendarTasks);

// Runs of blanks and invisible separators become one space; trimmed.
QString cleanSuggestedDescription(const std::optional<QString> &text);

} // namespace quorin::task
