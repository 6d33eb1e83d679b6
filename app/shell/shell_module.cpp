#include "app/shell/shell_module.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/shell/main_shell.h"
#include "app/shell/main_window_frame.h"
#include "app/ui/dialogs.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/window_frame.h"

#include <QPointer>

namespace quorin {

namespace {

QWidget *buildMainPage(QWidget *parent, startup::AppContainer &container)
{
    return new shell::MainShell(container.providers(), QString::fromLatin1(shell::kMainShellKey), parent);
}

// The signed-out workspace: the shell of the demonstration user with the sign-in dialog
// over it. The sign-in screen starts every sign-in with fresh shell notifiers.
QWidget *buildSignedOutPage(QWidget *parent, startup::AppContainer &container)
{
    resetShellGlobals();
    state::ProviderContainer *providers = &container.providers();
    auto *page = new shell::MainShell(*providers, QString::fromLatin1(shell::kSignedOutShellKey), parent);
    // The page dies before its container is disposed, so the pointer is good while the
    // page can still hear its first frame.
    QObject::connect(
        page, &shell::MainShell::firstFrameDone, page,
        [providers, page] {
            if (providers->isDisposed())
                return;
            providers->notifier(localPrefControllerProvider)->replaceRecord(demoLocalPrefs());
            QPointer<ui::ModalDialogRoute> dialog = showSignInDialog(*providers);
            // The dialog belongs to this page: when the page goes (a sign-in brings the
            // signed-in container's screens), the dialog goes with it.
            if (dialog) {
                QObject::connect(page, &QObject::destroyed, dialog, [dialog] {
                    if (dialog && !dialog->isClosed())
                        dialog->close();
                });
            }
        },
        Qt::SingleShotConnection);
    return page;
}

} // namespace

startup::AppModule shellModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("shell");
    module.routes.push_back({QString::fromLatin1(startup::kMainRoute), buildMainPage});
    module.routes.push_back({QString::fromLatin1(startup::kAuthRoute), buildSignedOutPage});
    module.onStart.push_back([](startup::AppStart &start) {
        shell::setMainWindowFrame(
            start.plugins.plugin<engine::WindowFrame>(QString::fromLatin1(engine::kWindowFramePluginName)));
    });
    return module;
}

} // namespace quorin
