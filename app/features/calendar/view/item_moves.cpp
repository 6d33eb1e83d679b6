/*
 * Turns drags of calendar items into changed or copied events and tasks, and connects the resize
 * handlers. A drag start records the item's former times and the distance from the grabbed point
 * to its start in `m_fields`; the drop reads them to work out the new times, so the start handler
 * must run before the drop handler. Events are written through writeEvent, tasks without a linked
 * event through the task hooks. Moves carry a callback that puts the shown items back.
 */
#include "app/features/calendar/view/item_moves.h"

#include "app/core/time/time_zones.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/sources/event_data_source.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/item_writes.h"

#include <QGuiApplication>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

ItemMoves::ItemMoves(ItemMoveHost host) : m_host(std::move(host)) {}

ItemMoves::~ItemMoves() = default;

void ItemMoves::install(CalendarViewWidgetConfig &config)
{
    // A task source in the host selects the pane's handlers, which also deal with tasks; otherwise
    // items are looked up as events only. Either set captures `this`, so the configuration must
    // not call them after this object is gone.
    if (m_host.tasks) {
        config.onDragStart = [this](const AppointmentDragStartInfo &info) { onPaneItemDragStart(info); };
        config.onDrop = [this](const AppointmentDropInfo &info) { onCalendarDrop(info); };
        config.onResizeStart = [this](const ResizeStartInfo &info) { onPaneResizeStart(info); };
        config.onResizeEnd = [this](const ResizeEndInfo &info) { onPaneResizeEnd(info); };
        return;
    }
    config.onDragStart = [this](const AppointmentDragStartInfo &info) { onItemDragStart(info); };
    config.onDrop = [this](const AppointmentDropInfo &info) { onItemDrop(info); };
    config.onResizeStart = [this](const ResizeStartInfo &info) { onResizeStart(info); };
    config.onResizeEnd = [this](const ResizeEndInfo &info) { onResizeEnd(info); };
}

// Reads the keys at the moment of the call. The drop handlers ask, not the drag start, so what
// counts is whether Alt is held on release.
bool ItemMoves::altDuplicate() const
{
    const Qt::KeyboardModifiers held =
        m_host.heldModifiers ? m_host.heldModifiers() : QGuiApplication::keyboardModifiers();
    // Alt alone; with any other modifier the drop is a plain move.
    return (held & ~Qt::KeypadModifier) == Qt::AltModifier;
}

std::chrono::minutes ItemMoves::defaultDuration(bool isTask) const
{
    const std::chrono::minutes minutes = m_host.defaultDuration ? m_host.defaultDuration(isTask) : 60min;
    // A zero or negative setting falls back to an hour, so callers get a positive length.
    return minutes > 0min ? minutes : 60min;
}

QString ItemMoves::zoneName() const
{
    return m_host.timeZoneName ? m_host.timeZoneName() : systemTimeZoneName();
}

// With an event source the item is looked up there; without one it is traced to its task, and the
// event is the one linked to that task.
std::optional<EventEntity> ItemMoves::eventOf(const QVariant &item) const
{
    if (m_host.events)
        return eventOfItem(item, *m_host.events);
    return linkedEventOf(taskOf(item), item);
}

std::optional<EventEntity> ItemMoves::linkedEventOf(const QVariant &task, const QVariant &item) const
{
    // In the pane an event is the linked event of its task.
    if (!task.isValid() || !m_host.taskHooks || !m_host.taskHooks->facts)
        return std::nullopt;
    const TaskSourceFacts facts = m_host.taskHooks->facts(task);
    if (!facts.linkedEvent)
        return std::nullopt;
    EventEntity event = *facts.linkedEvent;
    // A record stands for one occurrence and brings its own start; for other items the event's own
    // start is used. Only this copy of the event gets the occurrence times.
    QDateTime start = eventStartAt(event);
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>())
        start = item.value<AppointmentRecord>().startTime;
    event.occurrenceStart = start;
    event.occurrenceEnd = occurrenceEndOf(event, start);
    return event;
}

