#pragma once

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// What the calendar reads of one task. The task record belongs to the task feature, so
// whoever hands tasks to a calendar view reads them into this.
struct TaskSourceFacts {
    std::optional<QString> id;
    // The task's own title (a linked event's title is read from the event).
    std::optional<QString> title;
    bool isAllDay = false;
    std::optional<QColor> backgroundColor;
    std::optional<QString> recurringTaskId;
    bool isCancelled = false;
    // The task's own start, and the end it is shown with.
    std::optional<QDateTime> start;
    QDateTime displayEnd;
    // The task's rule as RRULE text.
    std::optional<QString> rule;
    QList<QDateTime> excludedDates;
    std::optional<EventEntity> linkedEvent;
};

using TaskFactsReader = std::function<TaskSourceFacts(const QVariant &task)>;
// The task feature's record of one occurrence of a repeating task: the task at the
// occurrence's times.
using TaskOccurrenceMaker = std::function<QVariant(const QVariant &task, const QDateTime &start, const QDateTime &end)>;

// The calendar's tasks as the engine reads them: a task linked to an event is shown as
// that event, a cancelled task never shows.
class TaskDataSource : public EngineDataSource {
public:
    explicit TaskDataSource(TaskFactsReader reader, TaskOccurrenceMaker occurrence = {});

    // Replaces the tasks and tells the listeners to start afresh.
    void setTasks(QList<QVariant> tasks);
    const TaskSourceFacts &factsAt(qsizetype index) const { return m_facts.at(index); }

    QDateTime startTimeAt(qsizetype index) const override;
    QDateTime endTimeAt(qsizetype index) const override;
    std::optional<QString> recurrenceRuleAt(qsizetype index) const override;
    QList<QDateTime> exceptionDatesAt(qsizetype index) const override;
    SourceObjectFields fieldsAt(qsizetype index) const override;
    // A tile of a repeating task stands for its task at the tile's times, so a tap, a
    // check box, a drop or a resize acts on that occurrence.
    std::optional<QVariant> objectForOccurrence(const AppointmentRecord &record) const override;

private:
    TaskFactsReader m_reader;
    TaskOccurrenceMaker m_occurrence;
    QList<TaskSourceFacts> m_facts;
    // Read once per list: the series times of linked events that are separate instances,
    // by series id, and the starts of tasks moved out of a series, by the series task's id.
    QHash<QString, QList<QDateTime>> m_instanceStartsOfSeries;
    QHash<QString, QList<QDateTime>> m_startsOfSeriesTask;
};

} // namespace quorin::calendar_engine
