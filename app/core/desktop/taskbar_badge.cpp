#include "app/core/desktop/taskbar_badge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quorin::desktop {

bool setTaskbarBadge(int count)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kLauncherEntryPath),
                                                     QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"));
    const bool visible = count >= 1;
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(visible ? count : 0));
    properties.insert(QStringLiteral("count-visible"), visible);
    signal << QString::fromLatin1(kLauncherAppUri) << properties;
    return bus.send(signal);
}

} // namespace quorin::desktop
