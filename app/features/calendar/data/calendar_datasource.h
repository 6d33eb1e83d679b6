#pragma once

#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_parts.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace quorin {

// The events of a date window, grouped by calendar id.
struct CalendarEventFetchResult {
    QHash<QString, QList<EventEntity>> events;
    QHash<QString, std::optional<QString>> nextPageTokens;
    // Calendars whose listing the service refused part-way: their events are not in
    // `events`, and callers keep what they stored for them rather than emptying them.
    QSet<QString> failedCalendarIds;
};

// Map from account e-mail to that account's calendars.
using CalendarsByAccount = QMap<QString, QList<CalendarEntity>>;

// The operation set of every calendar data source. Data sources throw; the repository
// turns what they throw into a Failure.
class CalendarDatasource {
public:
    virtual ~CalendarDatasource() = default;

    virtual QCoro::Task<CalendarsByAccount> getCalendars() = 0;
    virtual QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                              QDateTime rangeStart) = 0;
    virtual QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity calendar, QStringList ids) = 0;
    virtual QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) = 0;
    virtual QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event,
                                                                std::optional<EventEntity> previous) = 0;
    virtual QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) = 0;
    virtual QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity calendar, QString seriesId,
                                                                  QDateTime occurrenceStart) = 0;
    virtual QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                                   CalendarEntity calendar) = 0;
};

// The calendars of `calendars` that belong to `account`'s provider and address, in order.
QList<CalendarEntity> calendarsOfAccount(const QList<CalendarEntity> &calendars, CalendarEntityType type,
                                         const QString &email);

// An event of this provider read through `calendar`.
EventEntity googleEventEntity(GoogleEvent event, CalendarEntity calendar);
EventEntity outlookEventEntity(OutlookEventEntity event, CalendarEntity calendar);

// Events grouped by the id of their calendar, order kept within a calendar.
QHash<QString, QList<EventEntity>> groupByCalendar(const QList<EventEntity> &events);

// What one account's listing gave: its events and the calendars whose listing failed.
struct AccountEvents {
    QList<EventEntity> events;
    QSet<QString> failedCalendarIds;

    // A calendar whose listing broke off keeps what the caller stored for it: its
    // partial events are dropped.
    void dropEventsOfFailedCalendars();
};

// Waits for every account's listing before failing, so none outlives the call, then
// rethrows the first failure or merges the listings.
QCoro::Task<CalendarEventFetchResult> mergeAccountListings(std::vector<QCoro::Task<AccountEvents>> running);

// "2024-03-01T00:00:00.000Z"
QString serviceTimeText(const QDateTime &time);

} // namespace quorin
