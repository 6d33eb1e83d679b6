#pragma once

// Accounts for the calendar data sources in tests: a plain one with fixed tokens, and one
// over the integrations' shared token renewal, as the running program gives them.

#include "app/features/calendar/data/calendar_account_access.h"
#include "app/features/calendar/data/calendar_datasource.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

namespace quorin::test {

// Every account answers `token`; a renewal asks `renew` for the next one.
class FixedAccountAccess : public CalendarAccountAccess {
public:
    explicit FixedAccountAccess(QList<CalendarAccount> accounts, QString token = QStringLiteral("ya29.calendar"))
        : m_accounts(std::move(accounts)), m_token(std::move(token)) {}

    QList<CalendarAccount> accounts() const override { return m_accounts; }
    QCoro::Task<QString> accessToken(CalendarAccount account, bool renew) override;
    QCoro::Task<> reportRequestFailure(CalendarAccount account, QString errorText) override;

    std::function<QString()> renew;
    int renewals = 0;
    QStringList reportedFailures;

private:
    QList<CalendarAccount> m_accounts;
    QString m_token;
};

// The accounts as the integrations keep them, their tokens renewed by the integrations'
// shared renewal (pointed at the peers' token endpoints by the caller).
class SharedRenewalAccess : public CalendarAccountAccess {
public:
    struct StoredAccount {
        CalendarAccount account;
        QString accessToken;
        QString refreshToken;
    };
    explicit SharedRenewalAccess(QList<StoredAccount> accounts) : m_accounts(std::move(accounts)) {}

    QList<CalendarAccount> accounts() const override;
    QCoro::Task<QString> accessToken(CalendarAccount account, bool renew) override;
    QCoro::Task<> reportRequestFailure(CalendarAccount account, QString errorText) override;

    QStringList reportedFailures;

private:
    QList<StoredAccount> m_accounts;
};

QJsonObject googleEventJson(const QString &id, const QString &start, const QString &summary = QStringLiteral("Stand-up"));
CalendarEntity googleCalendar(const QString &id, const QString &email = QStringLiteral("ada@example.com"));
CalendarEntity outlookCalendar(const QString &id, const QString &email = QStringLiteral("ada@example.org"));
QStringList eventIdsOf(const QList<EventEntity> &events);

} // namespace quorin::test
