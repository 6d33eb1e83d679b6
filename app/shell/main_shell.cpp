#include "app/shell/main_shell.h"

#include "app/core/flags/app_flags.h"
#include "app/core/flags/mail_web_view_warm_ups.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/network/connectivity.h"
#include "app/core/start_task.h"
#include "app/core/update/update_checker.h"
#include "app/core/update/update_feed.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/tutorial_hosts.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/time_saved/logic/user_action_recorder.h"
#include "app/shell/event_editor_session.h"
#include "app/shell/keyboard_reattach.h"
#include "app/shell/lost_access_notice.h"
#include "app/shell/shell_body.h"
#include "app/shell/shell_realtime.h"
#include "app/shell/shell_shortcuts.h"
#include "app/shell/update_gate.h"
#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/dialogs.h"
#include "app/ui/keyed_scope.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/ui_globals.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::shell {

QList<TabType> defaultTabs()
{
    return {TabType::home, TabType::task, TabType::mail, TabType::messages, TabType::calendar};
}

std::optional<WorkContext> workContextForTab(TabType tab, bool hasMailAccount)
{
    switch (tab) {
    case TabType::messages: return WorkContext::message;
    case TabType::mail: return hasMailAccount ? std::optional(WorkContext::mail) : std::nullopt;
    case TabType::inbox: return std::nullopt;
    case TabType::task: return WorkContext::task;
    case TabType::home:
    case TabType::calendar:
    case TabType::global: return WorkContext::calendar;
    }
    return std::nullopt;
}

namespace {

// The working context of the tab now shown. Chat has no recording of the open
// conversation yet, so its tab records nothing.
void recordUserAction(state::ProviderContainer &providers, WorkContext context)
{
    switch (context) {
    case WorkContext::task: recordTaskUserAction(providers); break;
    case WorkContext::calendar: recordCalendarUserAction(providers); break;
    case WorkContext::mail: {
        const state::AsyncValue<LocalPrefEntity> prefsState = providers.read(localPrefControllerProvider);
        const LocalPrefEntity *prefs = prefsState.valueOrNull();
        if (prefs && prefs->mailOAuths && !prefs->mailOAuths->isEmpty())
            recordMailUserAction(providers, prefs->mailOAuths->first().email);
        break;
    }
    case WorkContext::message: break;
    }
}

// The time-saved listeners come with the time-saved module's recording of every
// container, which installs them for a real user.
void registerTimeSavedListeners(state::ProviderContainer &) {}

} // namespace

// ---------------------------------------------------------------------------------

MainShellState::MainShellState(state::ProviderContainer &providers, QWidget *shell)
    : QObject(shell), m_providers(providers), m_shell(shell), m_notifiers(currentShellNotifiers())
{
    m_realUser = isRealUser(providers.read(authControllerProvider));
    const state::AsyncValue<LocalPrefEntity> prefsState = providers.read(localPrefControllerProvider);
    if (const LocalPrefEntity *prefs = prefsState.valueOrNull()) {
        m_totalSavedTime = prefs->totalSavedTime.value_or(0);
        m_notifiers->timeSavedViewType.setValue(prefs->lastTimeSavedViewType.value_or(TimeSavedViewType::last7days));
    }
    m_realtime = new ShellRealtime(providers, this);
    m_notices = new LostAccessNotices(providers, this);
    m_keyboardTimer = new PeriodicKeyboardCheck(this);
    m_tabContext = m_notifiers->currentTab.listen([this] { recordTabContext(m_notifiers->currentTab.value()); });
    m_connectivity = connect(&Connectivity::instance(), &Connectivity::changed, this,
                             [this](const QList<ConnectionKind> &) { m_realtime->startRealtimeSubscriptions(false); });
    if (m_realUser) {
        m_realtime->registerListeners();
        registerTimeSavedListeners(providers);
        m_listenersRegistered = true;
    }
}

MainShellState::~MainShellState()
{
    // The account-count debounces go with the realtime starter, then the connectivity
    // subscription, then the keyboard timer.
    delete m_realtime;
    m_realtime = nullptr;
    disconnect(m_connectivity);
    cancelKeyboardTimer();
}

bool MainShellState::lostAccessNoticeShown() const
{
    return m_notices->shown();
}

