#pragma once

#include "app/core/integrations/account_access.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace quorin {

class OperationToken;

// "https://www.googleapis.com/auth/calendar", then the contacts, profile and e-mail scopes.
const QStringList &googleCalendarScopes();

// An entry of the account's calendar list as a calendar; none when it lacks its id,
// summary or either colour.
std::optional<CalendarEntity> calendarFromListEntry(const QJsonObject &entry, const QString &accountEmail);

// A listed event with its first "RRULE:" line normalised as its only recurrence line.
// Throws when the item is not an event.
EventEntity listedGoogleEvent(const QJsonObject &item, const CalendarEntity &calendar);

// The calendars and events of the connected Google accounts over Calendar v3. Event
// listings go through the batch endpoint, single changes to `apiRoot`.
class GoogleCalendarDatasource : public CalendarDatasource {
public:
    explicit GoogleCalendarDatasource(std::shared_ptr<AccountAccess> access,
                                      QUrl apiRoot = QUrl(QStringLiteral("https://www.googleapis.com")));

    QCoro::Task<CalendarsByAccount> getCalendars() override;
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime rangeEnd,
                                                      QDateTime rangeStart) override;
    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity calendar, QStringList ids) override;
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event, std::optional<EventEntity> previous) override;
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) override;
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity calendar, QString seriesId,
                                                          QDateTime occurrenceStart) override;
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity attendee,
                                                           CalendarEntity calendar) override;

private:
    QCoro::Task<AccountEvents> fetchGoogleEvents(IntegrationAccount account, QList<CalendarEntity> calendars,
                                                 QDateTime from, QDateTime to);
    IntegrationAccount accountOf(const std::optional<QString> &email) const;
    QUrl eventsUrl(const QStringList &tail, const QList<std::pair<QString, QString>> &query) const;

    std::shared_ptr<AccountAccess> m_access;
    QUrl m_apiRoot;
};

} // namespace quorin
