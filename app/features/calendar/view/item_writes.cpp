/*
 * Holds the time arithmetic and the write path for moved and resized events. eventOfItem turns
 * what the engine hands over into an event with its occurrence's times, seriesAwareCopy makes two
 * equal versions of it, and the caller moves the times of one before writeEventChange saves the
 * pair. Lengths are measured and added on the wall clock, so an item keeps its clock times across
 * a daylight-saving change. The callback given to writeEventChange runs after the save has
 * settled, whatever its result.
 */
#include "app/features/calendar/view/item_writes.h"

#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_list_steps.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

#include <QObject>
#include <QPointer>

#include <algorithm>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

namespace {

// Changes a copy of `t` instead of building a new QDateTime, so the result stays in the time zone
// of `t`.
QDateTime atTime(const QDateTime &t, QDate date, QTime time)
{
    QDateTime moved = t;
    moved.setDate(date);
    moved.setTime(time);
    return moved;
}

constexpr std::chrono::milliseconds kDay = 24h;

} // namespace

QDateTime snapToQuarterHour(const QDateTime &t)
{
    const QTime time = t.time();
    const int minutes = time.hour() * 60 + time.minute();
    // Works in half minutes so that the 7.5 minute midpoint stays a whole number. 23:52 is minute
    // 1432, and (2864 + 15) / 30 gives 95 quarters, or 23:45; 23:53 gives 96 quarters, which is
    // 24:00 and needs the next day below.
    const int quarters = (minutes * 2 + 15) / 30;
    const int snapped = quarters * 15;
    if (snapped >= 24 * 60)
        return atTime(t, t.date().addDays(1), QTime(0, 0));
    return atTime(t, t.date(), QTime(snapped / 60, snapped % 60));
}

QDateTime normaliseAllDayEnd(const QDateTime &end)
{
    if (end.time() == QTime(0, 0))
        return end;
    return atTime(end, end.date().addDays(1), QTime(0, 0));
}

std::chrono::milliseconds wallClockOffset(const QDateTime &from, const QDateTime &to)
{
    return calendar_engine::wallClockDifference(from, to);
}

QDateTime plusWallClock(const QDateTime &t, std::chrono::milliseconds offset)
{
    return calendar_engine::addWallClockDuration(t, offset);
}

int allDaySpanDays(const QDateTime &start, const QDateTime &end)
{
    // Whole days of the wall clock: a day that has 23 or 25 hours still counts as one.
    const std::chrono::milliseconds length = wallClockOffset(start, end);
    // The division drops a part day and the floor of one covers equal or reversed times: Monday
    // 00:00 to Wednesday 00:00 gives 2, Monday 09:00 to 17:00 gives 1.
    return std::max<int>(1, int(length / kDay));
}

QDateTime endAfterDrop(const QDateTime &newStart, bool dropAllDay, bool itemAllDay, const QDateTime &ownStart,
                       const QDateTime &ownEnd, std::chrono::minutes defaultDuration)
{
    // A change between the timed and all-day areas is settled first, because the item's own length
    // means nothing in the other area.
    if (dropAllDay != itemAllDay)
        return dropAllDay ? newStart.addDays(1) : plusWallClock(newStart, defaultDuration);
    if (dropAllDay)
        return newStart.addDays(allDaySpanDays(ownStart, ownEnd));
    const auto length = std::chrono::duration_cast<std::chrono::minutes>(wallClockOffset(ownStart, ownEnd));
    // An end before its start counts as length zero, so the dropped item never ends before it
    // begins.
    return plusWallClock(newStart, std::max(length, 0min));
}

ResizedTimes snapResizedTimes(const QDateTime &start, const QDateTime &end, bool isAllDay,
                              const std::optional<QDateTime> &formerStart)
{
    ResizedTimes times;
    if (isAllDay) {
        times.start = atTime(start, start.date(), QTime(0, 0));
        times.end = atTime(end, end.date(), QTime(0, 0));
        if (end.time().hour() != 0)
            times.end = times.end.addDays(1);
        // The end is exclusive, so equal dates would leave no day at all. For an item from the
        // 10th to the 12th whose start is dragged to the 13th, the start becomes the 11th; if the
        // start date did not change, or no former start is known, the end moves to one day after
        // the start.
        if (times.end.date() <= times.start.date()) {
            const bool startMoved = formerStart && formerStart->date() != times.start.date();
            if (startMoved)
                times.start = times.end.addDays(-1);
            else
                times.end = times.start.addDays(1);
        }
        return times;
    }
    times.start = snapToQuarterHour(start);
    times.end = snapToQuarterHour(end);
    if (wallClockOffset(times.start, times.end) < kShortestTimedItem) {
        // The former start is snapped before comparing, otherwise an item that began at 10:05
        // would seem to have a moved start when only its end was dragged. With 10:00 to 11:00, an
        // end dragged to 10:05 snaps to 10:00 and becomes 10:15, while a start dragged to 11:05
        // snaps to 11:00 and becomes 10:45.
        const bool startMoved = formerStart && snapToQuarterHour(*formerStart) != times.start;
        if (startMoved)
            times.start = plusWallClock(times.end, -kShortestTimedItem);
        else
            times.end = plusWallClock(times.start, kShortestTimedItem);
    }
    return times;
}

