#pragma once

#include "app/core/graph/graph_links.h"
#include "app/core/integrations/account_access.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace quorin {

class OperationToken;

// "openid", "profile", "offline_access", "User.Read", "Calendars.ReadWrite", "Contacts.Read".
const QStringList &microsoftCalendarScopes();

// The bodies of a new event and of a change: the fields the service accepts, start and
// end of an all-day event at local midnight of their dates.
QJsonObject outlookEventCreateJson(const OutlookEventEntity &event);
QJsonObject outlookEventPatchJson(const OutlookEventEntity &event);
QJsonObject outlookAllDayDateTimeJson(const DateTimeTimeZone &value);

// The calendars and events of the connected Microsoft accounts over Graph v1.0.
class MicrosoftCalendarDatasource : public CalendarDatasource {
public:
    explicit MicrosoftCalendarDatasource(std::shared_ptr<AccountAccess> access,
                                         QUrl graphRoot = QUrl(QStringLiteral("https://graph.microsoft.com/v1.0")));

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
    QCoro::Task<AccountEvents> fetchOutlookEvents(IntegrationAccount account, QList<CalendarEntity> calendars,
                                                  QDateTime from, QDateTime to);
    // POSTs the requests in JSON batches of at most 20, one after another; answers are
    // returned by request id. A refused token is renewed once and the refused requests
    // are sent again.
    QCoro::Task<QHash<QString, QJsonObject>> batch(std::shared_ptr<OperationToken> token, QList<QJsonObject> requests);
    IntegrationAccount accountOf(const std::optional<QString> &email) const;
    QUrl url(const QStringList &segments, const QList<std::pair<QString, QString>> &query = {}) const;

    std::shared_ptr<AccountAccess> m_access;
    QUrl m_root;
};

} // namespace quorin
