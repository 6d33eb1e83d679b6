/*
 * Registers two callbacks for the Slack sign-in, a window factory and a size query; both hold the
 * view by QPointer, so after its destruction they answer null and an invalid size.
 */
#include "app/features/auth/module/slack_web_sign_in.h"

#include "app/features/auth/integrations/slack_account.h"
#include "app/features/auth/ui/slack_sign_in_window.h"

#include <QPointer>
#include <QWidget>

namespace quorin {

void startSlackWebSignIn(startup::AppStart &start)
{
    const QPointer<QWidget> view = start.view;
    integrations::setSlackSignInWindowFactory([view]() -> std::unique_ptr<integrations::SlackSignInWindow> {
        if (!view)
            return nullptr;
        return makeSlackSignInWindow(view);
    });
    // The view fills the main window's client area.
    integrations::setSlackMainWindowSize([view] { return view ? QSizeF(view->size()) : QSizeF(); });
}

} // namespace quorin
