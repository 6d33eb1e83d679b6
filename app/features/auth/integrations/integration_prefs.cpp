/*
 * Keeps two process-wide slots, the preference store and the function that finds the backend
 * client, and maps account flags to the record's account lists. Both slots start empty: a missing
 * store comes back as null, while a missing client throws. accountsOf returns a copy, so edits
 * reach the record only through setAccountsOf.
 */
#include "app/features/auth/integrations/integration_prefs.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"

namespace quorin::integrations {

QCoro::Task<> MemoryIntegrationPrefs::update(std::function<void(LocalPrefEntity &)> change)
{
    change(m_record);
    ++m_updates;
    co_return;
}

namespace {
std::shared_ptr<IntegrationPrefs> &prefsStorage()
{
    static std::shared_ptr<IntegrationPrefs> prefs;
    return prefs;
}
} // namespace

std::shared_ptr<IntegrationPrefs> integrationPrefs()
{
    return prefsStorage();
}

void setIntegrationPrefs(std::shared_ptr<IntegrationPrefs> prefs)
{
    prefsStorage() = std::move(prefs);
}

namespace {
BackendClientSource &clientSource()
{
    static BackendClientSource source;
    return source;
}
} // namespace

void setBackendClientSource(BackendClientSource source)
{
    clientSource() = std::move(source);
}

backend::BackendClient &integrationBackendClient()
{
    // The source is asked at each call, so a replaced client is picked up; an unset source, a null
    // pointer and a disposed client all end in the same throw.
    const QPointer<backend::BackendClient> client = clientSource() ? clientSource()() : nullptr;
    if (!client || client->isDisposed())
        throw StateError(QStringLiteral("The backend client has not started"));
    return *client;
}

AccountPurpose purposeOf(bool isCalendar, bool isMail)
{
    // Mail wins when both flags are set.
    if (isMail)
        return AccountPurpose::mail;
    if (isCalendar)
        return AccountPurpose::calendar;
    return AccountPurpose::none;
}

QList<OAuthEntity> accountsOf(const LocalPrefEntity &record, AccountPurpose purpose)
{
    switch (purpose) {
    case AccountPurpose::mail:
        return record.mailOAuths.value_or(QList<OAuthEntity>());
    case AccountPurpose::calendar:
        return record.calendarOAuths.value_or(QList<OAuthEntity>());
    case AccountPurpose::none:
        break;
    }
    return {};
}

void setAccountsOf(LocalPrefEntity &record, AccountPurpose purpose, QList<OAuthEntity> accounts)
{
    // For none, the list is dropped and the record stays as it was.
    if (purpose == AccountPurpose::mail)
        record.mailOAuths = std::move(accounts);
    else if (purpose == AccountPurpose::calendar)
        record.calendarOAuths = std::move(accounts);
}

} // namespace quorin::integrations
