#pragma once

// How the calendar reaches the task feature: the calendar may not read task records, so
// tasks travel as QVariant (holding the task feature's record) and are read through the
// facts reader. The program fills one holder per container.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/engine/views/item_order.h"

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
    calendar_engine::TaskOccurrenceMaker occurrenceOf;
    // What orders the task among the items of its day (status, creation and update times).
    std::function<calendar_engine::ItemSortFacts(const QVariant &task)> sortFacts;
    // Drops and resizes: the task at its new times. The slot is the occurrence the drag or
    // resize began at (a series' tile carries its master, whose own times are the first
    // occurrence's). `notKept` runs when the change keeps nothing (a series' scope
    // question dismissed).
    std::function<void(const QVariant &task, const QDateTime &start, const QDateTime &end, bool isAllDay, TabType,
                       CalendarTaskEditSourceType, const QDateTime &slotStart, const QDateTime &slotEnd,
                       std::function<void()> notKept)>
        moveTask;
    // A drop with Alt: a copy under a new id, owned by the signed-in user, created now, not
    // done and out of any series, written as a new task at the given times. The slot is
    // the occurrence the drag began at.
    std::function<void(const QVariant &task, const QDateTime &start, const QDateTime &end, bool isAllDay, TabType,
                       CalendarTaskEditSourceType, const QDateTime &slotStart, const QDateTime &slotEnd)>
        copyTask;
    // An event copied with Alt whose task carried linked mails or messages: a new task with
    // those links, the copy's title, description and times, and the copy as linked event.
    std::function<void(const QVariant &linksFrom, const EventEntity &eventCopy, TabType, const QDateTime &slotStart,
                       const QDateTime &slotEnd)>
        linkTaskToEventCopy;
    // The task carries linked mails or linked messages.
    std::function<bool(const QVariant &task)> hasLinks;
    std::function<void(const QVariant &task, const QDateTime &occurrenceStart, TabType)> toggleTaskDone;
    // What a drop in the pane records beside its write: the time saved by moving a task or
    // an event, and "task" as the type of the last created item.
    std::function<void()> recordTaskUserAction;
    std::function<void()> recordCalendarUserAction;
    std::function<void()> rememberTaskCreated;

    // What the pane reads and makes of the records beside the facts.
    // An event as a task record of its own: no id, title or status, the event's times, the
    // event as linked event, and the linked mails and messages of `linksFrom` (a task
    // whose linked event is this event; null for none).
    std::function<QVariant(const EventEntity &event, const QVariant &linksFrom)> eventAsTask;
    std::function<bool(const QVariant &task)> isDone;
    // The item id of the task: its linked event's provider id, else its own id.
    std::function<QString(const QVariant &task)> itemIdOf;
    // The task's colour as the hex text it is stored with; empty for none.
    std::function<QString(const QVariant &task)> colorHex;
    // A copy whose status is cancelled (never drawn).
    std::function<QVariant(const QVariant &task)> asCancelled;
    // The tasks of the months around `date` that are not loaded yet.
    std::function<void(bool showLoading, const QDateTime &date)> load;
    // Forgets the loaded months and loads again, without the loading flag; `done` runs
    // once it has ended.
    std::function<void(std::function<void()> done)> reload;
};

// "calendarTaskHooksProvider": one holder per container, filled by the program.
extern const state::Provider<std::shared_ptr<CalendarTaskHooks>> calendarTaskHooksProvider;

} // namespace quorin::calendar_view
