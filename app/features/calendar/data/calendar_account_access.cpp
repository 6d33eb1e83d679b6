/*
 * Looks up a connected account by provider and exact address, and keeps one operation's token
 * between requests, fetching it on first use.
 */
#include "app/features/calendar/data/calendar_account_access.h"

namespace quorin {

std::optional<CalendarAccount> findCalendarAccount(const QList<CalendarAccount> &accounts, CalendarEntityType type,
                                                   const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    for (const CalendarAccount &account : accounts) {
        if (account.type == type && account.email == *email)
            return account;
    }
    return std::nullopt;
}

QCoro::Task<QString> OperationToken::current()
{
    if (!m_loaded) {
        auto reading = m_access->accessToken(m_account, false);
        m_token = co_await reading;
        m_loaded = true;
    }
    QString token = m_token;
    co_return token;
}

QCoro::Task<bool> OperationToken::renewAfterRefusal()
{
    if (m_renewed)
        co_return false;
    // Set before the wait, so a renewal that throws is not tried again and a call arriving
    // meanwhile gets false.
    m_renewed = true;
    auto renewing = m_access->accessToken(m_account, true);
    m_token = co_await renewing;
    m_loaded = true;
    co_return true;
}

} // namespace quorin
