#pragma once

// The start, end and all-day rules that the event popup's time row and the event
// editor's date section share.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorin::calendar_editor {

struct EventTimes {
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    // The last timed start and end, restored when all-day is switched off.
    QDateTime timedStart;
    QDateTime timedEnd;

    bool operator==(const EventTimes &) const = default;
};

// A new start: a timed event keeps its length and remembers the new times; an all-day
// event becomes the one day `start`.
EventTimes withNewStart(EventTimes times, const QDateTime &start);
// A new end: a timed event whose start lies after it starts `defaultMinutes` before it;
// an all-day event's start follows an end before it.
EventTimes withNewEnd(EventTimes times, const QDateTime &end, int defaultMinutes);
// All-day flipped. Timed again: the days keep, the remembered times of day come back;
// with `endAfterStart` an end that falls before the start moves one day on. All-day: the
// start's day to the end's day (at least the start's), both at midnight.
EventTimes withAllDayToggled(EventTimes times, bool endAfterStart);
// The end at `minutes` after the start (remembered as the timed end).
EventTimes withDuration(EventTimes times, int minutes);

// The whole minutes from start to end.
qint64 eventLengthMinutes(const EventTimes &times);
// "45m", "1h", "1h 15m".
QString durationPresetLabel(int minutes);

// Whether a read-only event shows its guests: always without an event or for an Outlook
// event; for a Google event unless it says guests cannot see each other.
bool guestsVisible(bool hasEvent, bool isOutlook, std::optional<bool> guestsCanSeeOtherGuests);

} // namespace quorin::calendar_editor
