/*
 * Turns a drag of a task row between day sections into drop highlights and, at the end, one save.
 * taskDragOriginDate fixes the day the drag counts from and taskHoverDate the day under the
 * pointer; taskDropHighlight compares the two for a row, and taskMoveForDrop builds the moved task
 * together with the slot it left. The section without a day has no key, so hovering uses a far-off
 * marker date for it, while a drop there leaves the task without dates.
 */
#include "app/features/task/ui/task_section_moves.h"

namespace quorin::task {

QDateTime unscheduledMarkerDate()
{
    return QDate(5000, 1, 1).startOfDay(Qt::LocalTime);
}

std::optional<QDateTime> taskDragOriginDate(const TaskListRow &row)
{
    // An overdue task counts from its own day, because taskMoveForDrop measures the shift from
    // here: one of 3 March dropped on 10 March moves seven days on.
    if (row.overdueSection && row.task)
        return taskDisplayStart(*row.task).date().startOfDay(Qt::LocalTime);
    return row.sectionKey;
}

QDateTime taskHoverDate(const TaskListRow &row)
{
    return row.sectionKey ? *row.sectionKey : unscheduledMarkerDate();
}

std::optional<bool> taskDropHighlight(const std::optional<QDateTime> &hoverDate,
                                      const std::optional<QDateTime> &originDate, const TaskListRow &row)
{
    if (!hoverDate)
        return std::nullopt;
    if (row.overdueSection)
        return false;
    // Back over its own day the drag marks no row, because the shift would be zero days.
    if (originDate && originDate->date() == hoverDate->date())
        return false;
    return taskHoverDate(row).date() == hoverDate->date();
}

std::optional<TaskMove> taskMoveForDrop(const TaskEntity &task, const std::optional<QDateTime> &originDate,
                                        const TaskListRow &target, const QString &ownerId)
{
    if (!target.dropPlace() || target.overdueSection)
        return std::nullopt;
    const std::optional<QDateTime> targetDay = target.sectionKey;
    const bool hadStart = taskStartAt(task).has_value();
    const bool allDay = taskIsAllDay(task);
    const QDateTime previousStart = task.occurrenceStart ? *task.occurrenceStart : taskDisplayStart(task);
    const QDateTime previousEnd =
        task.occurrenceEnd ? *task.occurrenceEnd : (allDay ? taskDisplayEnd(task).addDays(1) : taskDisplayEnd(task));

    // A drop on the section without a day skips the date block below, so startAt and endAt stay
    // unset.
    TaskEntity moved;
    moved.id = task.id;
    moved.ownerId = ownerId.isEmpty() ? task.ownerId : std::optional<QString>(ownerId);
    moved.title = taskDisplayTitle(task);
    moved.description = task.description;
    moved.rrule = task.rrule;
    moved.recurrenceEndAt = task.recurrenceEndAt;
    moved.linkedMails = task.linkedMails ? task.linkedMails : std::make_shared<const QList<LinkedMailEntity>>();
    moved.linkedMessages =
        task.linkedMessages ? task.linkedMessages : std::make_shared<const QList<LinkedMessageEntity>>();
    moved.reminders = task.reminders;
    moved.backgroundColor = task.backgroundColor;
    moved.createdAt = task.createdAt;
    moved.status = task.status;
    moved.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    moved.editedRecurrenceTaskIds = std::make_shared<const QStringList>();
    // A task that had no start becomes all-day, which fits the midnight-to-midnight dates it gets
    // below.
    moved.isAllDay = hadStart ? allDay : true;
    // The new dates are real dates set here, which the demonstration tasks' date offset
    // must not move again while signed out.
    moved.locallyChanged = true;

    if (targetDay) {
        // Whole calendar days from the target back to the origin: 24-hour steps would
        // shift the time of day across a daylight-saving change.
        const qint64 shiftDays = originDate ? targetDay->date().daysTo(originDate->date()) : 0;
        if (!hadStart) {
            moved.startAt = targetDay->date().startOfDay(Qt::LocalTime);
            moved.endAt = moved.startAt->addDays(1);
        } else {
            // From 10 to 13 March shiftDays is -3, so negating it moves the start three days later
            // at the same time of day.
            moved.startAt = previousStart.addDays(-shiftDays);
            const QDateTime end = task.occurrenceEnd ? *task.occurrenceEnd : taskDisplayEnd(task);
            moved.endAt = allDay ? previousStart.addDays(1).addDays(-shiftDays) : end.addDays(-shiftDays);
        }
    }

    TaskMove move;
    move.moved = moved;
    move.options.previousTask = task;
    move.options.slotStart = previousStart;
    move.options.slotEnd = previousEnd;
    move.options.showSnack = false;
    return move;
}

} // namespace quorin::task
