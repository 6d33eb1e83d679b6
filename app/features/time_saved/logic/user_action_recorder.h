#pragma once

// The recording of the user's actions: each new action after a last one is counted as a
// switch, stored, added to the period's and the all-time counts and shown as a short
// transition; the new action then becomes the last action, stored for every device and
// followed from the others. Recordings run one after another, so each starts from the
// last action the one before left.

#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/features/time_saved/data/time_saved_records.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {

struct TimeSavedSession;

// The money amounts at which the user is congratulated.
const QList<double> &savingsThresholds();
// Some threshold lies above `before` and at or below `now`.
bool passesSavingsThreshold(double before, double now);

// The last action of the container's user: published at once, stored for a real user
// with loaded preferences (a failed store puts the one before back), loaded at start and
// followed through the realtime channel.
class UserLastActionController {
public:
    explicit UserLastActionController(state::ProviderContainer &container);

    std::optional<UserActionEntity> value() const;
    QCoro::Task<> setLastAction(UserActionEntity action);
    QCoro::Task<> loadLastAction();
    QCoro::Task<> listenLastAction();

private:
    // This device's saves of its last action: begun, and not ended yet.
    struct Writes {
        quint64 begun = 0;
        int running = 0;
    };
    state::ProviderContainer &m_container;
    std::weak_ptr<const bool> m_lifetime;
    std::shared_ptr<Writes> m_writes = std::make_shared<Writes>();
};
// "userLastActionControllerProvider"
extern const state::Provider<std::shared_ptr<UserLastActionController>> userLastActionControllerProvider;

struct AppSwitchTransitionState {
    bool visible = false;
    std::optional<QString> fromIcon;
    std::optional<QString> toIcon;
    bool operator==(const AppSwitchTransitionState &) const = default;
};

// The transition the title-bar button plays: shown for 1.2 s; a transition asked while
// one shows is dropped.
class AppSwitchTransitionController : public QObject {
    Q_OBJECT
public:
    static constexpr int kShownMs = 1200;
    ValueNotifier<AppSwitchTransitionState> state;
    void showAppSwitchTransition(const UserActionEntity &to, const UserActionEntity &from);
};
extern const state::Provider<std::shared_ptr<AppSwitchTransitionController>> appSwitchTransitionControllerProvider;

// What the screens show when the listeners ask: the time-saved tip and the
// congratulation popup, both under the title-bar button. Unset: nothing is shown.
struct TimeSavedPopups {
    std::function<void()> showTimeSavedTip;
    std::function<void()> showCongrats;
};
extern const state::Provider<std::shared_ptr<TimeSavedPopups>> timeSavedPopupsProvider;

// One recording at a time, in the order asked.
class TimeSavedRecorder {
public:
    explicit TimeSavedRecorder(state::ProviderContainer &container);
    void record(UserActionEntity action);
    bool idle() const { return !m_running && m_pending.empty(); }

private:
    QCoro::Task<> drain();
    QCoro::Task<> recordOne(UserActionEntity action);

    state::ProviderContainer &m_container;
    std::weak_ptr<const bool> m_lifetime;
    std::deque<UserActionEntity> m_pending;
    bool m_running = false;
};
extern const state::Provider<std::shared_ptr<TimeSavedRecorder>> timeSavedRecorderProvider;

// The two listeners of a real user's session: on every new last action (a change no
// recording counted, the transition, the tip) and on every change of the all-time counts
// (the saved hours kept in the preferences, the congratulation).
class TimeSavedListeners : public QObject {
    Q_OBJECT
public:
    explicit TimeSavedListeners(state::ProviderContainer &container);
    ~TimeSavedListeners() override;

    double lastTotalHoursSaved() const { return m_lastTotalHours; }

private:
    void onLastAction(const std::optional<UserActionEntity> &previous, const std::optional<UserActionEntity> &next);
    void onTotal(const QList<UserActionSwitchCountEntity> *previous, const QList<UserActionSwitchCountEntity> &next);
    void readStoredTotal(const TimeSavedSession &session);

    state::ProviderContainer &m_container;
    std::optional<UserActionEntity> m_seen;
    double m_lastTotalHours = 0;
    bool m_storedTotalRead = false;
    UserLastActionNotifier::Subscription m_lastAction;
    state::ProviderSubscription m_total;
};

// Installs the recorder in the container, with the start of the last action's load and
// channel (for a real user) and the listeners; the subscription keeps them alive.
state::ProviderSubscription installTimeSavedRecording(state::ProviderContainer &container);

// The entry points of the contexts that have no feature of their own to record them.
void recordMailUserAction(state::ProviderContainer &container, const QString &address);
void recordMessageUserAction(state::ProviderContainer &container, const QString &teamId);
void recordCalendarUserActionOf(state::ProviderContainer &container);

} // namespace quorin
