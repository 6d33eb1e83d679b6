#pragma once

// Accounts for the calendar data sources in tests: a plain one with fixed tokens, and the
// accounts feature's own, over a preference record and the shared token renewal.

#include "app/core/integrations/account_access.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

namespace quorin::test {

// Every account answers `token`; a renewal asks `renew` for the next one.
class FixedAccountAccess : public AccountAccess {
public:
    explicit FixedAccountAccess(QList<IntegrationAccount> accounts, QString token = QStringLiteral("ya29.calendar"))
        : m_accounts(std::move(accounts)), m_token(std::move(token)) {}

    QList<IntegrationAccount> accounts(IntegrationUse use) const override;
    QCoro::Task<QString> accessToken(IntegrationUse use, IntegrationAccount account, QStringList scopes,
                                     bool renew) override;
    QCoro::Task<> reportRequestFailure(IntegrationUse use, IntegrationAccount account, QString errorText) override;

    std::function<QString()> renew;
    int renewals = 0;
    QStringList reportedFailures;

private:
    QList<IntegrationAccount> m_accounts;
    QString m_token;
};

// A calendar account as the local preference record keeps it.
struct StoredAccount {
    IntegrationAccount account;
    QString accessToken;
    QString refreshToken;
};

// The accounts feature's own access over a preference record holding `accounts` as
// calendar accounts; the record is also where the shared renewal writes back (until
// `restoreIntegrationPrefs`). Renewals go to the token endpoints of the service endpoints.
std::shared_ptr<AccountAccess> storedAccountAccess(const QList<StoredAccount> &accounts,
                                                   std::shared_ptr<integrations::MemoryIntegrationPrefs> *record = nullptr);
void restoreIntegrationPrefs();

QJsonObject googleEventJson(const QString &id, const QString &start, const QString &summary = QStringLiteral("Stand-up"));
CalendarEntity googleCalendar(const QString &id, const QString &email = QStringLiteral("ada@example.com"));
CalendarEntity outlookCalendar(const QString &id, const QString &email = QStringLiteral("ada@example.org"));
QStringList eventIdsOf(const QList<EventEntity> &events);

} // namespace quorin::test
