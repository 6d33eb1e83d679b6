#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace quorin::calendar_engine {

class EngineDataSource;

// One item per object (the data source's appointments unless `objects` is given; indices
// are still looked up in the appointments), timed in the view's zone.
QList<CalendarItem> buildCalendarItems(const EngineDataSource &dataSource, const std::optional<QString> &viewZone,
                                       const std::optional<QList<QVariant>> &objects = std::nullopt);

CalendarItem calendarItemFromObject(const QVariant &object, const EngineDataSource &dataSource,
                                    const std::optional<QString> &viewZone);

// A timed item whose end lies before its start ends 30 minutes after it.
void ensureMinimumEnd(CalendarItem &item, const std::optional<QString> &viewZone);

} // namespace quorin::calendar_engine
