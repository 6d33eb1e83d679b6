#include "app/features/auth/module/integration_account_access.h"

#include "app/core/errors.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/auth/module/local_pref_integration_prefs.h"

#include <QDebug>

namespace quorin::integrations {

namespace {

AccountPurpose purposeFor(IntegrationUse use)
{
    return use == IntegrationUse::mail ? AccountPurpose::mail : AccountPurpose::calendar;
}

std::optional<IntegrationService> serviceOf(OAuthType type)
{
    switch (type) {
    case OAuthType::google: return IntegrationService::google;
    case OAuthType::microsoft: return IntegrationService::microsoft;
    default: return std::nullopt;
    }
}

std::optional<OAuthEntity> storedAccount(const IntegrationPrefs &prefs, IntegrationUse use,
                                         const IntegrationAccount &account)
{
    for (const OAuthEntity &stored : accountsOf(prefs.current(), purposeFor(use))) {
        if (stored.email == account.email && serviceOf(stored.type) == account.service)
            return stored;
    }
    return std::nullopt;
}

} // namespace

IntegrationAccountAccess::IntegrationAccountAccess(std::shared_ptr<IntegrationPrefs> prefs,
                                                   std::optional<ClientId> clientId)
    : m_prefs(std::move(prefs)), m_clientId(std::move(clientId))
{
}

QList<IntegrationAccount> IntegrationAccountAccess::accounts(IntegrationUse use) const
{
    QList<IntegrationAccount> found;
    if (!m_prefs)
        return found;
    for (const OAuthEntity &stored : accountsOf(m_prefs->current(), purposeFor(use))) {
        if (const std::optional<IntegrationService> service = serviceOf(stored.type))
            found << IntegrationAccount{stored.email, *service};
    }
    return found;
}

QCoro::Task<QString> IntegrationAccountAccess::accessToken(IntegrationUse use, IntegrationAccount account,
                                                           QStringList scopes, bool renew)
{
    std::optional<OAuthEntity> stored = m_prefs ? storedAccount(*m_prefs, use, account) : std::nullopt;
    if (!stored)
        throw StateError(QStringLiteral("No connected account ") + account.email);
    TokenRecord token = TokenRecord::fromJson(stored->accessToken);
    if (!renew && !token.isExpired()) {
        // The stored token as it is; the shared renewal's client cache is not needed for it.
        QString data = token.data;
        co_return data;
    }
    if (renew) {
        // The service refused the token before its expiry: the shared renewal treats an
        // expired token as the one to renew.
        token.expiry = QDateTime::currentDateTimeUtc().addSecs(-1);
        stored->accessToken = token.toJson();
    }
    const bool isCalendar = use == IntegrationUse::calendar;
    const bool isMail = use == IntegrationUse::mail;
    if (account.service == IntegrationService::google) {
        auto refreshing = refreshGoogleCredentials(*stored, scopes, m_clientId, isCalendar, isMail);
        const std::shared_ptr<GoogleApiClient> client = co_await refreshing;
        QString renewed = client->token().data;
        co_return renewed;
    }
    auto refreshing = refreshMicrosoftCredentials(*stored, scopes, m_clientId, isCalendar, isMail);
    const TokenRecord record = co_await refreshing;
    QString renewed = record.data;
    co_return renewed;
}

QCoro::Task<> IntegrationAccountAccess::reportRequestFailure(IntegrationUse use, IntegrationAccount account,
                                                             QString errorText)
{
    try {
        const std::optional<OAuthEntity> stored = m_prefs ? storedAccount(*m_prefs, use, account) : std::nullopt;
        if (!stored)
            co_return;
        const bool isCalendar = use == IntegrationUse::calendar;
        const bool isMail = use == IntegrationUse::mail;
        if (account.service == IntegrationService::google) {
            auto flagging = flagGoogleReauthFromError(*stored, errorText, isCalendar, isMail);
            co_await flagging;
        } else {
            auto flagging = flagMicrosoftReauthFromError(*stored, errorText, isCalendar, isMail);
            co_await flagging;
        }
    } catch (...) {
        qWarning() << "marking an account for reconnection failed:" << describeException(std::current_exception());
    }
}

QCoro::Task<QList<IntegrationContact>> IntegrationAccountAccess::searchContacts(QString text)
{
    if (!contactSearch)
        co_return QList<IntegrationContact>();
    try {
        auto searching = contactSearch(std::move(text));
        co_return co_await searching;
    } catch (...) {
        qWarning() << "searching the contacts failed:" << describeException(std::current_exception());
    }
    co_return QList<IntegrationContact>();
}

void handOverAccountAccess(state::ProviderContainer &container)
{
    // Weak: the access may be held by a listing that outlives the container.
    const std::weak_ptr<LocalPrefController> controller = container.notifier(localPrefControllerProvider);
    auto prefs = std::make_shared<LocalPrefIntegrationPrefs>([controller]() -> LocalPrefController * {
        const std::shared_ptr<LocalPrefController> held = controller.lock();
        return held && held->mounted() ? held.get() : nullptr;
    });
    auto access = std::make_shared<IntegrationAccountAccess>(std::move(prefs));
    access->contactSearch = [controller](QString text) -> QCoro::Task<QList<IntegrationContact>> {
        QList<IntegrationContact> contacts;
        const std::shared_ptr<LocalPrefController> held = controller.lock();
        if (!held || !held->mounted())
            co_return contacts;
        auto searching = held->searchContacts(std::move(text));
        const QList<ConnectionEntity> found = co_await searching;
        for (const ConnectionEntity &contact : found)
            contacts << IntegrationContact{contact.email.value_or(QString()), contact.name.value_or(QString())};
        co_return contacts;
    };
    container.notifier(accountAccessProvider)->setAccess(std::move(access));
}

} // namespace quorin::integrations
