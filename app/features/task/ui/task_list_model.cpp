#include "app/features/task/ui/task_list_model.h"

#include <algorithm>
#include <tuple>

namespace quorin::task {

namespace {

bool isRecurrenceMaster(const TaskEntity &task)
{
    return task.rrule.has_value() && !task.recurringTaskId.has_value();
}

std::optional<QDateTime> lastChange(const TaskEntity &task)
{
    return task.updatedAt ? task.updatedAt : task.createdAt;
}

template<typename T> int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Present values before missing ones, present values ascending.
int compareOptionalTimes(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a.has_value() != b.has_value())
        return a ? -1 : 1;
    if (!a)
        return 0;
    return compareValues(a->toMSecsSinceEpoch(), b->toMSecsSinceEpoch());
}

bool sameDay(const std::optional<QDateTime> &a, const QDateTime &b)
{
    return a && a->date() == b.date();
}

bool colorMatches(const TaskEntity &task, const std::optional<QString> &labelColor)
{
    if (!task.backgroundColor || !labelColor)
        return false;
    const QColor wanted(*labelColor);
    return wanted.isValid() && task.backgroundColor->rgb() == wanted.rgb();
}

} // namespace

bool isTaskUnscheduled(const TaskEntity &task)
{
    return !taskStartAt(task) && !taskEndAt(task);
}

qint64 taskDisplayDurationMs(const TaskEntity &task)
{
    return taskDisplayStart(task).msecsTo(taskDisplayEnd(task));
}

QList<QDate> taskSpannedDays(const TaskEntity &task)
{
    QList<QDate> days;
    const QDate first = taskDay(task).date();
    const QDate last = taskEndDay(task).date();
    // Counted in calendar days: a 24-hour step lands on the wrong day across a
    // daylight-saving change.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1))
        days.append(day);
    return days;
}

bool isMultiDayTask(const TaskEntity &task)
{
    const qint64 hours = taskDisplayDurationMs(task) / (3600 * 1000);
    return hours >= 24 && !taskIsAllDay(task) && taskSpannedDays(task).size() > 1;
}

int compareTaskListOrder(const TaskEntity &a, const TaskEntity &b)
{
    const bool aDone = a.status == TaskStatus::done;
    const bool bDone = b.status == TaskStatus::done;
    if (int c = compareValues(aDone, bDone))
        return c;
    if (a.createdAt.has_value() != b.createdAt.has_value())
        return a.createdAt ? -1 : 1;
    if (int c = compareOptionalTimes(a.occurrenceStart, b.occurrenceStart))
        return c;
    if (int c = compareOptionalTimes(lastChange(a), lastChange(b)))
        return c;
    return compareValues(a.id.value_or(QString()), b.id.value_or(QString()));
}

void sortTaskList(QList<TaskEntity> &tasks, bool descending)
{
    std::stable_sort(tasks.begin(), tasks.end(), [descending](const TaskEntity &a, const TaskEntity &b) {
        const int c = compareTaskListOrder(a, b);
        return descending ? c > 0 : c < 0;
    });
}

QString taskKeyDateText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString taskListItemKey(const TaskEntity &task, const std::optional<QDateTime> &sectionKey)
{
    QString key = taskKey(task);
    if (task.rrule)
        key += QLatin1Char('@') + (task.occurrenceStart ? taskKeyDateText(*task.occurrenceStart) : QString());
    if (sectionKey && isMultiDayTask(task))
        key += QLatin1Char('@') + taskKeyDateText(*sectionKey);
    return key;
}

QDateTime topMarkerDate()
{
    return overdueSectionDate();
}

bool isTopMarker(const std::optional<QDateTime> &date)
{
    return date && *date == topMarkerDate();
}

namespace {

QList<TaskEntity> baseList(const QList<TaskEntity> &visibleTasks)
{
    QList<TaskEntity> kept;
    for (const TaskEntity &task : visibleTasks) {
        if (task.status == TaskStatus::cancelled || isRecurrenceMaster(task))
            continue;
        kept.append(task);
    }
    return kept;
}

bool isTodayTask(const TaskEntity &task, const QDate &today)
{
    return task.status == TaskStatus::none && !isTaskOverdue(task) && task.occurrenceStart &&
           taskDay(task).date() == today;
}

bool belongsToSection(const TaskEntity &task, const std::optional<QDateTime> &section)
{
    if (!section)
        return isTaskUnscheduled(task);
    if (*section == overdueSectionDate())
        return !isTaskUnscheduled(task) && isTaskOverdue(task);
    if (!task.occurrenceStart)
        return false;
    if (isMultiDayTask(task))
        return taskSpannedDays(task).contains(section->date());
    return taskDay(task).date() == section->date();
}

} // namespace

