#pragma once

// A shown root window with a container whose auth controller has no backend: the user and
// the local preferences are set straight on the controllers, and links that would open in
// the browser are recorded instead.

#include "app/core/backend/backend_client.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "tests/support/async_test.h"
#include "tests/support/temp_home.h"
#include "app/ui/ui_metrics.h"
#include "tests/ui/ui_fixture.h"

#include <QUrl>

#include <memory>

namespace quorin::shell::test {

class ShellTest : public ui::test::UiTest {
protected:
    void SetUp() override
    {
        // The app's database and settings live in a private home for the whole binary: the
        // database opens once per process.
        static quorin::test::TempHome home;
        UiTest::SetUp();
        resetShellGlobals();
        signedInNotifier().setValue(false);
        ui::UiMetrics::instance().setZoom(1.0);
        opened.clear();
        setUrlLauncher([this](const QUrl &url) {
            opened.append(url.toString());
            return true;
        });
        makeContainer();
    }
    // A fresh container with `overrides` besides the backend-less auth controller.
    void makeContainer(std::vector<state::Override> overrides = {})
    {
        keepAuth.close();
        keepPrefs.close();
        container.reset();
        overrides.push_back(authBackendClientProvider.overrideWithValue(QPointer<backend::BackendClient>()));
        container = std::make_unique<state::ProviderContainer>(std::move(overrides));
        // Keeps the controllers alive between the widgets that read them.
        keepAuth = container->listen(authControllerProvider, [](const UserEntity *, const UserEntity &) {});
        keepPrefs = container->listen(localPrefControllerProvider,
                                      [](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &) {});
    }
    void TearDown() override
    {
        if (root)
            root->popUntil([](ui::Route *route) { return ui::isFirstRoute(route); });
        advance(1000);
        UiTest::TearDown();
        keepAuth.close();
        keepPrefs.close();
        container.reset();
        setUrlLauncher(nullptr);
        signedInNotifier().setValue(false);
        ui::UiMetrics::instance().setZoom(1.0);
    }

    std::shared_ptr<AuthController> auth() { return container->notifier(authControllerProvider); }
    std::shared_ptr<LocalPrefController> prefs() { return container->notifier(localPrefControllerProvider); }
    UserEntity user() { return container->read(authControllerProvider); }

    static UserEntity realUser()
    {
        UserEntity user;
        user.id = QStringLiteral("b5f1c0de-6a2e-4c1b-9f00-3d2a7e9c4411");
        user.name = QStringLiteral("Dana Whitfield");
        user.email = QStringLiteral("dana.whitfield@example.com");
        return user;
    }
    void signIn(UserEntity user = realUser())
    {
        auth()->setUserState(user);
        signedInNotifier().setValue(true);
        flush();
    }
    void setPrefs(const LocalPrefEntity &record)
    {
        // A signed-in user's record is read from the database first; it must not land on
        // top of the one set here.
        quorin::test::runAsync(prefs()->load());
        prefs()->replaceRecord(record);
        flush();
    }
    void resizeWindow(int width, int height = 700)
    {
        root->resize(width, height);
        flush();
    }

    std::unique_ptr<state::ProviderContainer> container;
    state::ProviderSubscription keepAuth;
    state::ProviderSubscription keepPrefs;
    QStringList opened;
};

} // namespace quorin::shell::test
