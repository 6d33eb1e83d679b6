#pragma once

// Starts the realtime channels of the signed-in user and this device, hands each
// change to the controller that owns it, and follows the local preferences that
// steer notifications and account lists.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin {
struct LocalPrefEntity;
struct NotificationEntity;
struct RealtimeHandlers;
namespace realtime {
struct InboxConfigEntity;
struct MessageEventEntity;
struct MessageUnreadEntity;
struct TaskEntity;
} // namespace realtime
} // namespace quorin

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

// The refresh after a resubscription: the task tab's list, then the current tab's data,
// then (after the inbox's turn) the other tabs' data one kind after another. An error
// ends it silently.
QCoro::Task<> refreshTabsAfterSubscribe(state::ProviderContainer &providers);

class ShellRealtime : public QObject {
    Q_OBJECT
public:
    ShellRealtime(state::ProviderContainer &providers, QObject *parent = nullptr);
    ~ShellRealtime() override;

    // For a real user: the device channel when it is not joined and the device id is
    // known, the user channel when it is not joined. A resubscription that is not the
    // first (initial false) renews an expired session and refreshes the tabs.
    void startRealtimeSubscriptions(bool initial);
    // After the current frame: the tab the pending notification route leads to.
    void routePendingNotification();
    // Only for a real user: the token copy, the preference watch and the calendar
    // list watch. The account-count debounces live inside and die with this object.
    void registerListeners();
    // Renews every mail account's push channel and keeps the history ids it yields with
    // the user; completes when done.
    QCoro::Task<> registerMailPushChannels();

    static constexpr int kAccountsDebounceMs = 2000;
    static constexpr int kRefreshPauseMs = 100;

Q_SIGNALS:
    // The debounced account changes, as they reach the mail and chat controllers.
    void mailAccountsSettled();
    void chatAccountsSettled();

private:
    struct Listeners;

    RealtimeHandlers userChannelHandlers();
    bool isRealUser() const;
    void subscribeUserChannel(bool initial);
    void subscribeDeviceChannel();

    void onTaskRowUpserted(const realtime::TaskEntity &row);
    void onTaskRowDeleted(const QString &id);
    void onGoogleCalendarChanged(const QString &calendarId);
    void onInboxConfigRow(const realtime::InboxConfigEntity &row);
    void onMessageUnreadRow(const realtime::MessageUnreadEntity &row);
    void onSlackEvent(const realtime::MessageEventEntity &event);
    void onLocalPrefsChanged(const LocalPrefEntity *previous, const LocalPrefEntity *next);
    void syncOutlookTokensFromDevice(const std::optional<NotificationEntity> &previous,
                                     const std::optional<NotificationEntity> &next);
    void restartDebounce(quint64 &generation, void (ShellRealtime::*settled)());

    state::ProviderContainer &m_providers;
    std::unique_ptr<Listeners> m_listeners;
    bool m_subscribingUser = false;
    bool m_subscribingDevice = false;
    quint64 m_mailDebounce = 0;
    quint64 m_chatDebounce = 0;
};

} // namespace quorin::shell
