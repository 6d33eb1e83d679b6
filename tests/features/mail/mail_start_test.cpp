/*
 * Starts the whole program signed out and reads the mail side's state from the providers of its
 * running container. Both tests go the same way: they set the asset root and the executable path,
 * call test::startProgram, then poll with test::spinUntil until the container is up and the
 * awaited provider holds its data. The checks follow, partly on values and partly on which
 * providers exist at all. At the end the extra routes are popped and the gate is deleted before
 * the process-wide settings are set back.
 */
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/mail/application/mail_inbox_link.h"
#include "app/features/mail/application/mail_integration_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/application/mail_push_service.h"
#include "app/features/mail/data/demo_mail_data.h"
#include "app/features/mail/data/mail_providers.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

// The program as started with nobody signed in: the mail module keeps the repository, the
// mail list, the labels and the push service alive in the container, and the list shows
// the demo mail.
TEST(MailStart, ASignedOutProgramShowsTheDemoMailList)
{
    // Declared first, so it is destroyed last, after the window, the plugins, the owner and the
    // modules.
    test::TempHome home;
    // The bundle is one instance for the process, so its root is kept and put back for the tests
    // that run after this one.
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    // startProgram is handed these four, so they are declared before the gate and outlive it: the
    // gate is deleted by hand further down, while they still stand.
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    // Set inside the wait and used after it. ASSERT_TRUE leaves the test when the wait fails, so
    // the pointer is not null in the lines below.
    state::ProviderContainer *providers = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container = test::runningContainer(gate);
        // exists() is asked before read(), so the read below cannot be what creates the list: the
        // program itself must have done so.
        if (!container || !container->providers().exists(mailListControllerProvider))
            return false;
        providers = &container->providers();
        const state::AsyncValue<MailPages> pages = providers->read(mailListControllerProvider);
        // Having no value yet and having an empty set of pages both mean "keep waiting".
        return pages.valueOrNull() && !pages.valueOrNull()->isEmpty();
    }, 20s)) << qPrintable(gate->splash()->failureText());
    // These three look at exists() alone. Reading them would hide whether the program keeps them
    // alive by itself.
    EXPECT_TRUE(providers->exists(mailRepositoryProvider));
    // The shell's realtime dispatch hands the mail notices to this service.
    EXPECT_TRUE(providers->exists(mailPushServiceProvider));
    EXPECT_TRUE(providers->exists(mailLabelListControllerProvider));
    const MailPages pages = providers->read(mailListControllerProvider).requireValue();
    EXPECT_FALSE(pages.value(QString::fromLatin1(kDemoGmailAccount)).messages.isEmpty());
    EXPECT_FALSE(pages.value(QString::fromLatin1(kDemoOutlookAccount)).messages.isEmpty());

    // The first route stays. The ones above it go before the gate is deleted.
    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}

// The mail side's accounts follow the preference record of the running program (the
// demonstration record while signed out), a change made from the mail side lands in the
// record, and the inbox is the auth state's user's.
TEST(MailStart, TheMailAccountsAndTheInboxUserComeFromTheAccountsSide)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    const QString google = QString::fromLatin1(kDemoGoogleAccountEmail);
    const QString microsoft = QString::fromLatin1(kDemoMicrosoftAccountEmail);
    state::ProviderContainer *providers = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container = test::runningContainer(gate);
        // The same wait as in the first test, but on the accounts: neither a missing list nor one
        // of another length than two ends it.
        if (!container || !container->providers().exists(mailAccountsProvider))
            return false;
        providers = &container->providers();
        const auto accounts = providers->read(mailAccountsProvider);
        return accounts && accounts->size() == 2;
    }, 20s)) << qPrintable(gate->splash()->failureText());
    // A copy from before the removal, so accounts[1] can still name the account to remove.
    const QList<MailIntegrationAccount> accounts = *providers->read(mailAccountsProvider);
    EXPECT_EQ(accounts[0].email, google);
    EXPECT_EQ(accounts[0].type, IntegrationService::google);
    EXPECT_EQ(accounts[1].email, microsoft);
    EXPECT_EQ(accounts[1].type, IntegrationService::microsoft);
    EXPECT_EQ(providers->read(inboxMailUserProvider).userId, providers->read(authControllerProvider).id);
    // Two empty ids would also pass the comparison above, so the id must hold something as well.
    EXPECT_FALSE(providers->read(inboxMailUserProvider).userId.isEmpty());

    // Removing an account from the mail settings stores the shorter list in the record and
    // the mail side hears it back.
    const std::shared_ptr<MailIntegrationListController> list = providers->notifier(mailIntegrationListControllerProvider);
    // runAsync returns when the removal has ended, so the record can be read straight after it.
    const QList<MailIntegrationAccount> shown = test::runAsync(list->removeMailAccount(accounts[1]));
    ASSERT_EQ(shown.size(), 1);
    // `record` points into this value, so the value is kept in a local for as long as the pointer
    // is used.
    const state::AsyncValue<LocalPrefEntity> prefs = providers->read(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs.valueOrNull();
    ASSERT_TRUE(record);
    // A record without a list counts as size 0 and fails here, before the next line dereferences
    // the optional.
    ASSERT_EQ(record->mailOAuths.value_or(QList<OAuthEntity>()).size(), 1);
    EXPECT_EQ(record->mailOAuths->front().email, google);
    // The removal concerns mail alone: the record's calendar list keeps both accounts.
    EXPECT_EQ(record->calendarOAuths.value_or(QList<OAuthEntity>()).size(), 2);
    ASSERT_TRUE(providers->read(mailAccountsProvider));
    EXPECT_EQ(providers->read(mailAccountsProvider)->size(), 1);

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}
