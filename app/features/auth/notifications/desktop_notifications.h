#pragma once

// Desktop notifications over the session bus (the freedesktop notification service).

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::engine {
class Notifications;
}

namespace quorin {

inline constexpr char kNotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";
inline constexpr char kNotificationsInterface[] = "org.freedesktop.Notifications";

struct DesktopNotification {
    QString title;
    QString body;
    // A local file; none shows the notification without a picture.
    std::optional<QString> picturePath;
};

// The notification plug-in the notifications go through: a start-up hook hands over the
// program's (it lives as long as the program), tests a fake. Until one is set (the
// background entries run without the program's window) the service is called on the
// session bus directly.
void setNotificationsPlugin(engine::Notifications *notifications);
engine::Notifications *notificationsPlugin();

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr char kAppName[] = "Quorin";
    static constexpr char kDefaultAction[] = "default";
    static constexpr int kCallTimeoutMs = 5'000;

    explicit DesktopNotifications(QObject *parent = nullptr);

    // Shows the notification with a default action (a click); its id, or none when there
    // is no session bus or no notification service.
    QCoro::Task<std::optional<uint>> show(DesktopNotification notification);

Q_SIGNALS:
    // A click on a notification that this object showed.
    void activated(uint id);
    // The plug-in answered the show request `request`.
    void pluginAnswered(quint64 request);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<bool> bodyTakesMarkup();
    QCoro::Task<std::optional<uint>> showThrough(engine::Notifications &plugin, DesktopNotification notification);

    QSet<uint> m_shown;
    std::optional<bool> m_bodyMarkup;
    bool m_connected = false;
    std::shared_ptr<std::function<void(quint32)>> m_pluginClicks;
    quint64 m_pluginRequests = 0;
};

} // namespace quorin
