/*
 * Covers the unread badge and the actions tied to window focus. With no taskbar plug-in set, a
 * badge change goes out as a D-Bus signal, which a second bus connection receives; with a plug-in
 * set, it becomes a call that a fake records. The focus tests hand the handler hooks that append
 * to a log, then compare the log after each transition. The plug-in is global state, so the tests
 * set it explicitly and the fake is taken out again at the end.
 */
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/desktop/window_focus.h"
#include "app/core/asset_bundle.h"
#include "engine/plugins/taskbar.h"
#include "tests/core/desktop/badge_listener.h"

#include <QDBusConnection>
#include "tests/support/async_test.h"


#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::desktop;
using namespace std::chrono_literals;

namespace {

// Records what the program asks of its taskbar entry.
struct FakeTaskbar final : engine::Taskbar {
    QStringList calls;
    void setOverlayIcon(const QString &iconFile, const QString &tooltip, int count) override
    {
        // The first arg() call fills %1 and %2 together, which leaves %3 for the count.
        calls << QStringLiteral("icon %1 \"%2\" %3").arg(iconFile, tooltip).arg(count);
    }
    void resetOverlayIcon() override { calls << QStringLiteral("reset"); }
};

} // namespace

// Without the program's taskbar plug-in (a background entry), the signal goes out itself.
TEST(TaskbarBadge, TheLauncherEntrySignalReachesAListenerOnTheSessionBus)
{
    setTaskbarPlugin(nullptr);
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus (run the tests under dbus-run-session)";
    // A connection of its own, as a dock would have. It hears only this process: other test programs
    // share the session bus and send the same signal at the same time.
    QDBusConnection listenerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("badge-listener"));
    ASSERT_TRUE(listenerBus.isConnected());
    const QString sender = QDBusConnection::sessionBus().baseService();
    test::BadgeListener listener;
    // The empty path matches any object path, so only sender, interface and signal name select
    // what arrives.
    ASSERT_TRUE(listenerBus.connect(sender, QString(), QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"),
                                    &listener, SLOT(onUpdate(QString, QVariantMap))));

    struct Case {
        int count;
        qint64 sentCount;
        bool visible;
    };
    // A count of -2 is sent as 0 and hidden, the same as a count of 0.
    const Case cases[] = {{3, 3, true}, {1, 1, true}, {0, 0, false}, {-2, 0, false}};
    for (const Case &c : cases) {
        // Emptied for each case, so that front() below belongs to this call.
        listener.updates.clear();
        ASSERT_TRUE(setTaskbarBadge(c.count));
        // The signal travels over the bus and is delivered by the event loop, so the test has to
        // keep the loop running until it arrives.
        ASSERT_TRUE(test::spinUntil([&] { return !listener.updates.empty(); }, 5s)) << c.count;
        const auto &update = listener.updates.front();
        EXPECT_EQ(update.appUri, QStringLiteral("application://quorin.desktop"));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), c.sentCount);
        // toLongLong() would also convert a 32-bit number, so the type is checked separately.
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).metaType(), QMetaType::fromType<qint64>());
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")).toBool(), c.visible) << c.count;
    }
    listenerBus.disconnect(sender, QString(), QLatin1String(kLauncherEntryInterface), QStringLiteral("Update"),
                           &listener, SLOT(onUpdate(QString, QVariantMap)));
    QDBusConnection::disconnectFromBus(QStringLiteral("badge-listener"));
}

TEST(TaskbarBadge, ACountOfOneOrMoreSetsTheBadgeIconAndLessRemovesIt)
{
    FakeTaskbar taskbar;
    // The plug-in is held by pointer to a local object. It must be reset before the test returns,
    // or later badge calls would reach a destroyed fake.
    setTaskbarPlugin(&taskbar);
    const QString icon = AssetBundle::instance().filePath(QStringLiteral("assets/app_icon/ic_badge.ico"));
    const struct {
        int count;
        QString call;
    } cases[] = {{3, QStringLiteral("icon %1 \"\" 3").arg(icon)},
                 {1, QStringLiteral("icon %1 \"\" 1").arg(icon)},
                 {0, QStringLiteral("reset")},
                 {-2, QStringLiteral("reset")}};
    for (const auto &c : cases) {
        taskbar.calls.clear();
        EXPECT_TRUE(setTaskbarBadge(c.count));
        // Comparing the whole list proves there was exactly one call.
        EXPECT_EQ(taskbar.calls, QStringList{c.call}) << c.count;
    }
    setTaskbarPlugin(nullptr);
}

namespace {

// The hooks capture this, so a probe must stay in place and outlive the handler that uses them.
struct FocusProbe {
    QStringList log;

    WindowFocusHooks hooks()
    {
        WindowFocusHooks h;
        h.setBadge = [this](int count) { log << QStringLiteral("badge %1").arg(count); };
        h.clearUserBadge = [this] { log << QStringLiteral("userBadge"); };
        h.trackEvent = [this](const QString &event) { log << event; };
        h.clearPendingNavigation = [this] { log << QStringLiteral("clearNavigation"); };
        h.onFocusRefresh = [this] { log << QStringLiteral("refresh"); };
        h.stopKeyboardCheck = [this] { log << QStringLiteral("stopKeyboard"); };
        return h;
    }
    // Returns the log and leaves it empty, so each comparison sees only the steps since the
    // previous one.
    QStringList take()
    {
        test::spin(10ms); // lets the after-frame refresh run
        return std::exchange(log, {});
    }
};

} // namespace

TEST(WindowFocus, EachTransitionDoesWhatItsStateCallsFor)
{
    FocusProbe probe;
    WindowFocusHandler handler(probe.hooks());
    // Clearing both badges opens the log of each call, whichever way the focus moved.
    const QStringList clears{QStringLiteral("badge 0"), QStringLiteral("userBadge")};

    handler.onWindowFocusChanged(true, true);
    EXPECT_EQ(probe.take(), clears + QStringList({"app_foreground", "refresh"}));
    EXPECT_TRUE(handler.isForeground());

    handler.onWindowFocusChanged(false, false);
    EXPECT_EQ(probe.take(), clears + QStringList({"clearNavigation", "app_background", "stopKeyboard"}));
    EXPECT_FALSE(handler.isForeground());

    // A second deactivation only clears the badges.
    handler.onWindowFocusChanged(false, false);
    EXPECT_EQ(probe.take(), clears);

    // The first activation passed true as its second argument and this one passes false; the
    // expected log is the same.
    handler.onWindowFocusChanged(true, false);
    EXPECT_EQ(probe.take(), clears + QStringList({"app_foreground", "refresh"}));
}

TEST(WindowFocus, UnsetHooksAreSkipped)
{
    WindowFocusHooks onlyBadge;
    int badges = 0;
    onlyBadge.setBadge = [&](int) { ++badges; };
    WindowFocusHandler bare(onlyBadge);
    bare.onWindowFocusChanged(true, true);
    bare.onWindowFocusChanged(false, false);
    // Gives the delayed refresh time to run, so its unset hook is exercised too.
    test::spin(10ms);
    // One badge call for each of the two transitions.
    EXPECT_EQ(badges, 2);
}
