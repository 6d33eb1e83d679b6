#pragma once

#include <memory>

class QWidget;

namespace quorin::integrations {
class SlackSignInWindow;
}

namespace quorin {

// The user agent the sign-in window's pages are requested with.
inline constexpr char kSlackSignInUserAgent[] =
    "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
// The object name of the sign-in window's widget.
inline constexpr char kSlackSignInWindowName[] = "slackSignInWindow";

// The in-app Slack sign-in window: a web view over the application's web view
// environment in a window of its own (title bar and close button) that belongs to
// `mainWindow`. Null when web views cannot run here.
std::unique_ptr<integrations::SlackSignInWindow> makeSlackSignInWindow(QWidget *mainWindow);

} // namespace quorin