bool MainShellState::keyboardTimerActive() const
{
    return m_keyboardTimer->isActive();
}

void MainShellState::onWindowFocusChanged(bool focused, bool initial)
{
    if (focused) {
        m_foreground = true;
        // At the end of the frame in which the window became active.
        QTimer::singleShot(0, this, [this, initial] { onShellFocusRegained(initial); });
        return;
    }
    m_foreground = false;
    m_notifiers->pendingNotificationRoute.setValue(std::nullopt);
    cancelKeyboardTimer();
}

void MainShellState::onShellFocusRegained(bool initial)
{
    if (m_providers.isDisposed())
        return;
    ReattachOptions options;
    options.immediate = true;
    reattachKeyboardFocus(options);
    restartKeyboardTimer();
    m_realtime->routePendingNotification();
    m_realtime->startRealtimeSubscriptions(initial);
    m_notices->showLostAccessNotice();
}

void MainShellState::restartKeyboardTimer()
{
    m_keyboardTimer->stop();
    m_keyboardTimer->start();
}

void MainShellState::cancelKeyboardTimer()
{
    if (m_keyboardTimer)
        m_keyboardTimer->stop();
}

void MainShellState::recordTabContext(TabType tab)
{
    if (m_providers.isDisposed())
        return;
    const state::AsyncValue<LocalPrefEntity> prefsState = m_providers.read(localPrefControllerProvider);
    const LocalPrefEntity *prefs = prefsState.valueOrNull();
    const bool hasMailAccount = prefs && prefs->mailOAuths && !prefs->mailOAuths->isEmpty();
    if (const std::optional<WorkContext> context = workContextForTab(tab, hasMailAccount))
        recordUserAction(m_providers, *context);
}

void MainShellState::onShellFirstFrame()
{
    popToFirstRoute();
    showWelcomeIfFirstDesktopOpen();
    m_notices->showLostAccessNotice();
    configureUpdater();
    Q_EMIT firstFrameDone();
}

void MainShellState::showWelcomeIfFirstDesktopOpen()
{
    if (m_providers.isDisposed() || !signedInNotifier().value())
        return;
    const UserEntity user = m_providers.read(authControllerProvider);
    if (!isRealUser(user))
        return;
    // What the session knows of a user says nothing of earlier desktop starts: the
    // decision waits for the backend's answer to the read of the user's row (a busy start
    // reaches its first frame before it).
    ValueNotifier<bool> &answered = m_providers.notifier(authControllerProvider)->userRowAnswered();
    if (!answered.value()) {
        if (!m_welcomeWait || !m_welcomeWait->isActive()) {
            QPointer<MainShellState> self(this);
            m_welcomeWait.emplace(answered.listen([self] {
                QTimer::singleShot(0, self, [self] {
                    if (!self || self->m_providers.isDisposed())
                        return;
                    self->m_welcomeWait.reset();
                    self->showWelcomeIfFirstDesktopOpen();
                });
            }));
        }
        return;
    }
    if (user.desktopAppOpened == true)
        return;
    popToFirstRoute();
    ui::AppDialogOptions options;
    options.size = QSizeF(440, 100);
    options.fitContent = true;
    auto host = std::make_shared<AuthFirstRunPromptHost>(m_providers);
    ui::showAppDialog([host] { return new ui::FirstRunPrompt(440, host); }, options);
}

void MainShellState::configureUpdater()
{
    update::AutoUpdaterHooks hooks;
    state::ProviderContainer *providers = &m_providers;
    QPointer<MainShellState> self(this);
    // The feed only where one is configured; the chat realtime link follows controllers
    // the program does not have yet.
    hooks.signedInChannel = [self, providers]() -> std::optional<update::FeedChannel> {
        if (!self || providers->isDisposed() || update::updateFeedEndpoint().isEmpty())
            return std::nullopt;
        const UserEntity user = providers->read(authControllerProvider);
        if (!isRealUser(user))
            return std::nullopt;
        return user.updateChannel == UpdateChannel::beta ? update::FeedChannel::beta : update::FeedChannel::stable;
    };
    const QPointer<ShellRealtime> realtime(m_realtime);
    hooks.registerMailPushChannels = [realtime]() -> QCoro::Task<> {
        if (!realtime)
            co_return;
        auto registering = realtime->registerMailPushChannels();
        co_await registering;
    };
    startTask(update::configureAutoUpdater(update::appUpdateChecker(), std::move(hooks)), "configuring the updater");
}

