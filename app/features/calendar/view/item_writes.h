#pragma once

// The time rules of moving and resizing calendar items, and the one way a moved or
// resized event is written: through the tab's event controllers, after which the items
// on screen follow what the controller kept (a refused or unsaved change goes back).

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace quorin::calendar_engine {
class EventDataSource;
}

namespace quorin::calendar_view {

// The nearest quarter hour on the wall clock (halves away from zero, seconds cut off):
// 10:07:59 gives 10:00, 10:08 gives 10:15; 23:53 gives 00:00 of the next day.
QDateTime snapToQuarterHour(const QDateTime &t);

// An all-day end that is not exactly midnight becomes midnight of the following day.
QDateTime normaliseAllDayEnd(const QDateTime &end);

// Whole calendar days from `start`'s date to `end`'s date, at least one: the length of an
// all-day item whatever the clocks do in between.
int allDaySpanDays(const QDateTime &start, const QDateTime &end);

// The end of an item dropped at `newStart`: into the all-day area one day; out of it the
// default duration; all-day to all-day the same number of calendar days (at least one);
// timed to timed the same wall-clock length in whole minutes.
QDateTime endAfterDrop(const QDateTime &newStart, bool dropAllDay, bool itemAllDay, const QDateTime &ownStart,
                       const QDateTime &ownEnd, std::chrono::minutes defaultDuration);

// The shortest item a resize leaves: a quarter hour, or one day for all-day items.
inline constexpr std::chrono::minutes kShortestTimedItem{15};

// The times a resize writes: all-day edges on midnights (an end past midnight takes the
// whole day), timed edges on quarter hours; both edges snap independently, and when they
// meet the edge that moved gives way, so that the item keeps the shortest length.
struct ResizedTimes {
    QDateTime start;
    QDateTime end;
};
ResizedTimes snapResizedTimes(const QDateTime &start, const QDateTime &end, bool isAllDay,
                              const std::optional<QDateTime> &formerStart);

// The wall-clock distance from `from` to `to` and the time that far from `t`: whole days
// stay calendar days across a daylight-saving change.
std::chrono::milliseconds wallClockOffset(const QDateTime &from, const QDateTime &to);
QDateTime plusWallClock(const QDateTime &t, std::chrono::milliseconds offset);

// The event an engine callback hands over (an event, an item's key or an occurrence
// record), with the occurrence's own times.
std::optional<EventEntity> eventOfItem(const QVariant &item, const calendar_engine::EventDataSource &source);

// The end of the occurrence that starts at `occurrenceStart`: its event's own length,
// for an all-day event as calendar days.
QDateTime occurrenceEndOf(const EventEntity &event, const QDateTime &occurrenceStart);

// What a moved or resized event is written with and how the screen is told afterwards.
struct EventWrite {
    bool isNew = false;
    EventEntity event;
    std::optional<EventEntity> previous;
    QDateTime occurrenceStart;
    QDateTime occurrenceEnd;
};

// The copy of `moved` a drop or resize writes and the version of it the save compares
// with. A separate occurrence of a series carries its series' rule in both, so that the
// save asks which occurrences the change applies to; when the series is not among the
// loaded events, only this occurrence changes (its own record, without any rule).
struct SeriesAwareCopy {
    EventEntity copy;
    EventEntity previous;
    bool seriesFound = true;
};
SeriesAwareCopy seriesAwareCopy(const EventEntity &moved, const QList<EventEntity> &tabEvents);

// Writes through saveOrDeleteEventWithUndo (its snack offers Undo; no creation source) and, once the
// controller settled, calls `afterSettled`, which puts the screen's items back to the
// controller's list (so a change the service refused, or one whose scope question was
// dismissed, does not stay on screen).
void writeEventChange(state::ProviderContainer &container, TabType tab, EventWrite write,
                      std::function<void()> afterSettled);

// The events the tab's controller holds now (empty without one).
QList<EventEntity> tabEvents(state::ProviderContainer &container, TabType tab);

} // namespace quorin::calendar_view
