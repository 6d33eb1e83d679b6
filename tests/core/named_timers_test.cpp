#include "app/core/named_timers.h"
#include "tests/support/async_test.h"

#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace quorin;
using namespace std::chrono_literals;

namespace {
// Lives as long as the process: the actions of most tests here always have a context.
QObject *context()
{
    static QObject object;
    return &object;
}
} // namespace

TEST(NamedTimers, DebounceRunsOnceAfterTheLastCall)
{
    QStringList runs;
    for (int i = 0; i < 5; ++i)
        named::debounce(QStringLiteral("save"), 30ms, context(), [&runs, i] { runs << QString::number(i); });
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
    named::debounce(QStringLiteral("z"), 20ms, context(), [&] { ++pending; });
    named::debounce(QStringLiteral("z"), 0ms, context(), [&] { ++immediate; });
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
    EXPECT_FALSE(named::throttle(QStringLiteral("t"), 40ms, context(), action, after));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(named::throttle(QStringLiteral("t"), 40ms, context(), action, after));
    EXPECT_TRUE(named::throttle(QStringLiteral("t"), 40ms, context(), action, after));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(test::spinUntil([&] { return afters == 1; }));
    // The window is over: the next call runs at once again.
    EXPECT_FALSE(named::throttle(QStringLiteral("t"), 40ms, context(), action));
    EXPECT_EQ(actions, 2);
    named::cancel(QStringLiteral("t"));
}

