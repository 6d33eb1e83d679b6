/*
 * Turns the visible tasks into the ordered rows of the task list. buildTaskListRows takes the
 * filtered and sorted tasks from taskListForLabel, then emits either one flat list (today,
 * completed) or a new-task row followed by the given sections. The day helpers decide which
 * sections a task falls in, and one key comparison gives the order everywhere. No state is kept
 * between calls, so the result depends on the input and on what the shared task date helpers
 * report.
 */
#include "app/features/task/ui/task_list_model.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace quorin::task {

namespace {

// An entry with both a rule and a recurringTaskId does not count as a master, so baseList keeps
// it.
bool isRecurrenceMaster(const TaskEntity &task)
{
    return task.rrule.has_value() && !task.recurringTaskId.has_value();
}

std::optional<QDateTime> lastChange(const TaskEntity &task)
{
    return task.updatedAt ? task.updatedAt : task.createdAt;
}

// Needs only operator<, so it serves bool (false first), qint64 and QString alike. Comparing
// instead of subtracting also keeps large qint64 values from overflowing.
template<typename T> int compareValues(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool sameDay(const std::optional<QDateTime> &a, const QDateTime &b)
{
    return a && a->date() == b.date();
}

bool colorMatches(const TaskEntity &task, const std::optional<QString> &labelColor)
{
    if (!task.backgroundColor || !labelColor)
        return false;
    // Text that QColor cannot parse gives an invalid color whose rgb() is black, so without the
    // isValid() test a black task would match it. rgb() reports an opaque value, so alpha plays no
    // part.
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
    // An invalid date compares lower than a valid one, and addDays leaves it invalid, so the
    // isValid() test is what ends the loop for an invalid first day. A last day before the first
    // gives an empty list.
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
    // Whole hours, rounded down: 23 h 59 min gives 23 and is not multi-day even when it crosses
    // midnight. The day list is built last, only for timed tasks that are long enough.
    const qint64 hours = taskDisplayDurationMs(task) / (3600 * 1000);
    return hours >= 24 && !taskIsAllDay(task) && taskSpannedDays(task).size() > 1;
}

namespace {

// The values the order reads, taken once per task: reading a local time's instant is
// not cheap, and a sort reads each task many times.
struct TaskOrderKey {
    bool done = false;
    // Phrased as an absence because false sorts before true.
    bool withoutCreatedAt = false;
    std::optional<qint64> start;
    std::optional<qint64> change;
    QString id;
};

TaskOrderKey orderKey(const TaskEntity &task)
{
    TaskOrderKey key;
    key.done = task.status == TaskStatus::done;
    key.withoutCreatedAt = !task.createdAt.has_value();
    if (task.occurrenceStart)
        key.start = task.occurrenceStart->toMSecsSinceEpoch();
    if (const std::optional<QDateTime> changed = lastChange(task))
        key.change = changed->toMSecsSinceEpoch();
    // Tasks without an id tie here; sortTaskList then leaves them in their input order.
    key.id = task.id.value_or(QString());
    return key;
}

// Present values before missing ones, present values ascending.
int compareOptional(const std::optional<qint64> &a, const std::optional<qint64> &b)
{
    if (a.has_value() != b.has_value())
        return a ? -1 : 1;
    return a ? compareValues(*a, *b) : 0;
}

// The first field that differs decides: an open task starting at 10:00 comes before a done one
// starting at 08:00, because done is compared before start.
int compareKeys(const TaskOrderKey &a, const TaskOrderKey &b)
{
    if (int c = compareValues(a.done, b.done))
        return c;
    if (int c = compareValues(a.withoutCreatedAt, b.withoutCreatedAt))
        return c;
    if (int c = compareOptional(a.start, b.start))
        return c;
    if (int c = compareOptional(a.change, b.change))
        return c;
    return compareValues(a.id, b.id);
}

} // namespace

// Builds two keys on each call; for whole lists sortTaskList makes just one per task.
int compareTaskListOrder(const TaskEntity &a, const TaskEntity &b)
{
    return compareKeys(orderKey(a), orderKey(b));
}

void sortTaskList(QList<TaskEntity> &tasks, bool descending)
{
    // Sorts pairs of key and original index, so the tasks themselves are moved only once, at the
    // end.
    std::vector<std::pair<TaskOrderKey, qsizetype>> keyed;
    keyed.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i)
        keyed.emplace_back(orderKey(tasks[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        const int c = compareKeys(a.first, b.first);
        // Flips the test instead of reversing the result, so equal tasks keep their input order in
        // both directions. Descending also puts missing values before present ones.
        return descending ? c > 0 : c < 0;
    });
    QList<TaskEntity> sorted;
    sorted.reserve(tasks.size());
    // Each index occurs once, so no task is read again after it has been moved from.
    for (const auto &entry : keyed)
        sorted.append(std::move(tasks[entry.second]));
    tasks = std::move(sorted);
}

QString taskKeyDateText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace {

// Takes multiDay as an argument so that buildTaskListRows can pass the value it already worked
// out. A multi-day task can have a row under several days, so the section's date joins its key;
// other tasks keep the same key whichever section they are in.
QString itemKey(const TaskEntity &task, const std::optional<QDateTime> &sectionKey, bool multiDay)
{
    QString key = taskKey(task);
    if (task.rrule)
        key += QLatin1Char('@') + (task.occurrenceStart ? taskKeyDateText(*task.occurrenceStart) : QString());
    if (sectionKey && multiDay)
        key += QLatin1Char('@') + taskKeyDateText(*sectionKey);
    return key;
}

} // namespace

QString taskListItemKey(const TaskEntity &task, const std::optional<QDateTime> &sectionKey)
{
    return itemKey(task, sectionKey, isMultiDayTask(task));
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

// The starting point for every label, so cancelled tasks and recurrence masters reach no row.
QList<TaskEntity> baseList(const QList<TaskEntity> &visibleTasks)
{
    QList<TaskEntity> kept;
    kept.reserve(visibleTasks.size());
    for (const TaskEntity &task : visibleTasks) {
        if (task.status == TaskStatus::cancelled || isRecurrenceMaster(task))
            continue;
        kept.append(task);
    }
    return kept;
}

// Looks at the task's first day only: a multi-day task that began yesterday is not a today task.
bool isTodayTask(const TaskEntity &task, const QDate &today)
{
    return task.status == TaskStatus::none && !isTaskOverdue(task) && task.occurrenceStart &&
           taskDay(task).date() == today;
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
        // All tasks here are done, so that flag ties. Descending puts tasks without created_at
        // first, then those without an occurrence start, then the latest starts.
        sortTaskList(kept, true);
        return kept;
    case TaskLabelType::all:
    case TaskLabelType::color: {
        QList<TaskEntity> base = baseList(input.visibleTasks);
        kept.reserve(base.size());
        for (TaskEntity &task : base) {
            if (input.label.type == TaskLabelType::color && !colorMatches(task, input.label.color))
                continue;
            if (task.status == TaskStatus::none || show)
                kept.append(std::move(task));
        }
        sortTaskList(kept, false);
        // With the option off, the loop has already dropped done tasks, so only the show case
        // needs this pass.
        if (show) {
            kept.removeIf([](const TaskEntity &task) { return task.status == TaskStatus::done && isTaskOverdue(task); });
        }
        return kept;
    }
    }
    return kept;
}

QList<TaskListRow> buildTaskListRows(const TaskListInput &input)
{
    QList<TaskListRow> rows;
    const QList<TaskEntity> tasks = taskListForLabel(input);
    const TaskLabelType type = input.label.type;
    // Local midnight, or the first moment that exists when a daylight-saving change skips
    // midnight.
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
            // Today serves as the section key, so a multi-day task's key here carries today's
            // date.
            row.key = taskListItemKey(tasks[i], today);
            row.sectionTasks = tasks;
            row.sectionKey = today;
            // The top marker belongs to the new-task row, so it is ruled out here. The value is
            // the same for every row of the flat list.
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

    // Only an estimate: a multi-day task can add a row for each day it spans.
    rows.reserve(tasks.size() + input.sectionDates.size() + 1);
    rows.append(newTaskRow());
    // Each task is placed once (its derived dates are not cheap), then the sections are
    // read from the buckets in the controller's section order.
    QList<int> unscheduledTasks;
    QList<int> overdueTasks;
    QHash<QDate, QList<int>> tasksByDay;
    // Indexed like tasks, not like a section. Entries stay false for tasks that never reach the
    // day buckets.
    std::vector<bool> multiDay(size_t(tasks.size()), false);
    // Indexes are appended in the sorted order of tasks, so each section inherits the list order
    // without another sort.
    for (int i = 0; i < tasks.size(); ++i) {
        const TaskEntity &task = tasks[i];
        if (isTaskUnscheduled(task)) {
            unscheduledTasks.append(i);
            continue;
        }
        // No continue here: an overdue task with an occurrence start also goes into its day
        // buckets, and shows there if sectionDates holds that day.
        if (isTaskOverdue(task))
            overdueTasks.append(i);
        // A task with dates of its own but no occurrence start gets no day section; it can only
        // appear as overdue.
        if (!task.occurrenceStart)
            continue;
        multiDay[size_t(i)] = isMultiDayTask(task);
        if (multiDay[size_t(i)]) {
            // A task from 16 to 18 March lands in three buckets, one for each day.
            for (const QDate &day : taskSpannedDays(task))
                tasksByDay[day].append(i);
        } else {
            tasksByDay[taskDay(task).date()].append(i);
        }
    }
    bool firstSection = true;
    for (const std::optional<QDateTime> &section : input.sectionDates) {
        const bool overdue = section && *section == overdueSectionDate();
        const QList<int> members =
            !section ? unscheduledTasks : (overdue ? overdueTasks : tasksByDay.value(section->date()));
        QList<TaskEntity> inSection;
        inSection.reserve(members.size());
        for (int index : members)
            inSection.append(tasks[index]);
        inSection.squeeze();
        // Here i counts within the section; members[i] leads back to the index in tasks that
        // multiDay uses.
        auto multiDayAt = [&](int i) { return bool(multiDay[size_t(members[i])]); };
        // Empty unscheduled and overdue sections vanish, while an empty day keeps a row that still
        // accepts drops. Skipping before firstSection is cleared lets the first section that shows
        // anything count as first.
        if (inSection.isEmpty() && (!section || overdue))
            continue;
        // The order of the tests matters: both optionals must be known to hold a value before
        // their dates are read.
        const bool formHere = input.newTaskDate && section && !overdue && !isTopMarker(input.newTaskDate) &&
                              input.newTaskDate->date() == section->date();
        // An empty section that gets this far is a day, so section holds a value and can be
        // dereferenced.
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
        // Read through a const reference: the rows share the section's list, and a
        // non-const read would copy the whole list for every row.
        const QList<TaskEntity> &sectionTasks = inSection;
        for (int i = 0; i < sectionTasks.size(); ++i) {
            TaskListRow row;
            row.kind = TaskListRow::Kind::task;
            row.task = sectionTasks[i];
            row.key = itemKey(sectionTasks[i], section, multiDayAt(i));
            row.sectionTasks = inSection;
            row.sectionKey = section;
            row.formHere = formHere;
            row.unscheduledSection = !section;
            row.overdueSection = overdue;
            row.firstRow = firstSection && i == 0;
            row.notLast = i + 1 < sectionTasks.size();
            row.labelType = type;
            rows.append(std::move(row));
        }
        firstSection = false;
    }
    return rows;
}

} // namespace quorin::task
