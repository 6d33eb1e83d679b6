/*
 * Turns a list of events into answers the engine asks for by position, so that a list is parsed
 * once however often its items are built. setEvents reads each event into m_read, which runs
 * parallel to m_events and to the inherited list of key strings, and then announces a reset. The
 * getters by position only copy out of m_read. Lookups go two ways: by key, which finds the first
 * event with that key, or by item id, whose trailing position tells duplicates apart.
 */
#include "app/features/calendar/engine/sources/event_data_source.h"

#include "app/features/calendar/data/event_recurrence.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"

using namespace std::chrono_literals;

namespace quorin::calendar_engine {

QDateTime endFitForViews(const QDateTime &start, const QDateTime &end, bool isAllDay)
{
    // The end date of an all-day event counts as the day after its last one: 3 May to 5 May gives
    // 4 May 23:00. When start and end share a date, a day is added first, so 3 May to 3 May gives
    // 3 May 23:00, not 2 May.
    QDateTime fitted = end;
    if (isAllDay) {
        QDate last = end.date();
        if (last == start.date())
            last = last.addDays(1);
        // Midnight less an hour, on the wall clock.
        fitted = localWallClock(last.addDays(-1), QTime(23, 0));
    }
    // Reversed or empty spans are repaired before the minimum is applied, so a timed event from
    // 10:00 to 10:00 lasts until 11:00, while one from 10:00 to 10:10 is only stretched to 10:30
    // below.
    if (!(fitted > start))
        fitted = isAllDay ? addWallClockDuration(start, 23h) : addWallClockDuration(start, 1h);
    const QDateTime shortest = addWallClockDuration(start, 30min);
    return fitted < shortest ? shortest : fitted;
}

void EventDataSource::setEvents(QList<EventEntity> events)
{
    m_events = std::move(events);
    QList<QVariant> keys;
    keys.reserve(m_events.size());
    m_firstIndexOfKey.clear();
    QHash<QString, QList<QDateTime>> instanceStartsOfSeries;
    m_read.clear();
    m_read.reserve(m_events.size());
    for (const EventEntity &event : m_events) {
        const QString key = eventKey(event);
        // With repeated keys the first position stays, later ones do not overwrite it. The key is
        // appended at the end of the loop body, so keys.size() is this event's own position until
        // then.
        if (!m_firstIndexOfKey.contains(key))
            m_firstIndexOfKey.insert(key, keys.size());
        ReadEvent read;
        read.start = eventStartAt(event);
        read.fields.isAllDay = eventIsAllDay(event);
        read.end = endFitForViews(read.start, eventEndAt(event), read.fields.isAllDay);
        read.rule = recurrenceRuleLine(event);
        read.fields.subject = eventTitle(event).value_or(QStringLiteral("New Event"));
        read.fields.color = eventColor(event);
        read.fields.recurrenceId = eventSeriesId(event);
        // The position keeps ids distinct when keys repeat: key "a" at positions 0 and 2 gives
        // "a_0" and "a_2". eventForOccurrence takes the id apart again, so both must keep the same
        // form.
        read.fields.id = key + QLatin1Char('_') + QString::number(keys.size());
        if (read.fields.recurrenceId) {
            if (const std::optional<QDateTime> original = eventOriginalStart(event))
                instanceStartsOfSeries[*read.fields.recurrenceId].append(original->toLocalTime());
        }
        m_read.append(std::move(read));
        keys.append(key);
    }
    // The series times of the list's separate instances of each series, then the event's
    // own exception dates, without repeats.
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        // This needs a second pass, because a separate instance may stand before or after its
        // series in the list.
        QList<QDateTime> &dates = m_read[i].exceptionDates;
        auto add = [&dates](const QDateTime &t) {
            if (t.isValid() && !dates.contains(t))
                dates.append(t);
        };
        if (const std::optional<QString> id = eventId(m_events.at(i))) {
            for (const QDateTime &original : instanceStartsOfSeries.value(*id))
                add(original);
        }
        for (const QDateTime &t : eventExceptionDates(m_events.at(i)))
            add(t.toLocalTime());
    }
    // The keys go in only once m_read is complete, and the listeners are told last, so one that
    // reads back at once finds all the lists in step.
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

// The pointer leads into m_events and must not be kept across a call of setEvents.
const EventEntity *EventDataSource::eventOf(const QVariant &object) const
{
    const qsizetype index = indexOf(object);
    return index >= 0 && index < m_events.size() ? &m_events[index] : nullptr;
}

std::optional<EventEntity> EventDataSource::eventForOccurrence(const AppointmentRecord &record) const
{
    if (!record.id)
        return std::nullopt;
    // The last underscore is the one that counts, since a key may hold some itself: "a_b_3" gives
    // position 3. Without an underscore ok stays false and nothing is found.
    const qsizetype cut = record.id->lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    const qsizetype index = cut < 0 ? -1 : record.id->mid(cut + 1).toLongLong(&ok);
    // Comparing the whole id turns away a record made from an earlier list whose position now
    // belongs to another event.
    if (!ok || index < 0 || index >= m_events.size() || m_read.at(index).fields.id != record.id)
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

// Here and in the getters below, index must lie within the list last given to setEvents.
QDateTime EventDataSource::startTimeAt(qsizetype index) const { return m_read.at(index).start; }

QDateTime EventDataSource::endTimeAt(qsizetype index) const { return m_read.at(index).end; }

std::optional<QString> EventDataSource::recurrenceRuleAt(qsizetype index) const { return m_read.at(index).rule; }

QList<QDateTime> EventDataSource::exceptionDatesAt(qsizetype index) const { return m_read.at(index).exceptionDates; }

SourceObjectFields EventDataSource::fieldsAt(qsizetype index) const { return m_read.at(index).fields; }

} // namespace quorin::calendar_engine