TEST(NamedTimers, CancelForgetsTheTag)
{
    int runs = 0;
    named::debounce(QStringLiteral("c"), 20ms, context(), [&] { ++runs; });
    named::throttle(QStringLiteral("c"), 20ms, context(), {}, [&] { ++runs; });
    named::cancel(QStringLiteral("c"));
    EXPECT_FALSE(named::isActive(QStringLiteral("c")));
    test::spin(50ms);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(named::throttle(QStringLiteral("c"), 20ms, context(), [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    named::cancel(QStringLiteral("c"));
}

TEST(NamedTimers, AnActionMayStartTheSameTagAgain)
{
    int runs = 0;
    std::function<void()> again = [&] {
        if (++runs < 3)
            named::debounce(QStringLiteral("again"), 5ms, context(), again);
    };
    named::debounce(QStringLiteral("again"), 5ms, context(), again);
    EXPECT_TRUE(test::spinUntil([&] { return runs == 3; }));
    test::spin(20ms);
    EXPECT_EQ(runs, 3);
}

namespace {

// A job of the throttleLatest table: logs "<id>>" when it starts and "<id><" when it ends,
// waits `duration` in between and may fail instead of ending.
QCoro::Task<> loggedJob(QStringList *log, int id, std::chrono::milliseconds duration, bool fails)
{
    *log << QString::number(id) + QLatin1Char('>');
    if (duration > 0ms) {
        auto wait = QCoro::sleepFor(duration);
        co_await wait;
    }
    if (fails)
        throw std::runtime_error("write refused");
    *log << QString::number(id) + QLatin1Char('<');
}

} // namespace

namespace {

// Each call is made `atMs` after the case starts, or, where its meaning depends on what
// the timer did before (a window that has ended, a trailing run that has happened), once
// that is seen. Windows and jobs are long beside the gaps between calls, so a machine that
// stalls the test for a few hundred milliseconds still makes every call on the side of a
// window's end that the case means.
enum class After { start, quiet, logged };
struct LatestCall {
    int atMs;
    int id;
    int jobMs = 0; // how long the job runs
    bool fails = false;
    After after = After::start; // quiet: the tag is forgotten; logged: `logged` is in the log
    const char *logged = "";
};
struct LatestCase {
    const char *name;
    int windowMs;
    std::vector<LatestCall> calls;
    int cancelAtMs; // -1: never
    QStringList runs; // starts (">") and ends ("<") in order
    QStringList immediate; // jobs started within their call
};
using LatestTimer = void (*)(const QString &, named::Duration, QObject *, named::Job);

void runLatestCases(const std::vector<LatestCase> &cases, LatestTimer timer)
{
    const QString tag = QStringLiteral("latest");
    for (const LatestCase &c : cases) {
        SCOPED_TRACE(c.name);
        named::cancel(tag);
        QStringList log;
        QStringList immediate;
        QElapsedTimer clock;
        clock.start();
        bool cancelled = false;
        const auto cancelIfDue = [&] {
            if (c.cancelAtMs >= 0 && !cancelled && clock.elapsed() >= c.cancelAtMs) {
                named::cancel(tag);
                cancelled = true;
            }
        };
        for (const LatestCall &call : c.calls) {
            const auto due = [&] {
                switch (call.after) {
                case After::quiet:
                    return !named::isActive(tag);
                case After::logged:
                    return log.contains(QLatin1String(call.logged));
                case After::start:
                    break;
                }
                return clock.elapsed() >= call.atMs;
            };
            QElapsedTimer waited;
            waited.start();
            while (!due() && waited.elapsed() < 5000) {
                test::spin(2ms);
                cancelIfDue();
            }
            ASSERT_TRUE(due()) << "call " << call.id << " never became due";
            const qsizetype before = log.size();
            timer(tag, std::chrono::milliseconds(c.windowMs), context(), [&log, call] {
                return loggedJob(&log, call.id, std::chrono::milliseconds(call.jobMs), call.fails);
            });
            if (log.size() > before && log.at(before) == QString::number(call.id) + QLatin1Char('>'))
                immediate << QString::number(call.id);
        }
        while (c.cancelAtMs >= 0 && !cancelled) {
            test::spin(2ms);
            cancelIfDue();
        }
        EXPECT_TRUE(test::spinUntil([&] { return !named::isActive(tag); }, 5s));
        test::spin(std::chrono::milliseconds(2 * c.windowMs)); // nothing more follows
        EXPECT_EQ(log, c.runs);
        EXPECT_EQ(immediate, c.immediate);
    }
    named::cancel(tag);
}

} // namespace

TEST(NamedTimers, ThrottleLatestRunsTheFirstAtOnceAndTheLatestInOrderAfterTheWindow)
{
    const std::vector<LatestCase> cases{
        {"one call runs at once and nothing trails", 80, {{0, 1}}, -1, {"1>", "1<"}, {"1"}},
        {"calls inside the window are coalesced; the latest runs once when it ends", 400,
         {{0, 1}, {10, 2}, {20, 3}, {30, 4}}, -1, {"1>", "1<", "4>", "4<"}, {"1"}},
        {"a call after a quiet window runs at once", 60, {{0, 1}, {0, 2, 0, false, After::quiet}}, -1,
         {"1>", "1<", "2>", "2<"}, {"1", "2"}},
        {"the trailing run opens the next window", 300, {{0, 1}, {10, 2}, {0, 3, 0, false, After::logged, "2<"}}, -1,
         {"1>", "1<", "2>", "2<", "3>", "3<"}, {"1"}},
        {"a slow write is not overtaken by the one kept behind it", 30, {{0, 1, 600}, {10, 2}}, -1,
         {"1>", "1<", "2>", "2<"}, {"1"}},
        {"a call after the window waits for the write still running", 30, {{0, 1, 600}, {200, 2}}, -1,
         {"1>", "1<", "2>", "2<"}, {"1"}},
        {"cancel drops the kept job", 400, {{0, 1}, {10, 2}}, 30, {"1>", "1<"}, {"1"}},
        {"a failing job ends that run only", 400, {{0, 1, 0, true}, {10, 2}}, -1, {"1>", "2>", "2<"}, {"1"}},
    };
    runLatestCases(cases, &named::throttleLatest);
}

TEST(NamedTimers, DebounceLatestRunsOnlyTheLastOfABurstAndNeverOverlapsTheRunBefore)
{
    const std::vector<LatestCase> cases{
        {"one call runs once its wait has passed, not at once", 80, {{0, 1}}, -1, {"1>", "1<"}, {}},
        {"a burst runs its latest once", 300, {{0, 1}, {10, 2}, {20, 3}}, -1, {"3>", "3<"}, {}},
        {"a call after a quiet tag waits again", 60, {{0, 1}, {0, 2, 0, false, After::quiet}}, -1,
         {"1>", "1<", "2>", "2<"}, {}},
        {"a job whose wait ends while the one before runs starts after it", 30,
         {{0, 1, 600}, {0, 2, 0, false, After::logged, "1>"}}, -1, {"1>", "1<", "2>", "2<"}, {}},
        {"cancel drops the waiting job", 400, {{0, 1}}, 30, {}, {}},
        {"a failing job ends that run only", 60, {{0, 1, 0, true}, {0, 2, 0, false, After::quiet}}, -1,
         {"1>", "2>", "2<"}, {}},
    };
    runLatestCases(cases, &named::debounceLatest);
}

// Whatever is still pending for a tag goes with its context: nothing runs afterwards and
// the tag is free again.
TEST(NamedTimers, PendingWorkDiesWithItsContext)
{
    struct Case {
        const char *name;
        std::function<void(QObject *context, int *runs)> start;
    };
    const std::vector<Case> cases{
        {"debounce", [](QObject *owner, int *runs) { named::debounce(QStringLiteral("ctx"), 20ms, owner, [runs] { ++*runs; }); }},
        {"throttle's trailing action",
         [](QObject *owner, int *runs) { named::throttle(QStringLiteral("ctx"), 20ms, owner, {}, [runs] { ++*runs; }); }},
        {"debounceLatest's waiting job",
         [](QObject *owner, int *runs) {
             named::debounceLatest(QStringLiteral("ctx"), 20ms, owner, [runs]() -> QCoro::Task<> {
                 ++*runs;
                 co_return;
             });
         }},
        {"throttleLatest's kept job",
         [](QObject *owner, int *runs) {
             named::throttleLatest(QStringLiteral("ctx"), 20ms, owner, []() -> QCoro::Task<> { co_return; });
             named::throttleLatest(QStringLiteral("ctx"), 20ms, owner, [runs]() -> QCoro::Task<> {
                 ++*runs;
                 co_return;
             });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        auto owner = std::make_unique<QObject>();
        c.start(owner.get(), &runs);
        EXPECT_TRUE(named::isActive(QStringLiteral("ctx")));
        owner.reset();
        EXPECT_FALSE(named::isActive(QStringLiteral("ctx")));
        test::spin(50ms);
        EXPECT_EQ(runs, 0);
    }
}
