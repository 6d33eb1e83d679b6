#include "app/core/errors.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/auth/module/integration_account_access.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {

OAuthEntity storedAccount(const QString &email, OAuthType type, const QString &token, int expiresInSeconds = 3600)
{
    OAuthEntity account;
    account.email = email;
    account.type = type;
    account.refreshToken = QStringLiteral("refresh-1");
    account.accessToken = integrations::TokenRecord{QStringLiteral("Bearer"), token,
                                                    QDateTime::currentDateTimeUtc().addSecs(expiresInSeconds)}
                              .toJson();
    return account;
}

// The same address is connected for mail and for calendars, with tokens of its own each,
// beside a Microsoft calendar account and a chat account.
LocalPrefEntity record()
{
    LocalPrefEntity prefs;
    prefs.mailOAuths = QList<OAuthEntity>{storedAccount("ada@example.com", OAuthType::google, "mail-token")};
    prefs.calendarOAuths = QList<OAuthEntity>{storedAccount("ada@example.com", OAuthType::google, "calendar-token"),
                                              storedAccount("ada@example.org", OAuthType::microsoft, "graph-token"),
                                              storedAccount("ada@team", OAuthType::slack, "slack-token")};
    return prefs;
}

} // namespace

// Each use sees only its own list of the record and only the services it can reach; a
// token is the one stored for that use; a failure that reads as an authorisation problem
// marks just that account of that list for reconnection.
TEST(StoredAccountAccess, ServesEachUseItsOwnAccountsTokensAndReconnectionMarks)
{
    auto prefs = std::make_shared<integrations::MemoryIntegrationPrefs>(record());
    integrations::setIntegrationPrefs(prefs);
    integrations::resetCredentialsCache();
    integrations::IntegrationAccountAccess access(prefs, ClientId{"client", "secret"});

    const IntegrationAccount google{"ada@example.com", IntegrationService::google};
    const IntegrationAccount graph{"ada@example.org", IntegrationService::microsoft};
    EXPECT_EQ(access.accounts(IntegrationUse::calendar), (QList<IntegrationAccount>{google, graph}));
    EXPECT_EQ(access.accounts(IntegrationUse::mail), (QList<IntegrationAccount>{google}));

    struct TokenCase {
        IntegrationUse use;
        IntegrationAccount account;
        QString token;
    };
    const TokenCase tokens[] = {{IntegrationUse::calendar, google, "calendar-token"},
                                {IntegrationUse::mail, google, "mail-token"},
                                {IntegrationUse::calendar, graph, "graph-token"}};
    for (const TokenCase &c : tokens) {
        SCOPED_TRACE(c.token.toStdString());
        // Read again and again: no read may depend on what an earlier one left behind.
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(test::runAsync(access.accessToken(c.use, c.account, {}, false)), c.token);
    }
    EXPECT_THROW((void)test::runAsync(access.accessToken(IntegrationUse::mail, graph, {}, false)), StateError);

    test::runAsync(access.reportRequestFailure(IntegrationUse::calendar, google, "request timed out"));
    EXPECT_FALSE(prefs->current().calendarOAuths->at(0).needReAuth.value_or(false));
    test::runAsync(access.reportRequestFailure(IntegrationUse::calendar, google, "invalid_grant"));
    EXPECT_TRUE(prefs->current().calendarOAuths->at(0).needReAuth.value_or(false));
    EXPECT_FALSE(prefs->current().calendarOAuths->at(1).needReAuth.value_or(false));
    EXPECT_FALSE(prefs->current().mailOAuths->at(0).needReAuth.value_or(false));

    integrations::setIntegrationPrefs(nullptr);
}

// An expired stored token is renewed before it is handed out, and the renewal is
// stored back into the account's own list.
TEST(StoredAccountAccess, RenewsAnExpiredTokenBeforeHandingItOut)
{
    test::GoogleCalendarPeer peer;
    peer.setRefreshToken(QStringLiteral("refresh-1"));
    integrations::ServiceEndpoints endpoints;
    endpoints.googleOAuth = peer.baseUrl();
    integrations::setServiceEndpoints(endpoints);
    integrations::resetCredentialsCache();
    LocalPrefEntity expired = record();
    (*expired.calendarOAuths)[0] = storedAccount("ada@example.com", OAuthType::google, "old-token", -60);
    auto prefs = std::make_shared<integrations::MemoryIntegrationPrefs>(expired);
    integrations::setIntegrationPrefs(prefs);
    integrations::IntegrationAccountAccess access(prefs, ClientId{"client", "secret"});

    const IntegrationAccount google{"ada@example.com", IntegrationService::google};
    EXPECT_EQ(test::runAsync(access.accessToken(IntegrationUse::calendar, google, {}, false)), "renewed-1");
    EXPECT_EQ(peer.renewals(), 1);
    EXPECT_EQ(integrations::TokenRecord::fromJson(prefs->current().calendarOAuths->at(0).accessToken).data, "renewed-1");
    EXPECT_EQ(integrations::TokenRecord::fromJson(prefs->current().mailOAuths->at(0).accessToken).data, "mail-token");

    integrations::setIntegrationPrefs(nullptr);
    integrations::setServiceEndpoints({});
    integrations::resetCredentialsCache();
}
