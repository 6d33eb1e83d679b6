/*
 * Checks that DesktopNotifications hands its notifications to the installed engine plug-in and
 * passes clicks back through its activated signal. A fake plug-in records the requests, numbers
 * its answers from 41 and holds the click handler only weakly. The single test installs the fake,
 * shows three notifications, clicks two ids, then destroys the object to see its subscription end.
 */
#include "app/features/auth/notifications/desktop_notifications.h"
#include "engine/plugins/notifications.h"
#include "tests/support/async_test.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Answers a show on the next event-loop turn, or at once when `immediate`.
class FakeNotifications final : public engine::Notifications {
public:
    void show(const Notification &notification, QObject *context, ShownHandler shown) override
    {
        requests << notification;
        // The request is counted before the id is made, so the first show gets 41 and the second
        // 42.
        const std::optional<quint32> id = refuse ? std::nullopt : std::optional<quint32>(40 + quint32(requests.size()));
        if (immediate)
            shown(id);
        else
            QTimer::singleShot(0, context, [shown, id] { shown(id); });
    }
    Subscription listenForClicks(ClickHandler handler) override
    {
        // The returned pointer is the only owner of the handler; the weak copy in clicks expires
        // when the subscriber lets go.
        auto subscription = std::make_shared<ClickHandler>(std::move(handler));
        clicks = subscription;
        return subscription;
    }
    void click(quint32 id)
    {
        if (auto handler = clicks.lock())
            (*handler)(id);
    }

    QList<Notification> requests;
    std::weak_ptr<ClickHandler> clicks;
    bool immediate = false;
    bool refuse = false;
};

} // namespace

TEST(DesktopNotificationsRouting, ThePluginShowsTheNotificationsAndItsClicksActivateThem)
{
    FakeNotifications fake;
    setNotificationsPlugin(&fake);
    {
        DesktopNotifications desktop;
        QList<uint> activated;
        QObject::connect(&desktop, &DesktopNotifications::activated, &desktop, [&](uint id) { activated << id; });

        struct Case {
            bool immediate, refuse;
            std::optional<uint> expected;
        };
        // The first answer comes on a later turn and the second inside the show call itself, so
        // waiting code must cope with both orders.
        const Case cases[] = {{false, false, 41u}, {true, false, 42u}, {false, true, std::nullopt}};
        for (const Case &c : cases) {
            fake.immediate = c.immediate;
            fake.refuse = c.refuse;
            const std::optional<uint> id =
                test::runAsync(desktop.show({QStringLiteral("Ann"), QStringLiteral("<b>hi</b>"), QStringLiteral("/tmp/p.png")}));
            EXPECT_EQ(id, c.expected) << c.immediate << c.refuse;
        }
        ASSERT_EQ(fake.requests.size(), 3);
        EXPECT_EQ(fake.requests.front().title, QStringLiteral("Ann"));
        EXPECT_EQ(fake.requests.front().body, QStringLiteral("<b>hi</b>")) << "the plug-in escapes, not the caller";
        EXPECT_EQ(fake.requests.front().picturePath, QStringLiteral("/tmp/p.png"));
        // No icon is passed above, yet the request has to carry one.
        EXPECT_FALSE(fake.requests.front().iconUri.isEmpty());

        fake.click(7); // not one of ours
        fake.click(42);
        EXPECT_EQ(activated, QList<uint>{42u});
    }
    EXPECT_TRUE(fake.clicks.expired()) << "the subscription ends with the notifications object";
    // The fake lives on this stack frame, so it must not stay installed after the test.
    setNotificationsPlugin(nullptr);
}
