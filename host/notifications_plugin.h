#pragma once

#include "engine/plugins/notifications.h"
#include "host/plugin_listeners.h"

#include <QObject>
#include <QSet>

#include <optional>

namespace quorin::host {

// The freedesktop notification service on the session bus.
inline constexpr char kNotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
inline constexpr char kNotificationsInterface[] = "org.freedesktop.Notifications";

// Desktop notifications over the freedesktop service, with one default action (a click).
// Without a session bus or a service nothing shows and `shown` gets none.
class NotificationsPlugin final : public QObject, public engine::Notifications {
    Q_OBJECT
public:
    static constexpr char kAppName[] = "Quorin";
    static constexpr char kDefaultAction[] = "default";
    static constexpr int kCallTimeoutMs = 5'000;

    NotificationsPlugin();
    void show(const Notification &notification, QObject *context, ShownHandler shown) override;
    Subscription listenForClicks(ClickHandler handler) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void notify(const Notification &notification, bool markup, QObject *context, ShownHandler shown);

    QSet<uint> m_shown;
    std::optional<bool> m_bodyMarkup;
    Listeners<quint32> m_clicks;
};

} // namespace quorin::host
