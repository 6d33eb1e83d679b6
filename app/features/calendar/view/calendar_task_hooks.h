#pragma once

// How the calendar reaches the task feature: the calendar may not read task records, so
// tasks travel as QVariant (holding the task feature's record) and are read through the
// facts reader. The program fills one holder per container.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/sources/task_data_source.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <functional>
#include <memory>

namespace quorin::calendar_view {

struct CalendarTaskHooks {
    // The calendar's task list now.
    std::function<QList<QVariant>()> tasks;
    // Calls `onChange` with every new state of the list; returns "stop listening".
    std::function<std::function<void()>(std::function<void()> onChange)> listen;
    calendar_engine::TaskFactsReader facts;
    // Drops and resizes.
    std::function<void(const QVariant &task, const QDateTime &start, const QDateTime &end, bool isAllDay, TabType,
                       CalendarTaskEditSourceType)>
        moveTask;
    std::function<void(const QVariant &task, const QDateTime &occurrenceStart, TabType)> toggleTaskDone;
};

// "calendarTaskHooksProvider": one holder per container, filled by the program.
extern const state::Provider<std::shared_ptr<CalendarTaskHooks>> calendarTaskHooksProvider;

} // namespace quorin::calendar_view
