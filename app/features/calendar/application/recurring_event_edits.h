#pragma once

// The pieces of a change to a recurring event in the scope the user chose: the series
// master of what was edited, the id of one occurrence, the rule that ends a series before
// an occurrence, and the texts of an event that a series copy carries over.

#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// The master of `previous`: itself when it has no series id, else the event of `events`
// whose id is that series id (none when it is not loaded).
std::optional<EventEntity> seriesMasterOf(const EventEntity &previous, const QList<EventEntity> &events);

// A displayed occurrence: the series id, "_" and the UTC start as yyyyMMddTHHmmssZ
// ("abc_20240115T093000Z"); a stored exception: its own id.
QString occurrenceIdOf(const EventEntity &previous, const QDateTime &occurrenceStart);

// The rule that ends the series starting at `masterStart` before `cutPoint`: COUNT set to
// the occurrences before it when the rule counts, else UNTIL at the last of them (UTC).
// None when no occurrence comes before the cut point.
std::optional<RecurrenceRule> cutRecurrenceRule(const RecurrenceRule &rule, const QDateTime &masterStart,
                                                const QDateTime &cutPoint);

// The series times after one occurrence moved: the master's date moved by the calendar
// days the occurrence moved, at the edited time of day.
QDateTime movedSeriesTime(const QDateTime &masterTime, const QDateTime &occurrenceTime, const QDateTime &editedTime);

// Google "iCalUID", Graph "iCalUId".
std::optional<QString> eventICalUid(const EventEntity &event);
// Google "description", Graph "bodyPreview".
std::optional<QString> eventDescription(const EventEntity &event);
// Google "location", Graph "location.displayName".
std::optional<QString> eventLocation(const EventEntity &event);
// Graph "onlineMeeting.joinUrl", Google "hangoutLink".
std::optional<QString> eventConference(const EventEntity &event);
// Graph "originalStartTimeZone" else "originalEndTimeZone"; Google the start's zone, else
// the end's.
std::optional<QString> eventTimeZone(const EventEntity &event);

} // namespace quorin
