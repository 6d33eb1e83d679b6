#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quorin::desktop {

// What the focus handling reaches in the rest of the application. The shell fills these
// in; an unset hook is skipped.
struct WindowFocusHooks {
    std::function<void(int count)> setBadge;  // setTaskbarBadge unless replaced
    std::function<void()> clearUserBadge;     // resets the signed-in user's badge counter; not waited for
    std::function<void(const QString &event)> trackEvent;
    std::function<void()> clearPendingNavigation;
    std::function<void()> onFocusRefresh;     // the shell's on-focus refresh, after the next frame
    std::function<void()> stopKeyboardCheck;  // cancels the shell's periodic keyboard check
};

// The shell's reaction to the window becoming active or inactive. It keeps the
// foreground mark, so repeated reports in one direction act once.
class WindowFocusHandler : public QObject {
    Q_OBJECT
public:
    explicit WindowFocusHandler(WindowFocusHooks hooks, QObject *parent = nullptr);

    // (true, true) once when the shell starts; (false, false) when the application
    // leaves the active state; (true, false) when it becomes active again.
    void onWindowFocusChanged(bool focused, bool initial);

    bool isForeground() const { return m_foreground; }

private:
    WindowFocusHooks m_hooks;
    bool m_foreground = false;
};

} // namespace quorin::desktop
