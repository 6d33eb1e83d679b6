/*
 * Presents tasks to the engine by position, reading each one once into TaskSourceFacts through the
 * reader it was given. Each getter first looks for a linked event and, if there is one, answers
 * from that event alone; otherwise it uses the task's own facts. setTasks also gathers the starts
 * of separate instances by series, which exceptionDatesAt later takes out of the repeating item.
 * m_facts and the inherited list must stay in the same order, because a position in one is used in
 * the other.
 */
#include "app/features/calendar/engine/sources/task_data_source.h"

#include "app/features/calendar/data/event_recurrence.h"

namespace quorin::calendar_engine {

namespace {

// A date no view ever reaches.
QDateTime yearZero() { return QDateTime(QDate(0, 1, 1), QTime(0, 0)); }

// The task's own red, for tasks without a colour.
const QColor kTaskRed = QColor::fromRgba(0xFFF44336);

} // namespace

TaskDataSource::TaskDataSource(TaskFactsReader reader, TaskOccurrenceMaker occurrence)
    : m_reader(std::move(reader)), m_occurrence(std::move(occurrence))
{
}

std::optional<QVariant> TaskDataSource::objectForOccurrence(const AppointmentRecord &record) const
{
    if (!m_occurrence || !record.id || !appointments)
        return std::nullopt;
    // A linear search by task id, which fieldsAt hands out unchanged as the item id. Tasks that do
    // not repeat give nothing here, and if two repeating tasks share an id the first one answers.
    for (qsizetype i = 0; i < m_facts.size() && i < appointments->size(); ++i) {
        const TaskSourceFacts &task = m_facts.at(i);
        // A linked event's series is the event's, read as an event.
        if (!task.linkedEvent && task.rule && task.id == record.id)
            return m_occurrence(appointments->at(i), record.startTime, record.endTime);
    }
    return std::nullopt;
}

void TaskDataSource::setTasks(QList<QVariant> tasks)
{
    m_facts.clear();
    m_facts.reserve(tasks.size());
    m_instanceStartsOfSeries.clear();
    m_startsOfSeriesTask.clear();
    for (const QVariant &task : tasks) {
        // Without a reader an empty record is still added, so that positions keep matching the
        // task list. The reference is used only within this round, before the next emplace_back.
        const TaskSourceFacts &facts = m_facts.emplace_back(m_reader ? m_reader(task) : TaskSourceFacts{});
        if (facts.linkedEvent) {
            const std::optional<QString> series = eventSeriesId(*facts.linkedEvent);
            const std::optional<QDateTime> original = eventOriginalStart(*facts.linkedEvent);
            if (series && original)
                m_instanceStartsOfSeries[*series].append(original->toLocalTime());
        }
        // Cancelled tasks are counted too: a cancelled instance is not shown itself, yet its start
        // still removes the occurrence from the series.
        if (facts.recurringTaskId && facts.start) {
            m_startsOfSeriesTask[*facts.recurringTaskId].append(*facts.start);
        }
    }
    // The list is moved only after the loop has read it, and before the listeners are told.
    appointments = std::move(tasks);
    notifyListeners(CalendarDataSourceAction::reset, {});
}

QDateTime TaskDataSource::startTimeAt(qsizetype index) const
{
    const TaskSourceFacts &task = m_facts.at(index);
    // The link is tested before the cancelled flag, so a cancelled task with a linked event keeps
    // the event's times.
    if (task.linkedEvent)
        return eventStartAt(*task.linkedEvent);
    if (task.isCancelled || !task.start)
        return yearZero();
    return *task.start;
}

QDateTime TaskDataSource::endTimeAt(qsizetype index) const
{
    const TaskSourceFacts &task = m_facts.at(index);
    if (task.linkedEvent) {
        const EventEntity &event = *task.linkedEvent;
        return endFitForViews(eventStartAt(event), eventEndAt(event), eventIsAllDay(event));
    }
    // Start and end are the same value for a cancelled task; fitting the end would give it a
    // length.
    if (task.isCancelled)
        return yearZero();
    // Tasks get the same fitting as events: a timed task from 9:00 with a displayEnd of 9:00 lasts
    // until 10:00.
    return endFitForViews(startTimeAt(index), task.displayEnd, task.isAllDay);
}

std::optional<QString> TaskDataSource::recurrenceRuleAt(qsizetype index) const
{
    const TaskSourceFacts &task = m_facts.at(index);
    if (task.linkedEvent)
        return recurrenceRuleLine(*task.linkedEvent);
    return task.rule;
}

QList<QDateTime> TaskDataSource::exceptionDatesAt(qsizetype index) const
{
    const TaskSourceFacts &task = m_facts.at(index);
    QList<QDateTime> dates;
    auto add = [&dates](const QDateTime &t) {
        if (t.isValid() && !dates.contains(t))
            dates.append(t);
    };
    // A linked event brings its own exceptions, so the task's excludedDates and the starts kept by
    // task id are left out.
    if (task.linkedEvent) {
        if (const std::optional<QString> seriesId = eventId(*task.linkedEvent)) {
            for (const QDateTime &original : m_instanceStartsOfSeries.value(*seriesId))
                add(original);
        }
        for (const QDateTime &t : eventExceptionDates(*task.linkedEvent))
            add(t.toLocalTime());
        return dates;
    }
    // A task without an id cannot be named by its instances, so only its excludedDates count. A
    // time found in both sources is listed once.
    if (task.id) {
        for (const QDateTime &start : m_startsOfSeriesTask.value(*task.id))
            add(start);
    }
    for (const QDateTime &t : task.excludedDates)
        add(t);
    return dates;
}

SourceObjectFields TaskDataSource::fieldsAt(qsizetype index) const
{
    const TaskSourceFacts &task = m_facts.at(index);
    SourceObjectFields fields;
    if (task.linkedEvent) {
        const EventEntity &event = *task.linkedEvent;
        fields.subject = eventTitle(event).value_or(QStringLiteral("New Event"));
        fields.isAllDay = eventIsAllDay(event);
        fields.color = eventColor(event);
        fields.recurrenceId = eventSeriesId(event);
        // The key stands alone here, without the position that EventDataSource appends.
        fields.id = eventKey(event);
        return fields;
    }
    fields.subject = task.title.value_or(QStringLiteral("New Task"));
    fields.isAllDay = task.isAllDay;
    fields.color = task.backgroundColor.value_or(kTaskRed);
    fields.recurrenceId = task.recurringTaskId;
    fields.id = task.id;
    return fields;
}

} // namespace quorin::calendar_engine
