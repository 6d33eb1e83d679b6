#pragma once

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/core/tab_type.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace quorin {
struct ShellNotifiers;
namespace ui {
class AppLifecycleWatcher;
class KeyedScope;
} // namespace ui
} // namespace quorin

namespace quorin::shell {

class LostAccessNotices;
class PeriodicKeyboardCheck;
class ShellBody;
class ShellRealtime;
class WarmUpSlot;

inline constexpr char kMainShellKey[] = "main";
inline constexpr char kSignedOutShellKey[] = "no_auth";

// The default tabs, used while the preferences hold no tab list of their own.
QList<TabType> defaultTabs();

// The kind of work a tab stands for in the time-saved statistics; none for tabs that
// record nothing (the inbox, and mail while no mail account is connected).
enum class WorkContext { message, mail, task, calendar };
std::optional<WorkContext> workContextForTab(TabType tab, bool hasMailAccount);

// The signed-in window's own state: focus, the keyboard check, the realtime start, the
// notices and the first-frame work. It lives as long as its shell.
class MainShellState : public QObject {
    Q_OBJECT
public:
    MainShellState(state::ProviderContainer &providers, QWidget *shell);
    ~MainShellState() override;

    bool isForeground() const { return m_foreground; }
    bool lostAccessNoticeShown() const;
    bool keyboardTimerActive() const;
    double totalSavedTime() const { return m_totalSavedTime; }
    // Whether the real user's listeners (realtime and time saved) were registered.
    bool listenersRegistered() const { return m_listenersRegistered; }
    ShellRealtime *realtime() const { return m_realtime; }
    LostAccessNotices *notices() const { return m_notices; }

    // The window became active (once at start with `initial`) or stopped being active.
    void onWindowFocusChanged(bool focused, bool initial);
    void onShellFocusRegained(bool initial);
    void recordTabContext(TabType tab);
    // Closes dialogs down to the first route, then the welcome card, the lost-access
    // notice and the updater's configuration, none of them awaited.
    void onShellFirstFrame();
    void showWelcomeIfFirstDesktopOpen();

Q_SIGNALS:
    void firstFrameDone();

private:
    void configureUpdater();
    void restartKeyboardTimer();
    void cancelKeyboardTimer();

    state::ProviderContainer &m_providers;
    QPointer<QWidget> m_shell;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    bool m_realUser = false;
    bool m_foreground = true;
    bool m_listenersRegistered = false;
    double m_totalSavedTime = 0;
    ShellRealtime *m_realtime = nullptr;
    LostAccessNotices *m_notices = nullptr;
    PeriodicKeyboardCheck *m_keyboardTimer = nullptr;
    QMetaObject::Connection m_connectivity;
    ValueNotifier<TabType>::Subscription m_tabContext;
    // Waits for the backend's answer on the user's row before the first-start welcome is
    // decided.
    std::optional<ValueNotifier<bool>::Subscription> m_welcomeWait;
};

// The screen of the routes "/" ("main") and "/auth" ("no_auth"): it waits for the local
// preferences, then stacks the hidden mail web views, the focus-keeping input, the shell
// body, the update gate and the compose bar, inside the keyed scope "main".
class MainShell : public QWidget {
    Q_OBJECT
public:
    MainShell(state::ProviderContainer &providers, QString key, QWidget *parent = nullptr);
    ~MainShell() override;

    QString key() const { return m_key; }
    // None while the preferences load.
    MainShellState *state() const { return m_state; }
    ShellBody *body() const { return m_body; }
    QLineEdit *focusInput() const { return m_focusInput; }
    QWidget *gate() const { return m_gate; }
    QWidget *composeBar() const { return m_composeBar; }
    // The hidden mail body views' boxes (mail, home, task) and the compose window's box.
    const QList<WarmUpSlot *> &mailBodySlots() const { return m_mailBodySlots; }
    WarmUpSlot *composeSlot() const { return m_composeSlot; }

Q_SIGNALS:
    // After the first frame of the built shell and its first-frame work.
    void firstFrameDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onPrefsChanged();
    void build();
    void layOutLayers();
    void updateWarmUps();
    qsizetype mailAccountCount() const;
    QList<TabType> tabsFromPrefs() const;

    state::ProviderContainer &m_providers;
    QString m_key;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    QWidget *m_layers = nullptr;
    ui::KeyedScope *m_scope = nullptr;
    MainShellState *m_state = nullptr;
    ShellBody *m_body = nullptr;
    QLineEdit *m_focusInput = nullptr;
    QWidget *m_gate = nullptr;
    QWidget *m_composeBar = nullptr;
    QList<WarmUpSlot *> m_mailBodySlots;
    WarmUpSlot *m_composeSlot = nullptr;
    ui::AppLifecycleWatcher *m_watcher = nullptr;
    state::ProviderSubscription m_prefs;
    std::vector<ValueNotifier<bool>::Subscription> m_warmUpListeners;
};

// A 1 by 1 box at the top-left corner that holds a hidden web view while it is wanted
// (its tab does not show its own view, and a mail account exists) and a builder is
// registered. A view that its screen took over is left to that screen.
class WarmUpSlot : public QWidget {
    Q_OBJECT
public:
    explicit WarmUpSlot(std::function<QWidget *(QWidget *parent)> builder, QWidget *parent = nullptr);

    void setWanted(bool wanted);
    QWidget *view() const { return m_view; }

private:
    std::function<QWidget *(QWidget *parent)> m_builder;
    QPointer<QWidget> m_view;
};

} // namespace quorin::shell
