#include "app/features/calendar/engine/sources/event_data_source.h"

#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_recurrence.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

using namespace std::chrono_literals;

namespace quorin::calendar_engine {

void EventDataSource::setEvents(QList<EventEntity> events)
{
    m_events = std::move(events);
    QList<QVariant> keys;
    keys.reserve(m_events.size());
    for (const EventEntity &event : m_events)
        keys.append(eventKey(event));
    appointments = keys;
    notifyListeners(CalendarDataSourceAction::reset, {});
}

const EventEntity *EventDataSource::eventOf(const QVariant &object) const
{
    const qsizetype index = appointments ? appointments->indexOf(object) : -1;
    return index >= 0 && index < m_events.size() ? &m_events[index] : nullptr;
}

std::optional<EventEntity> EventDataSource::eventForOccurrence(const AppointmentRecord &record) const
{
    for (const EventEntity &event : m_events) {
        if (record.id && eventId(event) == record.id) {
            EventEntity copy = event;
            moveEventTimes(copy, record.startTime, record.endTime, record.isAllDay);
            return copy;
        }
    }
    return std::nullopt;
}

QDateTime EventDataSource::startTimeAt(qsizetype index) const { return eventStartAt(m_events.at(index)); }

QDateTime EventDataSource::endTimeAt(qsizetype index) const
{
    const EventEntity &event = m_events.at(index);
    const QDateTime start = eventStartAt(event);
    QDateTime end = eventEndAt(event);
    const bool allDay = eventIsAllDay(event);
    if (allDay) {
        QDate last = end.date();
        if (last == start.date())
            last = last.addDays(1);
        // Midnight less an hour, on the wall clock.
        end = localWallClock(last.addDays(-1), QTime(23, 0));
    }
    if (!(end > start))
        end = allDay ? addWallClockDuration(start, 23h) : addWallClockDuration(start, 1h);
    const QDateTime shortest = addWallClockDuration(start, 30min);
    return end < shortest ? shortest : end;
}

std::optional<QString> EventDataSource::recurrenceRuleAt(qsizetype index) const
{
    return recurrenceRuleLine(m_events.at(index));
}

QList<QDateTime> EventDataSource::exceptionDatesAt(qsizetype index) const
{
    const EventEntity &event = m_events.at(index);
    const std::optional<QString> id = eventId(event);
    QList<QDateTime> dates;
    auto add = [&dates](const QDateTime &t) {
        if (t.isValid() && !dates.contains(t))
            dates.append(t);
    };
    if (id) {
        for (const EventEntity &other : m_events) {
            if (eventSeriesId(other) == id) {
                if (const std::optional<QDateTime> original = eventOriginalStart(other))
                    add(original->toLocalTime());
            }
        }
    }
    for (const QDateTime &t : eventExceptionDates(event))
        add(t.toLocalTime());
    return dates;
}

SourceObjectFields EventDataSource::fieldsAt(qsizetype index) const
{
    const EventEntity &event = m_events.at(index);
    SourceObjectFields fields;
    fields.subject = eventTitle(event).value_or(QString());
    fields.isAllDay = eventIsAllDay(event);
    fields.color = eventColor(event);
    fields.recurrenceId = eventSeriesId(event);
    fields.id = eventId(event);
    return fields;
}

} // namespace quorin::calendar_engine
