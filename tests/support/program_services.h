#pragma once

// The service roots of a program test: the Google sign-in, batch and calendar requests
// pointed at a local peer and put back afterwards, and the wait for the signed-in
// container of a home with a stored calendar account. Only for test binaries that link
// the composition root.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/google/batch_requests.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"

#include <QString>
#include <QUrl>

#include <chrono>

namespace quorin::test {

// Sends the program's Google sign-in, batch and calendar requests to `root`.
inline void pointGoogleServicesAt(const QUrl &root)
{
    integrations::ServiceEndpoints endpoints;
    endpoints.googleOAuth = root;
    integrations::setServiceEndpoints(endpoints);
    integrations::resetCredentialsCache();
    setGoogleBatchBaseUrl(root);
    CalendarEndpoints roots;
    roots.googleApi = root;
    setCalendarEndpoints(roots);
}

// Puts back the service roots, the integration preferences, the executable path and the
// asset root a program test changed.
inline void restoreProgramServices(const QString &previousAssetRoot)
{
    setCalendarEndpoints({});
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    integrations::setIntegrationPrefs(nullptr);
    integrations::setServiceEndpoints({});
    integrations::resetCredentialsCache();
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousAssetRoot);
}

// The providers of the signed-in container once its stored preference record, with at
// least one calendar account, is loaded; null when that takes longer than `timeout`.
inline state::ProviderContainer *signedInProvidersWithCalendarAccount(root::SplashGate *gate,
                                                                      std::chrono::milliseconds timeout)
{
    state::ProviderContainer *providers = nullptr;
    spinUntil([&] {
        startup::AppContainer *container = signedInContainer(gate);
        if (!container)
            return false;
        const state::AsyncValue<LocalPrefEntity> prefs = container->providers().read(localPrefControllerProvider);
        const LocalPrefEntity *record = prefs.valueOrNull();
        if (!record || !record->calendarOAuths || record->calendarOAuths->isEmpty())
            return false;
        providers = &container->providers();
        return true;
    }, timeout);
    return providers;
}

} // namespace quorin::test
