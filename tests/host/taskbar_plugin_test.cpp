#include "host/taskbar_plugin.h"
#include "tests/core/desktop/badge_listener.h"
#include "tests/support/async_test.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::host;
using namespace std::chrono_literals;

TEST(TaskbarPlugin, TheLauncherEntrySignalReachesAListenerOnTheSessionBus)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run the tests under dbus-run-session)";
    // A connection of its own, as a dock would have. It hears only this process: other test programs
    // share the session bus and send the same signal at the same time.
    QDBusConnection listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("badge-listener"));
    ASSERT_TRUE(listenerBus.isConnected());
    const QString sender = QDBusConnection::sessionBus().baseService();
    test::BadgeListener listener;
    ASSERT_TRUE(listenerBus.connect(sender, QString(), QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"),
                                    &listener, SLOT(onUpdate(QString, QVariantMap))));

    TaskbarPlugin taskbar;
    struct Case {
        bool set;
        int count;
        qint64 sentCount;
        bool visible;
    };
    const Case cases[] = {{true, 3, 3, true}, {true, 1, 1, true}, {false, 0, 0, false}, {true, 0, 1, true}};
    for (const Case &c : cases) {
        listener.updates.clear();
        if (c.set)
            taskbar.setOverlayIcon(QStringLiteral("/tmp/ic_badge.ico"), QString(), c.count);
        else
            taskbar.resetOverlayIcon();
        ASSERT_TRUE(taskbar.lastSent());
        ASSERT_TRUE(test::spinUntil([&] { return !listener.updates.empty(); }, 5s)) << c.set;
        const auto &update = listener.updates.front();
        EXPECT_EQ(update.appUri, QStringLiteral("application://quorin.desktop"));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), c.sentCount);
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).metaType(), QMetaType::fromType<qint64>());
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")).toBool(), c.visible) << c.set;
    }
    listenerBus.disconnect(sender, QString(), QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"),
                           &listener, SLOT(onUpdate(QString, QVariantMap)));
    QDBusConnection::disconnectFromBus(QStringLiteral("badge-listener"));
}
