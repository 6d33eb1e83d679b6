/*
 * Swaps the shared state that the integration code reads, namely service endpoints, preference
 * store and credentials cache, for the length of one test and resets it afterwards. A derived
 * fixture that overrides SetUp calls this one first, since it may build on the endpoints set here.
 * Tests fill the account lists through setLists and check failing tasks with
 * expectIntegrationError, which runs the task to its end.
 */
#pragma once

#include "app/core/http_client_factory.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "tests/peers/google/google_peer.h"
#include "tests/peers/microsoft/microsoft_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorin::test {

// The peers below are constructed from these values, so a test that needs matching client
// credentials takes them from here.
inline const ClientId kGoogleClient{QStringLiteral("google-client.apps"), QStringLiteral("google-secret")};
inline const ClientId kMicrosoftClient{QStringLiteral("ms-client-id"), QString()};

// Local Google and Microsoft peers, the endpoints pointed at them and an in-memory
// preference record.
class IntegrationsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHttpClientFactory::install();
        integrations::ServiceEndpoints endpoints;
        endpoints.googleOAuth = google.url();
        endpoints.googlePeople = google.url();
        endpoints.googleAccounts = google.url();
        endpoints.microsoftLogin = microsoft.url();
        endpoints.microsoftGraph = microsoft.url();
        integrations::setServiceEndpoints(endpoints);
        // Cleared both here and in TearDown, so credentials cached under other endpoints do not
        // carry over between tests.
        integrations::resetCredentialsCache();
        prefs = std::make_shared<integrations::MemoryIntegrationPrefs>();
        integrations::setIntegrationPrefs(prefs);
    }

    void TearDown() override
    {
        integrations::setIntegrationPrefs(nullptr);
        // A default-constructed value puts the standard service addresses back.
        integrations::setServiceEndpoints({});
        integrations::resetCredentialsCache();
    }

    // The expiry counts from now in UTC, so a negative number of seconds gives a token that has
    // already expired.
    static OAuthEntity account(OAuthType type, const QString &email, const QString &accessToken, int expiresInSeconds,
                               const QString &refreshToken)
    {
        OAuthEntity entity;
        entity.email = email;
        entity.type = type;
        integrations::TokenRecord token{QStringLiteral("Bearer"), accessToken,
                                        QDateTime::currentDateTimeUtc().addSecs(expiresInSeconds)};
        entity.accessToken = token.toJson();
        entity.refreshToken = refreshToken;
        return entity;
    }

    // Installs a new store instead of changing the old one, so anything recorded earlier in the
    // test, such as sync tokens, is gone afterwards.
    void setLists(QList<OAuthEntity> mail, QList<OAuthEntity> calendar)
    {
        LocalPrefEntity record;
        record.mailOAuths = std::move(mail);
        record.calendarOAuths = std::move(calendar);
        prefs = std::make_shared<integrations::MemoryIntegrationPrefs>(record);
        integrations::setIntegrationPrefs(prefs);
    }

    TempHome home;
    // As members the peers exist before SetUp reads their addresses and are destroyed after
    // TearDown has reset the endpoints.
    GooglePeer google{kGoogleClient.identifier, kGoogleClient.secret};
    MicrosoftPeer microsoft{kMicrosoftClient.identifier};
    std::shared_ptr<integrations::MemoryIntegrationPrefs> prefs;
};

// Runs `task` and returns the IntegrationError it throws (a test failure when none).
template<typename T>
std::optional<integrations::IntegrationError> expectIntegrationError(QCoro::Task<T> task)
{
    try {
        runAsync(std::move(task));
    } catch (const integrations::IntegrationError &error) {
        return error;
    } catch (const std::exception &error) {
        // This records the failure without leaving the function, hence the empty result that
        // follows.
        ADD_FAILURE() << "another error: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

} // namespace quorin::test
