#include "app/features/calendar/engine/sources/event_data_source.h"

#include "app/features/calendar/engine/sources/task_data_source.h"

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
    m_firstIndexOfKey.clear();
    for (const EventEntity &event : m_events) {
        const QString key = eventKey(event);
        if (!m_firstIndexOfKey.contains(key))
            m_firstIndexOfKey.insert(key, keys.size());
        keys.append(key);
    }
    appointments = keys;
    notifyListeners(CalendarDataSourceAction::reset, {});
}

qsizetype EventDataSource::indexOf(const QVariant &object) const
{
    // The list may have been changed since setEvents: a position is trusted only when it
    // still holds the key.
    const qsizetype index = object.metaType() == QMetaType::fromType<QString>()
                                ? m_firstIndexOfKey.value(object.toString(), -1)
                                : -1;
    if (index >= 0 && appointments && index < appointments->size() && appointments->at(index) == object)
        return index;
    return EngineDataSource::indexOf(object);
}

const EventEntity *EventDataSource::eventOf(const QVariant &object) const
{
    const qsizetype index = indexOf(object);
    return index >= 0 && index < m_events.size() ? &m_events[index] : nullptr;
}

namespace {

QString itemIdOf(const EventEntity &event, qsizetype index)
{
    return eventKey(event) + QLatin1Char('_') + QString::number(index);
}

} // namespace

std::optional<EventEntity> EventDataSource::eventForOccurrence(const AppointmentRecord &record) const
{
    if (!record.id)
        return std::nullopt;
    const qsizetype cut = record.id->lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    const qsizetype index = cut < 0 ? -1 : record.id->mid(cut + 1).toLongLong(&ok);
    if (!ok || index < 0 || index >= m_events.size() || itemIdOf(m_events.at(index), index) != *record.id)
        return std::nullopt;
    EventEntity copy = m_events.at(index);
    copy.occurrenceStart = record.startTime;
    copy.occurrenceEnd = record.endTime;
    return copy;
}

std::optional<QVariant> EventDataSource::objectForOccurrence(const AppointmentRecord &record) const
{
    if (std::optional<EventEntity> copy = eventForOccurrence(record))
        return QVariant::fromValue(std::move(*copy));
    return std::nullopt;
}

QDateTime EventDataSource::startTimeAt(qsizetype index) const { return eventStartAt(m_events.at(index)); }

QDateTime EventDataSource::endTimeAt(qsizetype index) const
{
    const EventEntity &event = m_events.at(index);
    return endFitForViews(eventStartAt(event), eventEndAt(event), eventIsAllDay(event));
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
    fields.subject = eventTitle(event).value_or(QStringLiteral("New Event"));
    fields.isAllDay = eventIsAllDay(event);
    fields.color = eventColor(event);
    fields.recurrenceId = eventSeriesId(event);
    fields.id = itemIdOf(event, index);
    return fields;
}

} // namespace quorin::calendar_engine