// An item that is not a record is returned as the task itself. A record is matched by id, first
// against the task list and then against the objects the pane shows; an invalid QVariant means no
// match.
QVariant ItemMoves::taskOf(const QVariant &item) const
{
    if (item.metaType() != QMetaType::fromType<AppointmentRecord>())
        return item;
    const std::optional<QString> id = item.value<AppointmentRecord>().id;
    if (!id || !m_host.taskHooks || !m_host.taskHooks->tasks || !m_host.taskHooks->facts)
        return {};
    for (const QVariant &task : m_host.taskHooks->tasks()) {
        const TaskSourceFacts facts = m_host.taskHooks->facts(task);
        // A task with a linked event is known by the event's key, not by its own id.
        const std::optional<QString> itemId = facts.linkedEvent ? std::optional<QString>(eventKey(*facts.linkedEvent))
                                                                : facts.id;
        if (itemId == id)
            return task;
    }
    // An event no task carries stands in the pane as a record of its own, which the task
    // list does not hold.
    if (m_host.tasks && m_host.tasks->appointments) {
        for (const QVariant &shown : *m_host.tasks->appointments) {
            if (shown.metaType() == QMetaType::fromType<AppointmentRecord>())
                continue;
            const TaskSourceFacts facts = m_host.taskHooks->facts(shown);
            // Only an object without a task id counts here, so a task with an id is not taken for
            // a stand-alone event.
            if (!facts.id && facts.linkedEvent && eventKey(*facts.linkedEvent) == *id)
                return shown;
        }
    }
    return {};
}

QVariant ItemMoves::startedTaskOf(const QVariant &item) const
{
    // The task noted at the drag start goes first, so a task list that changes during the drag
    // does not change which task is dropped. Each pane drag start overwrites it, also with an
    // invalid value, which brings back the search.
    return m_fields.draggedTask.isValid() ? m_fields.draggedTask : taskOf(item);
}

// Stores the times to compare with and restore from, and `grabOffset`, the wall-clock distance
// from the grabbed time to the start, which is negative when the item is grabbed after its start.
// The drop adds it to the drop time to find the new start.
void ItemMoves::recordEventStart(const EventEntity &event, const QDateTime &grabTime, bool monthRule)
{
    const bool allDay = eventIsAllDay(event);
    const QDateTime S = event.occurrenceStart.value_or(eventStartAt(event));
    const QDateTime E = event.occurrenceEnd.value_or(occurrenceEndOf(event, S));
    m_fields.formerAllDay = allDay;
    m_fields.formerStart = S;
    m_fields.formerEnd = allDay ? normaliseAllDayEnd(E) : E;
    if (monthRule && grabTime.isValid()) {
        // In the month view the whole distance counts. An event of 9 March 09:00 grabbed at 10
        // March 00:00 gives minus 15 hours, so a drop at 12 March 00:00 starts it on 11 March at
        // 09:00.
        m_fields.grabOffset = wallClockOffset(grabTime, S);
        return;
    }
    // A timed event outside the month rule starts exactly where it is dropped.
    if (!allDay || !grabTime.isValid()) {
        m_fields.grabOffset = 0ms;
        return;
    }
    // For an all-day event only the grabbed day matters. One that starts on 3 March and is grabbed
    // on the 5th gives minus 48 hours, so a drop on the 10th starts it on the 8th.
    QDateTime grabDay = grabTime;
    grabDay.setTime(QTime(0, 0));
    m_fields.grabOffset = wallClockOffset(grabDay, S);
}

void ItemMoves::onItemDragStart(const AppointmentDragStartInfo &info)
{
    const std::optional<EventEntity> event = eventOf(info.item);
    if (!event)
        return;
    recordEventStart(*event, info.time, m_host.showsMonth && m_host.showsMonth());
}

void ItemMoves::onPaneItemDragStart(const AppointmentDragStartInfo &info)
{
    m_fields.draggingItem = true;
    const QVariant task = taskOf(info.item);
    // Stored before the event lookup, so that the drop finds the same task whether or not an event
    // is linked to it.
    m_fields.draggedTask = task;
    bool linked = false;
    if (const std::optional<EventEntity> event = eventOf(info.item)) {
        linked = true;
        recordEventStart(*event, info.time, false);
    } else if (task.isValid() && m_host.taskHooks && m_host.taskHooks->facts) {
        const TaskSourceFacts facts = m_host.taskHooks->facts(task);
        QDateTime S = facts.start.value_or(QDateTime());
        QDateTime E = facts.displayEnd;
        if (info.item.metaType() == QMetaType::fromType<AppointmentRecord>()) {
            // An occurrence of a repeating task carries its own times.
            const auto record = info.item.value<AppointmentRecord>();
            if (facts.start && record.startTime.isValid()) {
                // The occurrence keeps the task's length: a task from 09:00 to 09:45 whose record
                // starts on 12 March at 09:00 ends that day at 09:45.
                E = plusWallClock(record.startTime, wallClockOffset(*facts.start, facts.displayEnd));
                S = record.startTime;
            }
        }
        m_fields.formerAllDay = facts.isAllDay;
        // A missing start or end is stored as empty, and onCalendarDrop then writes nothing.
        m_fields.formerStart = S.isValid() ? std::optional<QDateTime>(S) : std::nullopt;
        m_fields.formerEnd = E.isValid() ? std::optional<QDateTime>(facts.isAllDay ? normaliseAllDayEnd(E) : E)
                                         : std::nullopt;
        m_fields.grabOffset = 0ms;
        // The same day-based distance as for all-day events; a timed task keeps an offset of zero.
        if (facts.isAllDay && S.isValid() && info.time.isValid()) {
            QDateTime grabDay = info.time;
            grabDay.setTime(QTime(0, 0));
            m_fields.grabOffset = wallClockOffset(grabDay, S);
        }
    }
    // An item without a linked event gets the default length of tasks, one with a linked event
    // that of events.
    if (m_host.controller && m_host.controller->setDefaultDragDuration)
        m_host.controller->setDefaultDragDuration(int(defaultDuration(!linked).count()));
}

