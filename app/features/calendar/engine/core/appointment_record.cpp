#include "app/features/calendar/engine/core/appointment_record.h"

namespace quorin::calendar_engine {

AppointmentRecord appointmentRecordFromItem(const CalendarItem &item)
{
    AppointmentRecord record;
    record.startTime = item.startTime;
    record.endTime = item.endTime;
    record.isAllDay = item.isAllDay;
    record.subject = item.subject;
    record.color = item.color;
    record.recurrenceRule = item.recurrenceRule;
    record.recurrenceExceptionDates = item.recurrenceExceptionDates;
    record.recurrenceId = item.recurrenceId;
    record.id = item.id;
    if (record.recurrenceId) {
        record.recurrenceRule.reset();
        record.appointmentType = AppointmentType::changedOccurrence;
    } else if (record.recurrenceRule && !record.recurrenceRule->isEmpty()) {
        record.appointmentType = AppointmentType::pattern;
    }
    return record;
}

} // namespace quorin::calendar_engine
