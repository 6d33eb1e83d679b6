/*
 * Takes the desktop notification name on the session bus and plays the server's side of the
 * protocol for a test. start() must succeed before clients can reach it by that name; calls to
 * Notify are then stored in order, and invokeAction() sends back the signals a user's click would
 * cause. Badge signals arrive on the same connection once watchBadges() has named their sender.
 */
#include "tests/peers/notifications/notification_server.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

namespace quorin::testpeer {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kConnectionName = QStringLiteral("quorin-test-notification-server");
} // namespace

NotificationServer::NotificationServer() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {}

NotificationServer::~NotificationServer()
{
    if (m_owned) {
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
    }
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool NotificationServer::start(int timeoutMs)
{
    if (!m_bus.isConnected())
        return false;
    // The object is exported before the name is claimed, so a client that sees the name appear
    // finds the methods already there.
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    // The name has one owner at a time, so a failed claim is tried again every 100 ms until the
    // deadline. The wait blocks the calling thread.
    while (!(m_owned = m_bus.registerService(kService))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

void NotificationServer::watchBadges(const QString &sender)
{
    m_bus.connect(sender, QStringLiteral("/com/canonical/unity/launcherentry/quorin"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                  QStringLiteral("Update"), this, SLOT(onBadge(QString, QVariantMap)));
}

void NotificationServer::invokeAction(uint id, const QString &key)
{
    Q_EMIT ActionInvoked(id, key);
    // Reason 2 is "dismissed by the user" in the freedesktop specification; CloseNotification()
    // below uses 3, "closed by a call".
    Q_EMIT NotificationClosed(id, 2);
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(expireTimeout);
    // Ids start at 1 because 0 in replacesId means "nothing to replace". A replacement keeps its
    // id but is appended as a further entry: two new notifications get 1 and 2, and replacing 1
    // returns 1 and leaves three entries.
    const uint id = replacesId ? replacesId : m_nextId++;
    m_shown.append({id, appName, appIcon, summary, body, actions, hints});
    return id;
}

QStringList NotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
}

QString NotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("quorin tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test-notification-server");
}

void NotificationServer::CloseNotification(uint id)
{
    Q_EMIT NotificationClosed(id, 3);
}

void NotificationServer::onBadge(const QString &appUri, const QVariantMap &properties)
{
    // A property missing from the signal is recorded as count 0 or as not visible.
    m_badges.append({appUri, properties.value(QStringLiteral("count")).toLongLong(), properties.value(QStringLiteral("count-visible")).toBool()});
}

} // namespace quorin::testpeer
