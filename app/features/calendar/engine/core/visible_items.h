#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::calendar_engine {

// The start is inside the range, or it is not after the range start and the item is
// still running on the range start's date.
bool itemOverlapsRange(const QDateTime &start, const QDateTime &end, const QDateTime &rangeStart,
                       const QDateTime &rangeEnd);
// Both actual times within the range at day precision.
bool isItemWithinRange(const CalendarItem &item, const QDateTime &rangeStart, const QDateTime &rangeEnd);

// The items of the dates first..last re-timed into the view's zone, series replaced by
// their occurrences, and cut at midnight (split on) or at the range's edges (month or
// timeline views). Rewrites the actual and exact times of `items`.
QList<CalendarItem> visibleItemsInRange(QDate first, QDate last, QList<CalendarItem> &items,
                                        const std::optional<QString> &viewZone, bool monthOrTimeline,
                                        bool splitAtMidnight = true);

} // namespace quorin::calendar_engine
