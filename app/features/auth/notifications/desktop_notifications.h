#pragma once

// Desktop notifications over the session bus (the freedesktop notification service).

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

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

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<bool> bodyTakesMarkup();

    QSet<uint> m_shown;
    std::optional<bool> m_bodyMarkup;
    bool m_connected = false;
};

} // namespace quorin
