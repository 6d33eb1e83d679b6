#include "host/taskbar_plugin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quorin::host {

void TaskbarPlugin::setOverlayIcon(const QString &, const QString &, int count)
{
    send(qMax(count, 1));
}

void TaskbarPlugin::resetOverlayIcon()
{
    send(0);
}

void TaskbarPlugin::send(int count)
{
    const bool visible = count >= 1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_lastSent = false;
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kLauncherEntryPath),
                                                     QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), visible);
    signal << QString::fromLatin1(kLauncherAppUri) << properties;
    m_lastSent = bus.send(signal);
}

} // namespace quorin::host