void ItemMoves::onItemDrop(const AppointmentDropInfo &info)
{
    const std::optional<EventEntity> moved = eventOf(info.item);
    if (!moved)
        return;
    dropEvent(*moved, info.dropTime, info.isAllDay, false);
}

void ItemMoves::dropEvent(const EventEntity &moved, const QDateTime &dropTime, bool dropAllDay, bool pane,
                          const QVariant &paneTask)
{
    const bool dup = altDuplicate();
    // Without Alt, a drop at the former start in the same all-day state changes nothing. A switch
    // between all-day and timed at the same time still counts as a move, and with Alt even a drop
    // in place makes a copy.
    if (!dup && m_fields.formerStart && dropTime == *m_fields.formerStart && m_fields.formerAllDay == dropAllDay)
        return;
    if (pane && m_host.taskHooks && m_host.taskHooks->recordCalendarUserAction)
        m_host.taskHooks->recordCalendarUserAction();
    // The event as it was before the drag (its occurrence where the drag began).
    EventEntity original = moved;
    if (m_fields.formerStart)
        original.occurrenceStart = m_fields.formerStart;
    if (m_fields.formerEnd)
        original.occurrenceEnd = m_fields.formerEnd;
    EventEntity copy;
    EventEntity previous = original;
    if (dup) {
        // The copy gets an id of its own and loses its recurrence and its ties to the original
        // series, so it stands as a single event.
        EventChanges changes;
        changes.id = generateLocalId();
        changes.removeRecurrence = true;
        changes.clearICalUID = true;
        changes.clearRecurringEventId = true;
        copy = copyWith(original, changes);
    } else {
        // A moved event may belong to a series, so the helper is given the tab's events and
        // returns both the event to change and the state to record as previous.
        const SeriesAwareCopy series =
            seriesAwareCopy(original, m_host.container ? tabEvents(*m_host.container, m_host.tab) : QList<EventEntity>());
        copy = series.copy;
        previous = series.previous;
    }
    // Only the drop time is snapped, before the offset is added, so a start off the quarter hour
    // survives. An event at 09:10 dragged from midnight to midnight in the month view stays at
    // 09:10.
    const QDateTime N = plusWallClock(snapToQuarterHour(dropTime), m_fields.grabOffset);
    const QDateTime E = endAfterDrop(N, dropAllDay, eventIsAllDay(copy), eventStartAt(copy), eventEndAt(copy),
                                     defaultDuration(false));
    moveEventTimes(copy, N, E, dropAllDay, zoneName());
    // writeEvent reads both former times without a test, so this check must come before it. Until
    // here only the local copy has changed.
    if (!m_fields.formerStart || !m_fields.formerEnd)
        return;
    // The mails and messages linked to the copied event go with the copy, on a task of its own.
    const std::shared_ptr<CalendarTaskHooks> &hooks = m_host.taskHooks;
    // Runs before the write, when the copy already has its new id and times.
    if (dup && pane && paneTask.isValid() && hooks && hooks->hasLinks && hooks->hasLinks(paneTask)
        && hooks->linkTaskToEventCopy)
        hooks->linkTaskToEventCopy(paneTask, copy, m_host.tab, *m_fields.formerStart, *m_fields.formerEnd);
    // A copy has no previous state; a move passes the one chosen above.
    writeEvent(dup, copy, dup ? std::nullopt : std::optional<EventEntity>(previous));
}

