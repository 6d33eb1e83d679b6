/*
 * Turns a resize into at most one write. A start handler stores the item's times before the
 * gesture in m_fields; the end handler snaps the edges the engine reports, uses the stored start
 * to tell which edge moved, and writes only if both stored times are there. In the pane, an item
 * that resolves to an event goes through resizeEvent like one on the screen, and other tasks go
 * through the task hooks.
 */
#include "app/features/calendar/view/item_moves.h"

#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/item_writes.h"

namespace quorin::calendar_view {

using namespace calendar_engine;

void ItemMoves::onResizeStart(const ResizeStartInfo &info)
{
    const std::optional<EventEntity> event = eventOf(info.item);
    if (!event)
        return;
    m_fields.formerStart = event->occurrenceStart;
    // An all-day end inside a day is stored as the next midnight, so 23:59 on the 12th becomes
    // 00:00 on the 13th.
    m_fields.formerEnd = eventIsAllDay(*event) && event->occurrenceEnd ? normaliseAllDayEnd(*event->occurrenceEnd)
                                                                       : event->occurrenceEnd;
}

void ItemMoves::onResizeEnd(const ResizeEndInfo &info)
{
    const std::optional<EventEntity> event = eventOf(info.item);
    if (!event)
        return;
    resizeEvent(*event, info.start, info.end);
}

void ItemMoves::resizeEvent(const EventEntity &moved, const QDateTime &start, const QDateTime &end)
{
    // Both versions begin with the times stored at the resize start. moveEventTimes then changes
    // only the copy, so the previous version still shows where the item was.
    EventEntity original = moved;
    if (m_fields.formerStart)
        original.occurrenceStart = m_fields.formerStart;
    if (m_fields.formerEnd)
        original.occurrenceEnd = m_fields.formerEnd;
    const SeriesAwareCopy series = seriesAwareCopy(original, tabEvents(*m_host.container, m_host.tab));
    EventEntity copy = series.copy;
    const bool allDay = eventIsAllDay(copy);
    const ResizedTimes times = snapResizedTimes(start, end, allDay, m_fields.formerStart);
    moveEventTimes(copy, times.start, times.end, allDay, zoneName());
    if (!m_fields.formerStart || !m_fields.formerEnd)
        return;
    writeEvent(false, copy, series.previous);
}

void ItemMoves::onPaneResizeStart(const ResizeStartInfo &info)
{
    const QVariant task = taskOf(info.item);
    m_fields.draggedTask = task;
    if (linkedEventOf(task, info.item)) {
        onResizeStart(info);
        return;
    }
    if (!task.isValid() || !m_host.taskHooks || !m_host.taskHooks->facts)
        return;
    const TaskSourceFacts facts = m_host.taskHooks->facts(task);
    QDateTime S = facts.start.value_or(QDateTime());
    QDateTime E = facts.displayEnd;
    // The facts hold the task's own times, while the record names the occurrence being resized, so
    // the task's length is laid onto the record's start. Facts of 09:00 to 10:00 on the 3rd and a
    // record at 09:00 on the 10th store 09:00 and 10:00 on the 10th.
    if (info.item.metaType() == QMetaType::fromType<AppointmentRecord>() && facts.start) {
        const auto record = info.item.value<AppointmentRecord>();
        if (record.startTime.isValid()) {
            E = plusWallClock(record.startTime, wallClockOffset(*facts.start, facts.displayEnd));
            S = record.startTime;
        }
    }
    // A task without a start leaves S invalid and formerStart empty, which makes the resize end
    // return before it writes.
    m_fields.formerStart = S.isValid() ? std::optional<QDateTime>(S) : std::nullopt;
    m_fields.formerEnd = E.isValid() ? std::optional<QDateTime>(facts.isAllDay ? normaliseAllDayEnd(E) : E)
                                     : std::nullopt;
}

void ItemMoves::onPaneResizeEnd(const ResizeEndInfo &info)
{
    const QVariant task = startedTaskOf(info.item);
    if (const std::optional<EventEntity> event = linkedEventOf(task, info.item)) {
        resizeEvent(*event, info.start, info.end);
        return;
    }
    if (!task.isValid() || !m_host.taskHooks || !m_host.taskHooks->facts || !m_host.taskHooks->moveTask)
        return;
    const bool allDay = m_host.taskHooks->facts(task).isAllDay;
    const ResizedTimes times = snapResizedTimes(info.start, info.end, allDay, m_fields.formerStart);
    if (!m_fields.formerStart || !m_fields.formerEnd)
        return;
    // Counted only once every check has passed, just before the hook takes over.
    ++m_writes;
    m_host.taskHooks->moveTask(task, times.start, times.end, allDay, m_host.tab, CalendarTaskEditSourceType::drag,
                               *m_fields.formerStart, *m_fields.formerEnd, restorer());
}

} // namespace quorin::calendar_view
