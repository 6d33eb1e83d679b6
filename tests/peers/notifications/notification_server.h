#pragma once

// The freedesktop notification service on its own connection to the session bus: it
// records what it is asked to show, invokes actions, and records the launcher badge
// signals of one sender.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quorin::testpeer {

struct ShownNotification {
    uint id;
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

struct BadgeUpdate {
    QString appUri;
    qint64 count;
    bool visible;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationServer();
    ~NotificationServer() override;

    // Owns the service name, waiting up to `timeoutMs` while another test holds it.
    bool start(int timeoutMs = 10'000);
    // Badge signals sent by the connection named `sender` (a unique bus name).
    void watchBadges(const QString &sender);

    QList<ShownNotification> shown() const { return m_shown; }
    QList<BadgeUpdate> badges() const { return m_badges; }
    void invokeAction(uint id, const QString &key);

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    void CloseNotification(uint id);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private Q_SLOTS:
    void onBadge(const QString &appUri, const QVariantMap &properties);

private:
    QDBusConnection m_bus;
    QList<ShownNotification> m_shown;
    QList<BadgeUpdate> m_badges;
    uint m_nextId = 1;
    bool m_owned = false;
};

} // namespace quorin::testpeer