// ---------------------------------------------------------------------------------

WarmUpSlot::WarmUpSlot(std::function<QWidget *(QWidget *parent)> builder, QWidget *parent)
    : QWidget(parent), m_builder(std::move(builder))
{
    setFixedSize(1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WarmUpSlot::setWanted(bool wanted)
{
    if (wanted) {
        if (!m_view && m_builder) {
            m_view = m_builder(this);
            if (m_view)
                m_view->hide();
        }
        return;
    }
    // A view its screen moved to the visible place is no longer ours to remove.
    if (m_view && m_view->parentWidget() == this)
        delete m_view.data();
    m_view = nullptr;
}

// ---------------------------------------------------------------------------------

MainShell::MainShell(state::ProviderContainer &providers, QString key, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_key(std::move(key)), m_notifiers(currentShellNotifiers())
{
    setObjectName(QStringLiteral("MainShell_") + m_key);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_layers = new QWidget;
    m_layers->installEventFilter(this);
    m_scope = new ui::KeyedScope(QStringLiteral("main"), m_layers, this);
    outer->addWidget(m_scope);
    m_prefs = providers.listen(localPrefControllerProvider,
                               [this](const state::AsyncValue<LocalPrefEntity> *, const state::AsyncValue<LocalPrefEntity> &) {
                                   onPrefsChanged();
                               });
    onPrefsChanged();
}

MainShell::~MainShell()
{
    if (ui::UiGlobals::shellFocusWidget() == m_focusInput)
        ui::UiGlobals::setShellFocusWidget(nullptr);
    if (appRootFocusWidget() == m_focusInput)
        setAppRootFocusWidget(nullptr);
    // The state's timers and subscriptions end before the widgets they reach.
    delete m_watcher;
    delete m_state;
}

QList<TabType> MainShell::tabsFromPrefs() const
{
    const state::AsyncValue<LocalPrefEntity> prefsState = m_providers.read(localPrefControllerProvider);
    const LocalPrefEntity *prefs = prefsState.valueOrNull();
    if (prefs && prefs->desktopTabValuesV2)
        return *prefs->desktopTabValuesV2;
    return defaultTabs();
}

qsizetype MainShell::mailAccountCount() const
{
    const state::AsyncValue<LocalPrefEntity> prefsState = m_providers.read(localPrefControllerProvider);
    const LocalPrefEntity *prefs = prefsState.valueOrNull();
    return prefs && prefs->mailOAuths ? prefs->mailOAuths->size() : 0;
}

void MainShell::onPrefsChanged()
{
    if (m_providers.isDisposed() || !m_providers.read(localPrefControllerProvider).valueOrNull())
        return; // nothing is shown or registered until the record arrives
    if (!m_body) {
        build();
        return;
    }
    m_body->setTabs(tabsFromPrefs());
    updateWarmUps();
}

void MainShell::build()
{
    m_state = new MainShellState(m_providers, this);
    connect(m_state, &MainShellState::firstFrameDone, this, &MainShell::firstFrameDone);

    // Bottom to top: the hidden web views, the focus-keeping input, the body, the gate and
    // the compose bar.
    for (const TabType tab : {TabType::mail, TabType::home, TabType::task}) {
        QPointer<MainShell> self(this);
        auto *slot = new WarmUpSlot(
            [tab, self](QWidget *parent) -> QWidget * {
                const MailWebViewWarmUps &builders = mailWebViewWarmUps();
                return builders.mailBodyView && self ? builders.mailBodyView(tab, self->width(), parent) : nullptr;
            },
            m_layers);
        m_mailBodySlots << slot;
        m_warmUpListeners.push_back(m_notifiers->mailBodyViewShownFor(tab).listen([this] { updateWarmUps(); }));
    }
    m_composeSlot = new WarmUpSlot(
        [](QWidget *parent) -> QWidget * {
            const MailWebViewWarmUps &builders = mailWebViewWarmUps();
            return builders.composeWindow ? builders.composeWindow(parent) : nullptr;
        },
        m_layers);
    m_warmUpListeners.push_back(m_notifiers->composeWindowOpen.listen([this] { updateWarmUps(); }));

    // Keeps the keyboard focus whenever nothing else has it, so that the shortcuts keep
    // arriving; it lies under the body and never takes the pointer.
    m_focusInput = new QLineEdit(m_layers);
    m_focusInput->setObjectName(QStringLiteral("shellFocusInput"));
    m_focusInput->setReadOnly(true);
    m_focusInput->setFrame(false);
    m_focusInput->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_focusInput->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_focusInput->setStyleSheet(QStringLiteral("background: transparent; color: transparent; border: none;"));
    m_focusInput->setFixedSize(1, 1);
    ui::UiGlobals::setShellFocusWidget(m_focusInput);
    setAppRootFocusWidget(m_focusInput);

    m_body = new ShellBody(m_providers, tabsFromPrefs(), m_layers);
    m_gate = new UpdateGate(m_providers, m_layers);
    m_composeBar = new QWidget(m_layers);
    m_composeBar->setObjectName(QStringLiteral("composeBarSlot"));
    m_composeBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_warmUpListeners.push_back(m_notifiers->composeWindowOpen.listen([this] { layOutLayers(); }));

    ui::UiGlobals::setCurrentTabSource(
        [notifiers = std::weak_ptr<ShellNotifiers>(m_notifiers)]() -> std::optional<int> {
            const std::shared_ptr<ShellNotifiers> current = notifiers.lock();
            if (!current)
                return std::nullopt;
            return static_cast<int>(current->currentTab.value());
        });
    ui::UiGlobals::setComposeOpenSource([notifiers = std::weak_ptr<ShellNotifiers>(m_notifiers)] {
        const std::shared_ptr<ShellNotifiers> current = notifiers.lock();
        return current && current->composeWindowOpen.value();
    });

    // Built once the record arrives, maybe after the shell is on screen: what is made now
    // must be shown explicitly. The gate shows itself when it has something to say.
    for (WarmUpSlot *slot : std::as_const(m_mailBodySlots))
        slot->show();
    m_composeSlot->show();
    m_focusInput->show();
    m_body->show();
    m_composeBar->show();
    updateWarmUps();
    layOutLayers();
    m_watcher = new ui::AppLifecycleWatcher(
        [state = QPointer<MainShellState>(m_state)](bool active, bool initial) {
            if (state)
                state->onWindowFocusChanged(active, initial);
        },
        this);
    QTimer::singleShot(0, m_state, [state = QPointer<MainShellState>(m_state)] {
        if (state)
            state->onShellFirstFrame();
    });
}

void MainShell::updateWarmUps()
{
    if (!m_body)
        return;
    const bool accounts = mailAccountCount() > 0;
    const TabType tabs[] = {TabType::mail, TabType::home, TabType::task};
    for (int index = 0; index < m_mailBodySlots.size(); ++index)
        m_mailBodySlots[index]->setWanted(accounts && !m_notifiers->mailBodyViewShownFor(tabs[index]).value());
    m_composeSlot->setWanted(accounts && !m_notifiers->composeWindowOpen.value());
}

bool MainShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_layers && event->type() == QEvent::Resize)
        layOutLayers();
    return QWidget::eventFilter(watched, event);
}

void MainShell::layOutLayers()
{
    if (!m_body)
        return;
    const QRect whole(QPoint(0, 0), m_layers->size());
    m_focusInput->move(0, 0);
    m_body->setGeometry(whole);
    m_gate->setGeometry(whole);
    const int trailing = qRound(composeBarTrailingSpace(m_notifiers->composeWindowOpen.value(), width()));
    // The minimised compose bar is not part of the program yet: its row is empty.
    const QSize bar = m_composeBar->sizeHint().isValid() ? m_composeBar->sizeHint() : QSize(0, 0);
    m_composeBar->setGeometry(whole.right() + 1 - trailing - bar.width(), whole.bottom() + 1 - bar.height(), bar.width(),
                              bar.height());
    m_focusInput->lower();
    for (WarmUpSlot *slot : std::as_const(m_mailBodySlots))
        slot->lower();
    m_composeSlot->lower();
    m_body->raise();
    m_gate->raise();
    m_composeBar->raise();
}

} // namespace quorin::shell
