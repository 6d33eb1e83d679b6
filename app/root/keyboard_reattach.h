#pragma once

#include "app/core/state/value_notifier.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class QTimer;
class QWidget;

namespace quorin::root {

inline constexpr char kKeyboardReattachTag[] = "keyboard_reattach";
inline constexpr int kKeyboardReattachSlotMs = 250;
inline constexpr int kKeyboardCheckIntervalMs = 500;

// The keys the application believes held, from an application-wide event filter.
// Losing the activation clears it, as the releases then go elsewhere.
class HardwareKeyboard : public QObject {
    Q_OBJECT
public:
    // Installed on the application object at first use.
    static HardwareKeyboard &instance();

    QSet<int> heldKeys() const { return m_held; }
    bool isHeld(int key) const { return m_held.contains(key); }
    void clearState() { m_held.clear(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    QSet<int> m_held;
};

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
// forgets the keys believed held, notifies keyboardReattachSignal and gives the focus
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

} // namespace quorin::root
