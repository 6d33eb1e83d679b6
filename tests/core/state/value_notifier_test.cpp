/*
 * Checks that a value notifier calls its listeners on real changes only, stops once a subscription
 * is closed or destroyed, and copes with listeners that alter the list during a round.
 */
#include "app/core/state/value_notifier.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using namespace quorin;

TEST(ValueNotifier, OnlyChangesNotifyAndClosedListenersStaySilent)
{
    ValueNotifier<bool> flag(false);
    int calls = 0;
    auto subscription = flag.listen([&] { ++calls; });
    flag.setValue(false);
    EXPECT_EQ(calls, 0);
    flag.setValue(true);
    EXPECT_EQ(calls, 1);
    subscription.close();
    flag.setValue(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(flag.listenerCount(), 0);
    {
        auto scoped = flag.listen([&] { ++calls; });
        // The count follows the subscription's lifetime, so leaving this scope removes the
        // listener without a call to close.
        EXPECT_EQ(flag.listenerCount(), 1);
    }
    flag.setValue(true);
    EXPECT_EQ(calls, 1);
}

TEST(ValueNotifier, ListenersMayChangeTheListWhileTheyAreCalled)
{
    ValueNotifier<int> value(0);
    QStringList calls;
    ValueNotifier<int>::Subscription second;
    // Empty until the first round, so the extra listener is added once although the first listener
    // runs in both rounds.
    std::optional<ValueNotifier<int>::Subscription> added;
    ValueNotifier<int>::Subscription self;
    auto first = value.listen([&] {
        calls << QStringLiteral("first");
        second.close(); // removes a listener that the current round would still call
        if (!added)
            added = value.listen([&] { calls << QStringLiteral("added"); });
    });
    second = value.listen([&] { calls << QStringLiteral("second"); });
    self = value.listen([&] {
        calls << QStringLiteral("self");
        self.close(); // closes itself while it runs
    });
    value.setValue(1);
    // The listener added in this round is not part of it.
    EXPECT_EQ(calls, QStringList({"first", "self"}));
    calls.clear();
    value.setValue(2);
    // The first listener closes the second again here, which has no further effect.
    EXPECT_EQ(calls, QStringList({"first", "added"}));
}
