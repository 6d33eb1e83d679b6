#pragma once

// The copy of an event at one occurrence of its series, as the calendar screens show it.

#include "app/features/calendar/data/event_entity.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace quorin {

// The event with its occurrence start and end set to the pair; nothing for nothing. Only
// the occurrence changes: the copy is a view of the same stored event, so its Google
// sequence and its locally-changed flag stay as they are.
std::optional<EventEntity> eventWithOccurrence(const std::optional<EventEntity> &event,
                                               const std::pair<QDateTime, QDateTime> &occurrence);

} // namespace quorin
