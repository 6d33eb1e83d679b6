/*
 * Puts one occurrence's start and end on a copy of an event, leaving the caller's event untouched
 * and passing an absent event through as absent.
 */
#include "app/features/calendar/application/calendar_task_occurrences.h"

namespace quorin {

std::optional<EventEntity> eventWithOccurrence(const std::optional<EventEntity> &event,
                                               const std::pair<QDateTime, QDateTime> &occurrence)
{
    if (!event)
        return std::nullopt;
    EventEntity copy = *event;
    copy.occurrenceStart = occurrence.first;
    copy.occurrenceEnd = occurrence.second;
    return copy;
}

} // namespace quorin
