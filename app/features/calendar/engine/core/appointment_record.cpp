/*
 * Turns a laid-out calendar item into the public appointment value and hashes such values. The
 * conversion copies the fields first and then settles the appointment type from the two recurrence
 * fields.
 */
#include "app/features/calendar/engine/core/appointment_record.h"

#include <QHash>

namespace quorin::calendar_engine {

size_t qHash(const AppointmentRecord &r, size_t seed)
{
    // An absent string hashes like an empty one although equality tells them apart; such records
    // merely collide.
    seed = qHashMulti(seed, r.startTime, r.endTime, r.isAllDay, r.subject, r.color.rgba64(),
                      r.recurrenceRule.value_or(QString()), r.recurrenceId.value_or(QString()), r.id.value_or(QString()),
                      int(r.appointmentType));
    if (r.recurrenceExceptionDates)
        seed = qHashRange(r.recurrenceExceptionDates->begin(), r.recurrenceExceptionDates->end(), seed);
    return seed;
}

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
    // The recurrence id is tested for presence only, so even an empty one wins over a rule. An
    // empty rule leaves the type normal.
    if (record.recurrenceId) {
        record.recurrenceRule.reset();
        record.appointmentType = AppointmentType::changedOccurrence;
    } else if (record.recurrenceRule && !record.recurrenceRule->isEmpty()) {
        record.appointmentType = AppointmentType::pattern;
    }
    return record;
}

} // namespace quorin::calendar_engine
