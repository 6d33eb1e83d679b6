#pragma once

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/engine_data_source.h"

#include <QHash>
#include <QList>

#include <optional>

namespace quorin::calendar_engine {

// The calendar's events as the engine reads them. The objects are the events' keys, so
// that an item finds its event again and a removal names it.
class EventDataSource : public EngineDataSource {
public:
    // Replaces the events and tells the listeners to start afresh.
    void setEvents(QList<EventEntity> events);
    const QList<EventEntity> &events() const { return m_events; }

    // The event an object stands for, or none.
    const EventEntity *eventOf(const QVariant &object) const;
    // The event of an occurrence (found by the item id it was made with), copied with the
    // occurrence's start and end; the provider event stays the series' own.
    std::optional<EventEntity> eventForOccurrence(const AppointmentRecord &record) const;
    std::optional<QVariant> objectForOccurrence(const AppointmentRecord &record) const override;

    qsizetype indexOf(const QVariant &object) const override;
    QDateTime startTimeAt(qsizetype index) const override;
    // All-day events end at 23:00 of their last day; an end not after the start becomes an
    // hour (a day less an hour when all-day) after it, and never less than 30 minutes.
    QDateTime endTimeAt(qsizetype index) const override;
    std::optional<QString> recurrenceRuleAt(qsizetype index) const override;
    // The series times of the list's separate instances of this event, then the event's
    // own exception dates, without repeats.
    QList<QDateTime> exceptionDatesAt(qsizetype index) const override;
    // "New Event" for an untitled event; the id is the event's key, "_" and its position.
    SourceObjectFields fieldsAt(qsizetype index) const override;

private:
    QList<EventEntity> m_events;
    // The first position of each key, so that building items does not search the list
    // once per event.
    QHash<QString, qsizetype> m_firstIndexOfKey;
    // What the engine reads of each event, read once per list: an event's times and texts
    // are parsed from its provider's fields, and items are built from the same list again
    // and again (zone rules loaded, another view, a reset).
    struct ReadEvent {
        QDateTime start;
        QDateTime end;
        std::optional<QString> rule;
        QList<QDateTime> exceptionDates;
        SourceObjectFields fields;
    };
    QList<ReadEvent> m_read;
};

// The end an event is shown with: an all-day event ends at 23:00 of its last day; an end
// not after the start becomes an hour (all-day: a day less an hour) after it; never less
// than 30 minutes after the start.
QDateTime endFitForViews(const QDateTime &start, const QDateTime &end, bool isAllDay);

} // namespace quorin::calendar_engine
