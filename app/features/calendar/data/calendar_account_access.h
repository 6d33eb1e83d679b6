#pragma once

#include "app/features/calendar/data/calendar_enums.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace quorin {

// One connected calendar account as the calendar data sees it: its address and provider.
struct CalendarAccount {
    QString email;
    CalendarEntityType type = CalendarEntityType::google;

    bool operator==(const CalendarAccount &) const = default;
};

// What the calendar data needs of the connected accounts: which there are, a bearer
// token for each, and where to report a refused request. The accounts and their token
// renewal belong to the integrations; this interface keeps the calendar data free of them.
class CalendarAccountAccess {
public:
    virtual ~CalendarAccountAccess() = default;

    // The connected calendar accounts, in the order the user connected them.
    virtual QList<CalendarAccount> accounts() const = 0;
    // The account's current access token. With `renew`, the service has just refused the
    // token it was given: renew it (shared with every other caller of the same account)
    // and return the new one. Throws when there is none.
    virtual QCoro::Task<QString> accessToken(CalendarAccount account, bool renew) = 0;
    // A request for the account failed with this text; the integrations decide whether the
    // account must be reconnected. Never throws.
    virtual QCoro::Task<> reportRequestFailure(CalendarAccount account, QString errorText) = 0;
};

// The first account of `type` whose address is `email`.
std::optional<CalendarAccount> findCalendarAccount(const QList<CalendarAccount> &accounts, CalendarEntityType type,
                                                   const std::optional<QString> &email);

// The bearer token of one operation: read once, renewed at most once when the service
// refuses it, so a listing of many pages renews a revoked token once and goes on.
class OperationToken {
public:
    OperationToken(std::shared_ptr<CalendarAccountAccess> access, CalendarAccount account)
        : m_access(std::move(access)), m_account(std::move(account)) {}

    QCoro::Task<QString> current();
    // False when the token was renewed already during this operation (the service
    // refuses the new one too); otherwise renews it.
    QCoro::Task<bool> renewAfterRefusal();
    const QString &held() const { return m_token; }
    const CalendarAccount &account() const { return m_account; }

private:
    std::shared_ptr<CalendarAccountAccess> m_access;
    CalendarAccount m_account;
    QString m_token;
    bool m_loaded = false;
    bool m_renewed = false;
};

} // namespace quorin
