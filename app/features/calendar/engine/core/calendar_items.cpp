/*
 * Builds the engine's calendar items from the objects of a data source. Each item first gets its
 * source times, then the same times in the view's zone, then a corrected end if it ends before it
 * starts, and last the isSpanned flag, which depends on all of these. Lists of ready-made calendar
 * items take a shorter path that skips the field lookup.
 */
#include "app/features/calendar/engine/core/calendar_items.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

using namespace std::chrono_literals;

namespace quorin::calendar_engine {

namespace {

// All-day items keep their times unconverted, since a zone shift could move them to another date.
void timeInView(CalendarItem &item, const std::optional<QString> &viewZone)
{
    if (item.isAllDay) {
        item.actualStartTime = item.startTime;
        item.actualEndTime = item.endTime;
    } else {
        item.actualStartTime = convertTimeZone(item.startTime, std::nullopt, viewZone);
        item.actualEndTime = convertTimeZone(item.endTime, std::nullopt, viewZone);
    }
}

// The item must last a whole day both in the view's zone and in its source times.
bool spans(const CalendarItem &item)
{
    return isMultiDay(item.actualStartTime, item.actualEndTime) &&
           wholeDays(wallClockDifference(item.startTime, item.endTime)) >= 1;
}

} // namespace

// Needs the actual times, so timeInView has to run first. An end equal to the start is left alone.
void ensureMinimumEnd(CalendarItem &item, const std::optional<QString> &viewZone)
{
    if (item.isAllDay || !wallClockBefore(item.actualEndTime, item.actualStartTime))
        return;
    // The new end is computed in the view's zone, stored as a source time and then converted
    // again, so both ends describe the same moment: 10:00 to 09:00 becomes 10:00 to 10:30.
    item.endTime = convertTimeZone(addWallClockDuration(item.actualStartTime, 30min), viewZone, std::nullopt);
    item.actualEndTime = convertTimeZone(item.endTime, std::nullopt, viewZone);
}

CalendarItem calendarItemFromObject(const QVariant &object, const EngineDataSource &dataSource,
                                    const std::optional<QString> &viewZone)
{
    CalendarItem item;
    // A record carries its own fields; any other object is found in the data source and read by
    // index.
    if (object.metaType() == QMetaType::fromType<AppointmentRecord>()) {
        const AppointmentRecord record = object.value<AppointmentRecord>();
        item.startTime = record.startTime;
        item.endTime = record.endTime;
        item.isAllDay = record.isAllDay;
        item.subject = record.subject;
        item.color = record.color;
        item.recurrenceRule = record.recurrenceRule;
        item.recurrenceExceptionDates = record.recurrenceExceptionDates;
        item.recurrenceId = record.recurrenceId;
        item.id = record.id;
    } else {
        const qsizetype index = dataSource.indexOf(object);
        item.startTime = dataSource.startTimeAt(index);
        item.endTime = dataSource.endTimeAt(index);
        item.recurrenceRule = dataSource.recurrenceRuleAt(index);
        item.recurrenceExceptionDates = dataSource.exceptionDatesAt(index);
        const SourceObjectFields fields = dataSource.fieldsAt(index);
        item.subject = fields.subject;
        item.isAllDay = fields.isAllDay;
        item.color = fields.color;
        item.recurrenceId = fields.recurrenceId;
        item.id = fields.id;
    }
    // The source object is kept so that the item can later be matched with it, for instance on
    // removal. isSpanned is left for buildCalendarItems to set.
    item.data = object;
    timeInView(item, viewZone);
    ensureMinimumEnd(item, viewZone);
    return item;
}

QList<CalendarItem> buildCalendarItems(const EngineDataSource &dataSource, const std::optional<QString> &viewZone,
                                       const std::optional<QList<QVariant>> &objects)
{
    const std::optional<QList<QVariant>> &list = objects ? objects : dataSource.appointments;
    if (!list)
        return {};
    const LocalZonePass pass;
    QList<CalendarItem> items;
    items.reserve(list->size());
    // The first element decides the path for the whole list; the assertion below checks the others
    // in debug builds only.
    if (!list->isEmpty() && list->first().metaType() == QMetaType::fromType<CalendarItem>()) {
        for (const QVariant &object : *list) {
            Q_ASSERT_X(object.metaType() == QMetaType::fromType<CalendarItem>(), "buildCalendarItems",
                       "a list that begins with calendar items holds nothing else");
            CalendarItem item = object.value<CalendarItem>();
            // A calendar item is its own source, so a reference left from an earlier build is
            // dropped.
            item.data = QVariant();
            timeInView(item, viewZone);
            ensureMinimumEnd(item, viewZone);
            item.isSpanned = spans(item);
            items.append(std::move(item));
        }
        return items;
    }
    for (const QVariant &object : *list) {
        CalendarItem item = calendarItemFromObject(object, dataSource, viewZone);
        item.isSpanned = spans(item);
        items.append(std::move(item));
    }
    return items;
}

} // namespace quorin::calendar_engine
