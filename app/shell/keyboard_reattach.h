#pragma once

#include "app/core/state/value_notifier.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace quorin::shell {

inline constexpr char kKeyboardReattachTag[] = "keyboard_reattach";
inline constexpr int kKeyboardReattachSlotMs = 250;
inline constexpr int kKeyboardCheckIntervalMs = 500;

// Holds a new random value (0 to 99,999) after every re-attach, so that views that bind
// keyboard handling hear of it.
ValueNotifier<int> &keyboardReattachSignal();

// The application root's focus widget, the last fallback for the keyboard focus.
void setAppRootFocusWidget(QWidget *widget);
QWidget *appRootFocusWidget();

struct ReattachOptions {
    QWidget *focusWidget = nullptr;
    bool skipFocus = false;
    bool immediate = false;
};

// Repairs the keyboard after the window, an embedded browser or a native dialog took it:
// forgets the keys the key router believes held (the ones shortcuts match against), notifies keyboardReattachSignal and gives the focus
// back (to focusWidget, else the focused widget, else the root's focus widget). Runs at
// most once per 250 ms unless immediate; a shortcut in progress (one or two keys held,
// one of them a modifier) is left alone unless immediate.
void reattachKeyboardFocus(ReattachOptions options = {});

// The shell's periodic check while the window is active: every 500 ms a re-attach that
// does not move the focus.
class PeriodicKeyboardCheck : public QObject {
    Q_OBJECT
public:
    explicit PeriodicKeyboardCheck(QObject *parent = nullptr);
    void start();
    void stop();
    bool isActive() const;

private:
    QTimer *m_timer;
};

} // namespace quorin::shell