void ItemMoves::onCalendarDrop(const AppointmentDropInfo &info)
{
    // Cleared before anything else, so each early return below also ends the drag.
    m_fields.draggingItem = false;
    const bool dup = altDuplicate();
    if (!dup && m_fields.formerStart && info.dropTime == *m_fields.formerStart
        && m_fields.formerAllDay == info.isAllDay) {
        // The engine's copy beside the item: one of the two goes.
        if (m_host.tasks && m_host.tasks->appointments) {
            QList<QVariant> &list = *m_host.tasks->appointments;
            const std::optional<QString> id = info.item.metaType() == QMetaType::fromType<AppointmentRecord>()
                                                  ? info.item.value<AppointmentRecord>().id
                                                  : std::nullopt;
            qsizetype last = -1;
            int count = 0;
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QVariant &object = list.at(i);
                std::optional<QString> objectId;
                if (object.metaType() == QMetaType::fromType<AppointmentRecord>())
                    objectId = object.value<AppointmentRecord>().id;
                else if (i < m_host.tasks->appointments->size())
                    objectId = m_host.tasks->fieldsAt(i).id;
                // Without the test for `id`, a dropped item that has none would match every object
                // that has none.
                if (id && objectId == id) {
                    ++count;
                    last = i;
                }
            }
            // The last match goes and the earlier one stays: with the ids A, B, A the count is 2
            // and index 2 is removed, which leaves A, B. The listeners are told because the list
            // was changed directly.
            if (count >= 2) {
                const QVariant removed = list.takeAt(last);
                m_host.tasks->notifyListeners(CalendarDataSourceAction::remove, {removed});
            }
        }
        return;
    }
    const QVariant task = startedTaskOf(info.item);
    // A linked event takes precedence: the event is moved or copied, and the task goes along only
    // for its links. The rest of this method handles tasks without an event.
    if (const std::optional<EventEntity> event = linkedEventOf(task, info.item)) {
        dropEvent(*event, info.dropTime, info.isAllDay, true, task);
        return;
    }
    if (!task.isValid() || !m_host.taskHooks || !m_host.taskHooks->facts)
        return;
    // Copying and moving use separate hooks; if the one needed is not set, the drop ends before
    // any user action is recorded.
    if (dup ? !m_host.taskHooks->copyTask : !m_host.taskHooks->moveTask)
        return;
    if (m_host.taskHooks->recordTaskUserAction)
        m_host.taskHooks->recordTaskUserAction();
    const TaskSourceFacts facts = m_host.taskHooks->facts(task);
    const QDateTime N = plusWallClock(snapToQuarterHour(info.dropTime), m_fields.grabOffset);
    const QDateTime ownStart = facts.start.value_or(QDateTime());
    const QDateTime E = endAfterDrop(N, info.isAllDay, facts.isAllDay, ownStart, facts.displayEnd, defaultDuration(true));
    // The hooks below need both former times, so a task without a start or an end is not written.
    if (!m_fields.formerStart || !m_fields.formerEnd)
        return;
    ++m_writes;
    // Only the move receives a restorer; the copy hook gets the same times but no way back.
    if (dup)
        m_host.taskHooks->copyTask(task, N, E, info.isAllDay, m_host.tab, CalendarTaskEditSourceType::drag,
                                   *m_fields.formerStart, *m_fields.formerEnd);
    else
        m_host.taskHooks->moveTask(task, N, E, info.isAllDay, m_host.tab, CalendarTaskEditSourceType::drag,
                                   *m_fields.formerStart, *m_fields.formerEnd, restorer());
    if (m_host.taskHooks->rememberTaskCreated)
        m_host.taskHooks->rememberTaskCreated();
}

// Both former times must be set, as dropEvent ensures; they are read here without a test. Without
// a container nothing is written or counted.
void ItemMoves::writeEvent(bool isNew, const EventEntity &event, std::optional<EventEntity> previous)
{
    if (!m_host.container)
        return;
    ++m_writes;
    EventWrite write;
    write.isNew = isNew;
    write.event = event;
    write.previous = std::move(previous);
    write.occurrenceStart = *m_fields.formerStart;
    write.occurrenceEnd = *m_fields.formerEnd;
    writeEventChange(*m_host.container, m_host.tab, std::move(write), restorer());
}

std::function<void()> ItemMoves::restorer()
{
    // The QPointer turns null when the context object is destroyed, so a callback that arrives
    // after that does not touch `this`.
    QPointer<QObject> alive = m_context.get();
    return [this, alive] {
        if (alive)
            restore();
    };
}

void ItemMoves::restore()
{
    // A host with its own way to restore replaces the default below completely.
    if (m_host.restoreItems) {
        m_host.restoreItems();
        return;
    }
    // The events the screen set last (the engine changed only the shown objects): a change
    // the controller kept has been set since, one it did not keep goes back.
    if (m_host.events)
        m_host.events->setEvents(QList<EventEntity>(m_host.events->events()));
}

} // namespace quorin::calendar_view
