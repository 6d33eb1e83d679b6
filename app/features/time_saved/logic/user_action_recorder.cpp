#include "app/features/time_saved/logic/user_action_recorder.h"

#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/time_saved/data/user_action_switch_repository.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_session.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"

#include <QTimer>

namespace quorin {

namespace {

bool canStoreLastAction(const TimeSavedSession &session)
{
    return session.realUser && session.preferencesLoaded && !session.userId.isEmpty();
}

// The session of a live container whose last action is kept on the backend; none otherwise.
std::optional<TimeSavedSession> lastActionSession(const std::weak_ptr<const bool> &lifetime, state::ProviderContainer &container)
{
    if (!state::ProviderContainer::isLive(lifetime, container))
        return std::nullopt;
    TimeSavedSession session = container.read(timeSavedSessionProvider)->current();
    if (!canStoreLastAction(session))
        return std::nullopt;
    return session;
}

} // namespace

const QList<double> &savingsThresholds()
{
    static const QList<double> thresholds{10,    50,    100,   500,   1000,  5000,  10000, 15000,
                                          20000, 25000, 30000, 35000, 40000, 45000, 50000};
    return thresholds;
}

bool passesSavingsThreshold(double before, double now)
{
    return std::any_of(savingsThresholds().begin(), savingsThresholds().end(),
                       [&](double threshold) { return threshold > before && threshold <= now; });
}

// ---------------------------------------------------------------------------------

UserLastActionController::UserLastActionController(state::ProviderContainer &container)
    : m_container(container), m_lifetime(container.lifetime())
{
}

std::optional<UserActionEntity> UserLastActionController::value() const
{
    if (!state::ProviderContainer::isLive(m_lifetime, m_container))
        return std::nullopt;
    return m_container.read(userLastActionProvider)->value();
}

QCoro::Task<> UserLastActionController::setLastAction(UserActionEntity action)
{
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    state::ProviderContainer &container = m_container;
    const std::optional<TimeSavedSession> session = lastActionSession(lifetime, container);
    if (!session)
        co_return;
    const std::shared_ptr<UserLastActionNotifier> last = container.read(userLastActionProvider);
    const std::optional<UserActionEntity> remembered = last->value();
    last->setValue(action);
    const std::shared_ptr<UserLastActionRepository> repository = container.read(userLastActionRepositoryProvider);
    const std::shared_ptr<Writes> writes = m_writes;
    ++writes->begun;
    ++writes->running;
    auto saving = repository->saveLastAction(action, session->userId);
    const Result<UserActionEntity> saved = co_await saving;
    --writes->running;
    // Put back only while nothing newer came in the meantime.
    if (saved.isFailure() && state::ProviderContainer::isLive(lifetime, container) && last->value() == action)
        last->setValue(remembered);
}

QCoro::Task<> UserLastActionController::loadLastAction()
{
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    state::ProviderContainer &container = m_container;
    const std::optional<TimeSavedSession> session = lastActionSession(lifetime, container);
    if (!session)
        co_return;
    const std::shared_ptr<UserLastActionRepository> repository = container.read(userLastActionRepositoryProvider);
    const std::shared_ptr<UserLastActionNotifier> last = container.read(userLastActionProvider);
    const std::optional<UserActionEntity> before = last->value();
    const std::shared_ptr<Writes> writes = m_writes;
    const Writes writesBefore = *writes;
    auto fetching = repository->fetchLastAction(session->userId);
    const Result<std::optional<UserActionEntity>> fetched = co_await fetching;
    // An action recorded or received while the load ran is newer than what it read, and
    // so is one whose save had not ended when the load began.
    const bool written = writesBefore.running > 0 || writes->begun != writesBefore.begun;
    if (fetched.isValue() && state::ProviderContainer::isLive(lifetime, container) && last->value() == before && !written)
        last->setValue(fetched.value());
}

QCoro::Task<> UserLastActionController::listenLastAction()
{
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    state::ProviderContainer &container = m_container;
    const std::optional<TimeSavedSession> session = lastActionSession(lifetime, container);
    if (!session)
        co_return;
    const std::shared_ptr<UserLastActionRepository> repository = container.read(userLastActionRepositoryProvider);
    const std::weak_ptr<UserLastActionNotifier> last = container.read(userLastActionProvider);
    auto subscribing = repository->subscribeLastAction(
        [last](const UserActionEntity &action) {
            if (const std::shared_ptr<UserLastActionNotifier> notifier = last.lock())
                notifier->setValue(action);
        },
        session->userId);
    const UnitResult subscribed = co_await subscribing;
    Q_UNUSED(subscribed) // a failure was reported by the repository; the state stays
}

const state::Provider<std::shared_ptr<UserLastActionController>> userLastActionControllerProvider{
    QStringLiteral("userLastActionControllerProvider"),
    [](state::Ref &ref) { return std::make_shared<UserLastActionController>(ref.container()); }};

// ---------------------------------------------------------------------------------

void AppSwitchTransitionController::showAppSwitchTransition(const UserActionEntity &to, const UserActionEntity &from)
{
    if (state.value().visible)
        return;
    state.setValue(AppSwitchTransitionState{true, userActionTransitionIcon(from), userActionTransitionIcon(to)});
    QTimer::singleShot(kShownMs, this, [this] {
        AppSwitchTransitionState hidden = state.value();
        hidden.visible = false;
        state.setValue(hidden);
    });
}

const state::Provider<std::shared_ptr<AppSwitchTransitionController>> appSwitchTransitionControllerProvider{
    QString(), [](state::Ref &) { return std::make_shared<AppSwitchTransitionController>(); }};

const state::Provider<std::shared_ptr<TimeSavedPopups>> timeSavedPopupsProvider{
    QStringLiteral("timeSavedPopupsProvider"), [](state::Ref &) { return std::make_shared<TimeSavedPopups>(); }};

// ---------------------------------------------------------------------------------

TimeSavedRecorder::TimeSavedRecorder(state::ProviderContainer &container)
    : m_container(container), m_lifetime(container.lifetime())
{
}

void TimeSavedRecorder::record(UserActionEntity action)
{
    m_pending.push_back(std::move(action));
    if (!m_running)
        startTask(drain(), "recording the user's actions");
}

QCoro::Task<> TimeSavedRecorder::drain()
{
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    state::ProviderContainer &container = m_container;
    // The recorder lives as long as its container.
    if (!state::ProviderContainer::isLive(lifetime, container))
        co_return;
    const std::shared_ptr<TimeSavedRecorder> self = container.read(timeSavedRecorderProvider);
    self->m_running = true;
    while (!self->m_pending.empty() && state::ProviderContainer::isLive(lifetime, container)) {
        UserActionEntity next = std::move(self->m_pending.front());
        self->m_pending.pop_front();
        try {
            auto recording = self->recordOne(std::move(next));
            co_await recording;
        } catch (const std::exception &error) {
            // One failed recording must not hold up the ones after it.
            qWarning("recording a user action failed: %s", error.what());
        }
    }
    self->m_running = false;
}

QCoro::Task<> TimeSavedRecorder::recordOne(UserActionEntity action)
{
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    state::ProviderContainer &container = m_container;
    const std::shared_ptr<UserLastActionController> lastAction = container.read(userLastActionControllerProvider);
    const std::optional<UserActionEntity> previous = lastAction->value();
    // The new last action is published before the store's first wait, so the next
    // recording starts from it without waiting for the backend.
    if (!previous) {
        startTask(lastAction->setLastAction(action), "storing the user's last action");
        co_return;
    }
    const std::shared_ptr<UserActionSwitchListController> period =
        container.notifier(userActionSwitchListControllerProvider(currentTimeSavedViewType()));
    auto adding = period->addSwitch(action, previous);
    const std::optional<UserActionSwitchEntity> counted = co_await adding;
    if (!counted || !state::ProviderContainer::isLive(lifetime, container))
        co_return;
    container.notifier(totalUserActionSwitchListControllerProvider)->addSwitch(*counted);
    startTask(lastAction->setLastAction(action), "storing the user's last action");
}

const state::Provider<std::shared_ptr<TimeSavedRecorder>> timeSavedRecorderProvider{
    QStringLiteral("timeSavedRecorderProvider"),
    [](state::Ref &ref) { return std::make_shared<TimeSavedRecorder>(ref.container()); }};

// ---------------------------------------------------------------------------------

TimeSavedListeners::TimeSavedListeners(state::ProviderContainer &container) : m_container(container)
{
    readStoredTotal(container.read(timeSavedSessionProvider)->current());
    const std::shared_ptr<UserLastActionNotifier> last = container.read(userLastActionProvider);
    m_seen = last->value();
    const std::weak_ptr<UserLastActionNotifier> weak = last;
    m_lastAction = last->listen([this, weak] {
        const std::shared_ptr<UserLastActionNotifier> notifier = weak.lock();
        if (!notifier)
            return;
        const std::optional<UserActionEntity> previous = std::exchange(m_seen, notifier->value());
        onLastAction(previous, m_seen);
    });
    m_total = container.listen(totalUserActionSwitchListControllerProvider,
                               [this](const QList<UserActionSwitchCountEntity> *previous,
                                      const QList<UserActionSwitchCountEntity> &next) { onTotal(previous, next); });
}

TimeSavedListeners::~TimeSavedListeners() = default;

void TimeSavedListeners::readStoredTotal(const TimeSavedSession &session)
{
    // The hours saved when the program last ran: read once, as soon as the preferences
    // have loaded (the listeners are made before they have).
    if (m_storedTotalRead || !session.preferencesLoaded)
        return;
    m_storedTotalRead = true;
    m_lastTotalHours = session.totalSavedTime.value_or(0);
}

void TimeSavedListeners::onLastAction(const std::optional<UserActionEntity> &previous, const std::optional<UserActionEntity> &next)
{
    if (!next || m_container.isDisposed())
        return;
    if (previous && previous->id == next->id)
        return;
    const TimeSavedSession session = m_container.read(timeSavedSessionProvider)->current();
    if (!session.realUser)
        return;
    const std::shared_ptr<UserActionSwitchListController> period =
        m_container.notifier(userActionSwitchListControllerProvider(currentTimeSavedViewType()));
    // A last action no recording of this device counted: another device's, or the
    // second try of a switch whose save failed (its id is the same, so it merges).
    if (!period->lastCountedAction() || period->lastCountedAction()->id != next->id)
        startTask(period->addSwitch(*next, previous, UserActionSwitchListController::SwitchSeen::lastActionArrived),
                  "counting a switch of another device");
    if (!previous || userActionKey(*previous) == userActionKey(*next))
        return;
    m_container.read(appSwitchTransitionControllerProvider)->showAppSwitchTransition(*next, *previous);
    if (totalSwitchCount(period->state()) <= 5 || session.timeSavedTipDone)
        return;
    if (const std::shared_ptr<TimeSavedPopups> popups = m_container.read(timeSavedPopupsProvider); popups->showTimeSavedTip)
        popups->showTimeSavedTip();
}

void TimeSavedListeners::onTotal(const QList<UserActionSwitchCountEntity> *previous, const QList<UserActionSwitchCountEntity> &next)
{
    if (!previous || m_container.isDisposed())
        return;
    const std::shared_ptr<TimeSavedSessionPort> port = m_container.read(timeSavedSessionProvider);
    const TimeSavedSession session = port->current();
    if (!session.realUser || !session.preferencesLoaded)
        return;
    readStoredTotal(session);
    const double wage = session.hourlyWage.value_or(kDefaultHourlyWage);
    const double moneyBefore = m_lastTotalHours * wage;
    const double hoursNow = timeSavedHours(next);
    const double moneyNow = hoursNow * wage;
    const bool passed = passesSavingsThreshold(moneyBefore, moneyNow);
    m_lastTotalHours = hoursNow;
    const std::weak_ptr<TimeSavedSessionPort> weakPort = port;
    named::debounce(QStringLiteral("total_user_action_switch_list_controller_provider"), std::chrono::seconds(1), this,
                    [weakPort, hoursNow] {
                        if (const std::shared_ptr<TimeSavedSessionPort> alive = weakPort.lock(); alive && alive->updatePrefs)
                            alive->updatePrefs(TimeSavedPrefChange{std::nullopt, hoursNow, std::nullopt});
                    });
    if (moneyBefore == 0 || !passed)
        return;
    if (const std::shared_ptr<TimeSavedPopups> popups = m_container.read(timeSavedPopupsProvider); popups->showCongrats)
        popups->showCongrats();
}

namespace {

const state::Provider<std::shared_ptr<TimeSavedListeners>> timeSavedListenersProvider{
    QStringLiteral("timeSavedListenersProvider"),
    [](state::Ref &ref) { return std::make_shared<TimeSavedListeners>(ref.container()); }};

// Starts the load and the channel of the last action once the session allows them (a
// real user whose preferences are loaded), once per container.
struct LastActionStart {
    bool started = false;
    ValueNotifier<quint64>::Subscription changes;
};
const state::Provider<std::shared_ptr<LastActionStart>> lastActionStartProvider{
    QStringLiteral("timeSavedLastActionStartProvider"), [](state::Ref &ref) {
        auto start = std::make_shared<LastActionStart>();
        state::ProviderContainer *container = &ref.container();
        const std::weak_ptr<const bool> lifetime = container->lifetime();
        const std::weak_ptr<LastActionStart> weak = start;
        const auto tryStart = [container, lifetime, weak] {
            const std::shared_ptr<LastActionStart> held = weak.lock();
            if (!held || held->started || !state::ProviderContainer::isLive(lifetime, *container))
                return;
            if (!canStoreLastAction(container->read(timeSavedSessionProvider)->current()))
                return;
            held->started = true;
            const std::shared_ptr<UserLastActionController> controller = container->read(userLastActionControllerProvider);
            startTask(controller->loadLastAction(), "loading the user's last action");
            startTask(controller->listenLastAction(), "following the user's last action");
        };
        start->changes = ref.read(timeSavedSessionProvider)->changed.listen(tryStart);
        QTimer::singleShot(0, QCoreApplication::instance(), tryStart);
        return start;
    }};

// What a container's recording keeps alive.
struct TimeSavedRecording {
    std::shared_ptr<TimeSavedRecorder> recorder;
    std::shared_ptr<LastActionStart> lastActionStart;
    std::shared_ptr<TimeSavedListeners> listeners;
};
const state::Provider<std::shared_ptr<TimeSavedRecording>> timeSavedRecordingProvider{
    QStringLiteral("timeSavedRecordingProvider"), [](state::Ref &ref) {
        return std::make_shared<TimeSavedRecording>(TimeSavedRecording{
            ref.read(timeSavedRecorderProvider), ref.read(lastActionStartProvider), ref.read(timeSavedListenersProvider)});
    }};

} // namespace

state::ProviderSubscription installTimeSavedRecording(state::ProviderContainer &container)
{
    state::ProviderContainer *providers = &container;
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    container.read(userActionRecorderProvider)->record = [providers, lifetime](UserActionEntity action) {
        if (state::ProviderContainer::isLive(lifetime, *providers))
            providers->read(timeSavedRecorderProvider)->record(std::move(action));
    };
    return container.listen(timeSavedRecordingProvider, [](const auto *, const auto &) {});
}

void recordMailUserAction(state::ProviderContainer &container, const QString &address)
{
    if (container.isDisposed())
        return;
    const TimeSavedSession session = container.read(timeSavedSessionProvider)->current();
    for (const TimeSavedAccount &account : session.mailAccounts) {
        if (account.email == address && !account.teamId) {
            recordUserAction(container, newUserAction(UserActionType::mail, account.oAuthType, address));
            return;
        }
    }
}

void recordMessageUserAction(state::ProviderContainer &container, const QString &teamId)
{
    if (container.isDisposed())
        return;
    const TimeSavedSession session = container.read(timeSavedSessionProvider)->current();
    for (const TimeSavedAccount &account : session.chatAccounts) {
        if (account.teamId == teamId) {
            recordUserAction(container, newUserAction(UserActionType::message, account.oAuthType, account.teamName));
            return;
        }
    }
}

void recordCalendarUserActionOf(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const TimeSavedSession session = container.read(timeSavedSessionProvider)->current();
    if (session.calendarAccounts.isEmpty())
        return;
    recordUserAction(container, newUserAction(UserActionType::calendar, session.calendarAccounts.first().oAuthType, std::nullopt));
}

} // namespace quorin
