/*
 * Turns calendar items and drawn ranges into the values callbacks receive: an item becomes its
 * source object or a record of one occurrence, and two points in either order become an ordered
 * start and end.
 */
#include "app/features/calendar/engine/core/callback_details.h"

#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace quorin::calendar_engine {

QVariant publicObjectOf(const CalendarItem &item, const EngineDataSource *source, bool always)
{
    // An empty rule counts as not repeating, the same as no rule.
    const bool repeats = item.recurrenceRule && !item.recurrenceRule->isEmpty();
    if (!repeats && !always)
        return item.data;
    const AppointmentRecord record = appointmentRecordFromItem(item);
    // An object that is already a record needs no conversion by the source.
    if (item.data.metaType() == QMetaType::fromType<AppointmentRecord>() || !source)
        return QVariant::fromValue(record);
    if (std::optional<QVariant> own = source->objectForOccurrence(record))
        return *own;
    return QVariant::fromValue(record);
}

RangeSelectInfo monthRangeSelection(QDate from, QDate to, QPointF position, QPointF secondPosition)
{
    RangeSelectInfo info;
    info.start = localWallClock(std::min(from, to), QTime(0, 0));
    // The end is exclusive: cells 5 and 3 May give 3 May 00:00 to 6 May 00:00, and a single cell
    // gives one whole day.
    info.end = localWallClock(std::max(from, to).addDays(1), QTime(0, 0));
    info.isAllDay = true;
    info.position = position;
    info.secondPosition = secondPosition;
    return info;
}

RangeSelectInfo timeSlotRangeSelection(const QDateTime &from, const QDateTime &to, bool isAllDay, QPointF position,
                                       QPointF secondPosition)
{
    RangeSelectInfo info;
    info.start = std::min(from, to);
    const QDateTime later = std::max(from, to);
    if (isAllDay) {
        info.end = localWallClock(later.date().addDays(1), QTime(0, 0));
    } else {
        // Measured from the earlier point, so dragging back from 10:00 to 9:55 gives 9:55 to
        // 10:10.
        const QDateTime shortest = info.start.addSecs(15 * 60);
        info.end = later < shortest ? shortest : later;
    }
    info.isAllDay = isAllDay;
    info.position = position;
    info.secondPosition = secondPosition;
    return info;
}

} // namespace quorin::calendar_engine
