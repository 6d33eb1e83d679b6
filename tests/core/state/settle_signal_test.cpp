#include "app/core/state/settle_signal.h"

#include "tests/support/async_test.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using quorin::state::SettleSignal;

namespace {

// One wait whose frame is freed as soon as it wakes (the task is not kept).
void startWaiter(SettleSignal &signal, std::chrono::milliseconds timeout, int &wakes)
{
    [](SettleSignal *signal, std::chrono::milliseconds timeout, int *wakes) -> QCoro::Task<> {
        co_await signal->next(timeout);
        ++*wakes;
    }(&signal, timeout, &wakes);
}

} // namespace

// Built with AddressSanitizer: a wake-up that reaches the frame of a wait that has
// already ended is reported as a use after free.
TEST(SettleSignalWait, WakeUpsQueuedBehindTheOneThatEndedTheWaitDoNothing)
{
    SettleSignal signal;
    int wakes = 0;
    startWaiter(signal, -1ms, wakes);
    // Both queued before the first is delivered, as when two loads settle in one turn.
    signal.notify();
    signal.notify();
    signal.notify();
    QCoreApplication::processEvents();
    quorin::test::spin(20ms);
    EXPECT_EQ(wakes, 1);

    // The next wait starts afresh.
    startWaiter(signal, -1ms, wakes);
    quorin::test::spin(20ms);
    EXPECT_EQ(wakes, 1);
    signal.notify();
    EXPECT_TRUE(quorin::test::spinUntil([&] { return wakes == 2; }));
}

TEST(SettleSignalWait, ATimeoutEndsTheWaitAndALaterNotifyFindsItOver)
{
    SettleSignal signal;
    int wakes = 0;
    startWaiter(signal, 10ms, wakes);
    EXPECT_TRUE(quorin::test::spinUntil([&] { return wakes == 1; }));
    signal.notify();
    quorin::test::spin(20ms);
    EXPECT_EQ(wakes, 1);

    // A notify and the timeout both due in the same turn wake it once.
    startWaiter(signal, 0ms, wakes);
    signal.notify();
    quorin::test::spin(20ms);
    EXPECT_EQ(wakes, 2);
}

TEST(SettleSignalWait, AWaitOnASignalThatIsGoneReturnsAtOnce)
{
    auto signal = std::make_unique<SettleSignal>();
    auto wait = signal->next();
    signal.reset();
    EXPECT_TRUE(wait.await_ready());
}
