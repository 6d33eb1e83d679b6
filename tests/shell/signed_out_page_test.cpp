// The shell module's signed-out page, as the router builds it.

#include "tests/features/auth/ui/auth_ui_fixture.h"

#include "app/core/startup/app_container.h"
#include "app/shell/main_shell.h"
#include "app/shell/shell_module.h"

namespace quorin::test {
namespace {

using SignedOutPageTest = AuthUiFixture;

SignInDialog *shownSignInDialog(ui::RootHost &root)
{
    for (SignInDialog *dialog : root.findChildren<SignInDialog *>()) {
        const ui::Route *route = root.routeOf(dialog);
        if (route && !route->isClosed())
            return dialog;
    }
    return nullptr;
}

// The page opens the sign-in dialog over itself, and the dialog goes with the page (as
// when a sign-in brings the signed-in container's screens).
TEST_F(SignedOutPageTest, OpensTheSignInDialogAndTakesItAlongWhenItGoes)
{
    const startup::AppModule module = shellModule();
    const auto page = std::find_if(module.routes.begin(), module.routes.end(),
                                   [](const startup::RoutePage &route) { return route.path == QStringLiteral("/auth"); });
    ASSERT_NE(page, module.routes.end());

    startup::AppContainer container;
    QWidget *built = page->build(root->topRoute(), container);
    ASSERT_TRUE(built);
    EXPECT_EQ(qobject_cast<shell::MainShell *>(built)->key(), QStringLiteral("no_auth"));
    ASSERT_TRUE(spinUntil([&] { return shownSignInDialog(*root) != nullptr; }));

    delete built;
    EXPECT_TRUE(spinUntil([&] { return shownSignInDialog(*root) == nullptr; }, std::chrono::seconds(3)));
}

} // namespace
} // namespace quorin::test
