#include "app/core/named_timers.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

TEST(NamedTimers, DebounceRunsOnceAfterTheLastCall)
{
    QStringList runs;
    for (int i = 0; i < 5; ++i)
        named::debounce(QStringLiteral("save"), 30ms, [&runs, i] { runs << QString::number(i); });
    EXPECT_TRUE(named::isActive(QStringLiteral("save")));
    EXPECT_TRUE(test::spinUntil([&] { return !runs.isEmpty(); }));
    test::spin(60ms);
    EXPECT_EQ(runs, QStringList{"4"});
    EXPECT_FALSE(named::isActive(QStringLiteral("save")));
}

TEST(NamedTimers, ZeroDurationDebounceRunsAtOnceAndDropsThePendingOne)
{
    int pending = 0;
    int immediate = 0;
    named::debounce(QStringLiteral("z"), 20ms, [&] { ++pending; });
    named::debounce(QStringLiteral("z"), 0ms, [&] { ++immediate; });
    EXPECT_EQ(immediate, 1);
    test::spin(50ms);
    EXPECT_EQ(pending, 0);
}

TEST(NamedTimers, ThrottleRunsFirstCallAndAfterOnceWhenTheWindowEnds)
{
    int actions = 0;
    int afters = 0;
    const auto action = [&] { ++actions; };
    const auto after = [&] { ++afters; };
    EXPECT_FALSE(named::throttle(QStringLiteral("t"), 40ms, action, after));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(named::throttle(QStringLiteral("t"), 40ms, action, after));
    EXPECT_TRUE(named::throttle(QStringLiteral("t"), 40ms, action, after));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(test::spinUntil([&] { return afters == 1; }));
    // The window is over: the next call runs at once again.
    EXPECT_FALSE(named::throttle(QStringLiteral("t"), 40ms, action));
    EXPECT_EQ(actions, 2);
    named::cancel(QStringLiteral("t"));
}

TEST(NamedTimers, CancelForgetsTheTag)
{
    int runs = 0;
    named::debounce(QStringLiteral("c"), 20ms, [&] { ++runs; });
    named::throttle(QStringLiteral("c"), 20ms, {}, [&] { ++runs; });
    named::cancel(QStringLiteral("c"));
    EXPECT_FALSE(named::isActive(QStringLiteral("c")));
    test::spin(50ms);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(named::throttle(QStringLiteral("c"), 20ms, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    named::cancel(QStringLiteral("c"));
}

TEST(NamedTimers, AnActionMayStartTheSameTagAgain)
{
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 3)
            named::debounce(QStringLiteral("again"), 5ms, again);
    };
    named::debounce(QStringLiteral("again"), 5ms, again);
    EXPECT_TRUE(test::spinUntil([&] { return runs == 3; }));
    test::spin(20ms);
    EXPECT_EQ(runs, 3);
}
