/*
 * Checks that the preference adapter used by the integrations reads and writes the record held by
 * the application's controller. An update receives the current record, changes it in place and the
 * result becomes the controller's new state. The adapter asks a function for the controller, so
 * the same test can also cover the case where there is none.
 */
#include "app/core/state/provider.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/module/local_pref_integration_prefs.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace quorin::test {
namespace {

TEST(LocalPrefAdapterTest, WritesTheIntegrationFieldsThroughTheController)
{
    TempHome home;
    state::ProviderContainer container;
    LocalPrefController *controller = &*container.notifier(localPrefControllerProvider);
    LocalPrefEntity record;
    OAuthEntity mail;
    mail.email = QStringLiteral("a@x.com");
    record.mailOAuths = QList<OAuthEntity>{mail};
    // A field that the update below does not touch, set so that a lost or rebuilt record would
    // show.
    record.mailListWidth = 420.0;
    controller->replaceRecord(record);

    integrations::LocalPrefIntegrationPrefs prefs([controller] { return controller; });
    EXPECT_EQ(prefs.current().mailOAuths, record.mailOAuths);
    auto updating = prefs.update([](LocalPrefEntity &current) {
        (*current.mailOAuths)[0].needReAuth = true;
        current.googleConnectionSyncToken = QMap<QString, std::optional<QString>>{{QStringLiteral("a@x.com"), QStringLiteral("s")}};
    });
    runAsync(std::move(updating));
    // Read after the update has finished, as the state may have been replaced by then.
    const LocalPrefEntity *after = controller->state().valueOrNull();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->mailOAuths->first().needReAuth, std::optional<bool>(true));
    EXPECT_EQ(after->googleConnectionSyncToken->value(QStringLiteral("a@x.com")), std::optional<QString>(QStringLiteral("s")));
    EXPECT_EQ(after->mailListWidth, std::optional<double>(420.0));

    // Without a controller (no container on screen) nothing is changed or stored.
    integrations::LocalPrefIntegrationPrefs none([] { return static_cast<LocalPrefController *>(nullptr); });
    // Reading without a controller gives a default record and not an error.
    EXPECT_EQ(none.current(), LocalPrefEntity());
    bool changeRan = false;
    runAsync(none.update([&changeRan](LocalPrefEntity &current) {
        changeRan = true;
        current.mailOAuths = QList<OAuthEntity>();
    }));
    // The change itself is skipped, not merely its result. It would have emptied the account list,
    // so the single account found below confirms that too.
    EXPECT_FALSE(changeRan);
    const LocalPrefEntity *untouched = controller->state().valueOrNull();
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->mailOAuths->size(), 1);
    EXPECT_EQ(untouched->mailOAuths->first().needReAuth, std::optional<bool>(true));
}

} // namespace
} // namespace quorin::test