QDateTime occurrenceEndOf(const EventEntity &event, const QDateTime &occurrenceStart)
{
    const QDateTime ownStart = eventStartAt(event);
    const QDateTime ownEnd = eventEndAt(event);
    if (eventIsAllDay(event))
        return occurrenceStart.addDays(allDaySpanDays(ownStart, ownEnd));
    return plusWallClock(occurrenceStart, std::max(wallClockOffset(ownStart, ownEnd), std::chrono::milliseconds(0)));
}

std::optional<EventEntity> eventOfItem(const QVariant &item, const calendar_engine::EventDataSource &source)
{
    // An event that already carries occurrence times keeps them; only missing ones are filled in,
    // the start first because the end is computed from it.
    if (item.metaType() == QMetaType::fromType<EventEntity>()) {
        EventEntity event = item.value<EventEntity>();
        if (!event.occurrenceStart)
            event.occurrenceStart = eventStartAt(event);
        if (!event.occurrenceEnd)
            event.occurrenceEnd = occurrenceEndOf(event, *event.occurrenceStart);
        return event;
    }
    if (item.metaType() == QMetaType::fromType<calendar_engine::AppointmentRecord>()) {
        const auto record = item.value<calendar_engine::AppointmentRecord>();
        std::optional<EventEntity> event = source.eventForOccurrence(record);
        if (!event)
            return std::nullopt;
        // The views show short and all-day items longer than they are; the occurrence
        // ends where its event's own length ends.
        event->occurrenceEnd = occurrenceEndOf(*event, *event->occurrenceStart);
        return event;
    }
    // A key names no particular occurrence, so the event's own start stands for it.
    if (const EventEntity *event = source.eventOf(item)) {
        EventEntity copy = *event;
        copy.occurrenceStart = eventStartAt(copy);
        copy.occurrenceEnd = occurrenceEndOf(copy, *copy.occurrenceStart);
        return copy;
    }
    return std::nullopt;
}

SeriesAwareCopy seriesAwareCopy(const EventEntity &moved, const QList<EventEntity> &tabEvents)
{
    const std::optional<QString> series = eventSeriesId(moved);
    if (!series || series->isEmpty())
        return {moved, moved, true};
    const auto master = std::find_if(tabEvents.cbegin(), tabEvents.cend(),
                                     [&](const EventEntity &event) { return eventId(event) == series; });
    std::optional<RecurrenceRule> rule;
    if (master != tabEvents.cend()) {
        // A rule that cannot be read is treated like a missing one: the move still goes ahead, for
        // this occurrence alone.
        try {
            rule = recurrenceRule(*master);
        } catch (...) {
            rule.reset();
        }
    }
    if (!rule)
        return {moved, moved, false};
    EventChanges changes;
    changes.rule = rule;
    // The copy is the same version; the write raises the sequence once.
    changes.sequence = eventSequence(moved);
    // Both versions get the same rule and sequence, so the rule itself does not show up as a
    // change when the save compares them.
    return {copyWith(moved, changes), copyWith(moved, changes), true};
}

QList<EventEntity> tabEvents(state::ProviderContainer &container, TabType tab)
{
    // Without a controller the list is empty, and seriesAwareCopy then reports the series of a
    // separate occurrence as not found.
    const auto controller = container.notifierIfExists(calendarEventListControllerProvider(tab));
    return controller ? controller->events() : QList<EventEntity>();
}

namespace {

// `write` and `afterSettled` are taken by value so that they live in the coroutine while it is
// suspended.
QCoro::Task<> writeAndSettle(state::ProviderContainer &container, TabType tab, EventWrite write,
                             std::function<void()> afterSettled)
{
    EventChangeOptions options;
    options.withSnack = true;
    auto saving = saveOrDeleteEventWithUndo(container, write.isNew, write.event, write.previous, write.occurrenceEnd,
                                            write.occurrenceStart, tab, options);
    const UnitResult saved = co_await saving;
    // The result is not examined: a refused save needs the callback as much as a kept one, since
    // the screen still shows the dragged times.
    Q_UNUSED(saved);
    if (afterSettled && !container.isDisposed())
        afterSettled();
}

} // namespace

// Returns without waiting for the save, so a caller that depends on the outcome must put that work
// in `afterSettled`.
void writeEventChange(state::ProviderContainer &container, TabType tab, EventWrite write,
                      std::function<void()> afterSettled)
{
    startTask(writeAndSettle(container, tab, std::move(write), std::move(afterSettled)), "writing a moved event");
}

} // namespace quorin::calendar_view
