#include "app/core/desktop/taskbar_badge.h"

#include "app/core/asset_bundle.h"
#include "engine/plugins/taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quorin::desktop {

namespace {

engine::Taskbar *&currentTaskbar()
{
    static engine::Taskbar *taskbar = nullptr;
    return taskbar;
}

bool sendLauncherEntry(int count)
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

} // namespace

void setTaskbarPlugin(engine::Taskbar *taskbar)
{
    currentTaskbar() = taskbar;
}

engine::Taskbar *taskbarPlugin()
{
    return currentTaskbar();
}

bool setTaskbarBadge(int count)
{
    engine::Taskbar *taskbar = currentTaskbar();
    if (!taskbar)
        return sendLauncherEntry(count);
    if (count < 1)
        taskbar->resetOverlayIcon();
    else
        taskbar->setOverlayIcon(AssetBundle::instance().filePath(QLatin1String(kBadgeIconAsset)), QString(), count);
    return true;
}

} // namespace quorin::desktop
