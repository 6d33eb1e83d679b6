#include "tests/features/calendar/data/provider_fixture.h"

#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"

#include <QDateTime>

namespace quorin::test {

QCoro::Task<QString> FixedAccountAccess::accessToken(CalendarAccount, bool renewing)
{
    if (renewing) {
        ++renewals;
        if (renew)
            m_token = renew();
    }
    QString token = m_token;
    co_return token;
}

QCoro::Task<> FixedAccountAccess::reportRequestFailure(CalendarAccount account, QString errorText)
{
    reportedFailures << account.email + QStringLiteral(": ") + errorText;
    co_return;
}

QList<CalendarAccount> SharedRenewalAccess::accounts() const
{
    QList<CalendarAccount> accounts;
    for (const StoredAccount &stored : m_accounts)
        accounts << stored.account;
    return accounts;
}

QCoro::Task<QString> SharedRenewalAccess::accessToken(CalendarAccount account, bool renew)
{
    for (const StoredAccount &stored : m_accounts) {
        if (!(stored.account == account))
            continue;
        OAuthEntity entity;
        entity.email = account.email;
        entity.type = account.type == CalendarEntityType::microsoft ? OAuthType::microsoft : OAuthType::google;
        entity.refreshToken = stored.refreshToken;
        // A token the service refused is treated as expired, so the shared renewal runs.
        const QDateTime expiry = renew ? QDateTime::currentDateTimeUtc().addSecs(-60)
                                       : QDateTime::currentDateTimeUtc().addSecs(3600);
        entity.accessToken = integrations::TokenRecord{QStringLiteral("Bearer"), stored.accessToken, expiry}.toJson();
        const ClientId client{QStringLiteral("calendar-client"), QStringLiteral("calendar-secret")};
        if (entity.type == OAuthType::google) {
            auto refreshing = integrations::refreshGoogleCredentials(entity, googleCalendarScopes(), client, true, false);
            const std::shared_ptr<integrations::GoogleApiClient> credentials = co_await refreshing;
            QString token = credentials->token().data;
            co_return token;
        }
        auto refreshing = integrations::refreshMicrosoftCredentials(entity, microsoftCalendarScopes(), client, true, false);
        const integrations::TokenRecord token = co_await refreshing;
        QString data = token.data;
        co_return data;
    }
    throw StateError(QStringLiteral("unknown account"));
}

QCoro::Task<> SharedRenewalAccess::reportRequestFailure(CalendarAccount account, QString errorText)
{
    reportedFailures << account.email + QStringLiteral(": ") + errorText;
    co_return;
}

QJsonObject googleEventJson(const QString &id, const QString &start, const QString &summary)
{
    const QDateTime begins = QDateTime::fromString(start, Qt::ISODate);
    return QJsonObject{{"id", id},
                       {"summary", summary},
                       {"start", QJsonObject{{"dateTime", begins.toString(Qt::ISODate)}}},
                       {"end", QJsonObject{{"dateTime", begins.addSecs(1800).toString(Qt::ISODate)}}}};
}

CalendarEntity googleCalendar(const QString &id, const QString &email)
{
    CalendarEntity calendar;
    calendar.id = id;
    calendar.name = id;
    calendar.email = email;
    calendar.backgroundColor = QStringLiteral("#4285f4");
    calendar.foregroundColor = QStringLiteral("#ffffff");
    calendar.type = CalendarEntityType::google;
    return calendar;
}

CalendarEntity outlookCalendar(const QString &id, const QString &email)
{
    CalendarEntity calendar = googleCalendar(id, email);
    calendar.foregroundColor.clear();
    calendar.type = CalendarEntityType::microsoft;
    return calendar;
}

QStringList eventIdsOf(const QList<EventEntity> &events)
{
    QStringList ids;
    for (const EventEntity &event : events)
        ids << eventId(event).value_or(QStringLiteral("null"));
    return ids;
}

} // namespace quorin::test
