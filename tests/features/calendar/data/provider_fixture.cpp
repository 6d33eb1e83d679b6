/*
 * Supplies the accounts, calendars and events that the calendar data source tests run on.
 * FixedAccountAccess serves one token from memory and notes renewals and reported failures, while
 * storedAccountAccess builds the accounts feature's own access over a preference record that it
 * also registers process-wide. A test using the latter has to call restoreIntegrationPrefs
 * afterwards, or the record stays registered for the tests that follow.
 */
#include "tests/features/calendar/data/provider_fixture.h"

#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/auth/module/integration_account_access.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"

#include <QDateTime>

namespace quorin::test {

QList<IntegrationAccount> FixedAccountAccess::accounts(IntegrationUse use) const
{
    if (use != IntegrationUse::calendar)
        return {};
    return m_accounts;
}

QCoro::Task<QString> FixedAccountAccess::accessToken(IntegrationUse use, IntegrationAccount, QStringList, bool renewing)
{
    // Thrown inside a coroutine, so the caller meets it when awaiting the task.
    if (use != IntegrationUse::calendar)
        throw StateError(QStringLiteral("not a calendar account"));
    if (renewing) {
        // Counted even when no renew function is set, in which case the old token is handed out
        // again.
        ++renewals;
        if (renew)
            m_token = renew();
    }
    QString token = m_token;
    co_return token;
}

QCoro::Task<> FixedAccountAccess::reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText)
{
    if (use != IntegrationUse::calendar)
        co_return;
    reportedFailures << account.email + QStringLiteral(": ") + errorText;
    co_return;
}

std::shared_ptr<AccountAccess> storedAccountAccess(const QList<StoredAccount> &accounts,
                                                   std::shared_ptr<integrations::MemoryIntegrationPrefs> *record)
{
    QList<OAuthEntity> stored;
    for (const StoredAccount &account : accounts) {
        OAuthEntity entity;
        entity.email = account.account.email;
        // Any service other than Microsoft is stored as a Google account.
        entity.type = account.account.service == IntegrationService::microsoft ? OAuthType::microsoft : OAuthType::google;
        entity.refreshToken = account.refreshToken;
        // An expiry one hour ahead keeps the token from being renewed merely for its age.
        entity.accessToken = integrations::TokenRecord{QStringLiteral("Bearer"), account.accessToken,
                                                       QDateTime::currentDateTimeUtc().addSecs(3600)}
                                 .toJson();
        stored << entity;
    }
    LocalPrefEntity prefs;
    prefs.calendarOAuths = stored;
    auto memory = std::make_shared<integrations::MemoryIntegrationPrefs>(prefs);
    // The registered record and the one given to the access below must be the same object, so that
    // a renewed token written to one is seen by the other.
    integrations::setIntegrationPrefs(memory);
    if (record)
        *record = memory;
    return std::make_shared<integrations::IntegrationAccountAccess>(
        memory, ClientId{QStringLiteral("calendar-client"), QStringLiteral("calendar-secret")});
}

void restoreIntegrationPrefs()
{
    integrations::setIntegrationPrefs(nullptr);
}

QJsonObject googleEventJson(const QString &id, const QString &start, const QString &summary)
{
    // An offset in the start text survives parsing and printing, and the event lasts 30 minutes.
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