QList<TaskEntity> todayTaskList(const QList<TaskEntity> &visibleTasks, const QDate &today)
{
    QList<TaskEntity> kept;
    for (const TaskEntity &task : baseList(visibleTasks)) {
        if (isTodayTask(task, today))
            kept.append(task);
    }
    sortTaskList(kept, false);
    return kept;
}

QList<TaskEntity> taskListForLabel(const TaskListInput &input)
{
    const bool show = input.completedOption == CompletedTaskOptionType::show;
    QList<TaskEntity> kept;
    switch (input.label.type) {
    case TaskLabelType::today:
        return todayTaskList(input.visibleTasks, input.today);
    case TaskLabelType::completed:
        for (const TaskEntity &task : baseList(input.visibleTasks)) {
            if (task.status == TaskStatus::done)
                kept.append(task);
        }
        sortTaskList(kept, true);
        return kept;
    case TaskLabelType::all:
    case TaskLabelType::color:
        for (const TaskEntity &task : baseList(input.visibleTasks)) {
            if (input.label.type == TaskLabelType::color && !colorMatches(task, input.label.color))
                continue;
            if (task.status == TaskStatus::none || show)
                kept.append(task);
        }
        sortTaskList(kept, false);
        if (show) {
            kept.removeIf([](const TaskEntity &task) { return task.status == TaskStatus::done && isTaskOverdue(task); });
        }
        return kept;
    }
    return kept;
}

QList<TaskListRow> buildTaskListRows(const TaskListInput &input)
{
    QList<TaskListRow> rows;
    const QList<TaskEntity> tasks = taskListForLabel(input);
    const TaskLabelType type = input.label.type;
    const QDateTime today = input.today.startOfDay(Qt::LocalTime);

    auto newTaskRow = [&] {
        TaskListRow row;
        row.kind = TaskListRow::Kind::newTask;
        row.key = QStringLiteral("topAddTask");
        row.formHere = isTopMarker(input.newTaskDate);
        row.labelType = type;
        return row;
    };

    if (type == TaskLabelType::today || type == TaskLabelType::completed) {
        const bool completed = type == TaskLabelType::completed;
        if (tasks.isEmpty()) {
            TaskListRow row;
            row.kind = TaskListRow::Kind::placeholder;
            row.key = QStringLiteral("placeholder");
            row.placeholderText = completed ? QStringLiteral("No completed tasks") : QStringLiteral("No tasks today");
            row.labelType = type;
            rows.append(row);
            return rows;
        }
        if (!completed)
            rows.append(newTaskRow());
        for (int i = 0; i < tasks.size(); ++i) {
            TaskListRow row;
            row.kind = TaskListRow::Kind::task;
            row.task = tasks[i];
            row.key = taskListItemKey(tasks[i], today);
            row.sectionTasks = tasks;
            row.sectionKey = today;
            row.formHere = sameDay(input.newTaskDate, today) && !isTopMarker(input.newTaskDate);
            row.flatList = true;
            row.completedList = completed;
            row.firstRow = i == 0;
            row.notLast = i + 1 < tasks.size();
            row.labelType = type;
            rows.append(row);
        }
        return rows;
    }

    rows.append(newTaskRow());
    bool firstSection = true;
    for (const std::optional<QDateTime> &section : input.sectionDates) {
        QList<TaskEntity> inSection;
        for (const TaskEntity &task : tasks) {
            if (belongsToSection(task, section))
                inSection.append(task);
        }
        const bool overdue = section && *section == overdueSectionDate();
        if (inSection.isEmpty() && (!section || overdue))
            continue;
        const bool formHere = input.newTaskDate && section && !overdue && !isTopMarker(input.newTaskDate) &&
                              input.newTaskDate->date() == section->date();
        if (inSection.isEmpty()) {
            TaskListRow row;
            row.kind = TaskListRow::Kind::emptySection;
            row.key = taskKeyDateText(*section);
            row.sectionKey = section;
            row.formHere = formHere;
            row.firstRow = firstSection;
            row.labelType = type;
            rows.append(row);
        }
        for (int i = 0; i < inSection.size(); ++i) {
            TaskListRow row;
            row.kind = TaskListRow::Kind::task;
            row.task = inSection[i];
            row.key = taskListItemKey(inSection[i], section);
            row.sectionTasks = inSection;
            row.sectionKey = section;
            row.formHere = formHere;
            row.unscheduledSection = !section;
            row.overdueSection = overdue;
            row.firstRow = firstSection && i == 0;
            row.notLast = i + 1 < inSection.size();
            row.labelType = type;
            rows.append(row);
        }
        firstSection = false;
    }
    return rows;
}

} // namespace quorin::task
