#pragma once

#include "app/ui/logical_key.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace quorin::ui {

struct KeyEventInfo {
    enum class Kind { down, repeat, up };
    Kind kind = Kind::down;
    LogicalKey key = LogicalKey::none;
    QString text;
    const QKeyEvent *event = nullptr;
};

// Lets the widget it is attached to handle keyboard shortcuts without holding the focus.
// The router offers a key to the scopes of the topmost route first (innermost first),
// then to window-level scopes; the first scope that takes it stops it. Scopes of routes
// below the top one get no presses, so one key never acts both in a dialog and behind it.
// A window-level scope stays live under dialogs, popups and snacks wherever its owner
// lies; one that works while typing skips the keys the focused field claims.
class TabKeyEventScope : public QObject {
    Q_OBJECT
public:
    explicit TabKeyEventScope(QWidget *owner);
    ~TabKeyEventScope() override;

    std::function<bool(const KeyEventInfo &)> onKeyDown;
    std::function<bool(const KeyEventInfo &)> onKeyRepeat;
    std::function<void()> onActivate;
    std::function<void()> onKeyRelease;
    std::optional<int> tab;
    bool whileEditing = false;
    bool whileComposeOpen = false;
    // Window-level: offered after the top route's scopes whichever route is on top, so
    // the shell's window-wide shortcuts (Ctrl+digit, Ctrl+R, the zoom keys, Escape) stay
    // live while a dialog or popup is open.
    bool windowLevel = false;

    QWidget *owner() const { return m_owner; }
    bool isActive() const { return m_active; }
    // Sets the flag back to true without calling onActivate.
    void reactivate() { m_active = true; }
    void setActive(bool active) { m_active = active; }
    // Marks the scope active and calls onActivate.
    void activate();

    // The scope's own decision for one event (not-active, editing, compose and tab
    // filters, then the callbacks). Answers whether the event was handled.
    bool handle(const KeyEventInfo &info);

private:
    QPointer<QWidget> m_owner;
    bool m_active = true;
};

// The one application event filter for keys, and the held-keys tracker.
class KeyRouter : public QObject {
    Q_OBJECT
public:
    static KeyRouter &instance();

    void install();
    const QSet<LogicalKey> &pressedKeys() const { return m_pressed; }
    void resetPressedKeys() { m_pressed.clear(); }
    // The focused widget as it was when the key being routed arrived; every scope decides
    // "a text field is being edited" from it, so a press that unfocuses a field in one
    // scope is not taken by the next one as a plain press.
    QWidget *focusAtDispatch() const;

    // Offers an event to the scopes of `window` in routing order; true when taken.
    bool dispatch(const KeyEventInfo &info, QWidget *window);
    // The scopes of `window` in the order a key press is offered to them.
    QList<TabKeyEventScope *> routingOrder(QWidget *window) const;

    void addScope(TabKeyEventScope *scope);
    void removeScope(TabKeyEventScope *scope);
    // A layer that stops all work behind it (a blocking gate): while it is visible, the
    // window-level scopes and those on its route or below get no presses; only routes
    // opened above it keep their keys.
    void addBlocker(QWidget *layer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyRouter() = default;
    void track(const QKeyEvent &event, LogicalKey key);
    // Whether the focused text field uses this key itself (accepts its shortcut override).
    bool focusedFieldClaims(const KeyEventInfo &info) const;
    void onRouteRevealed(QObject *route);

    QList<QPointer<TabKeyEventScope>> m_scopes;
    QList<QPointer<QWidget>> m_blockers;
    QSet<LogicalKey> m_pressed;
    bool m_installed = false;
    const QEvent *m_lastEvent = nullptr;
    int m_lastType = 0;
    QPointer<QObject> m_lastReceiver;
    QPointer<QObject> m_watchedRoot;
    QPointer<QWidget> m_dispatchFocus;
    int m_dispatchDepth = 0;
};

// True for widgets that edit text (line and text edits, spin boxes, anything that takes
// input-method text).
bool isTextEditingWidget(const QWidget *widget);

} // namespace quorin::ui
