#pragma once

// Starts the realtime channels of the signed-in user and this device, hands each
// change to the controller that owns it, and follows the local preferences that
// steer notifications and account lists.

#include <QObject>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

class ShellRealtime : public QObject {
    Q_OBJECT
public:
    ShellRealtime(state::ProviderContainer &providers, QObject *parent = nullptr);
    ~ShellRealtime() override;

    void startRealtimeSubscriptions(bool initial);
    void routePendingNotification();
    // Only for a real user: the token copy, the preference watch and the calendar
    // list watch. The account-count debounces live inside and die with this object.
    void registerListeners();

private:
    state::ProviderContainer &m_providers;
};

} // namespace quorin::shell
