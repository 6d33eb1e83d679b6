#include "app/core/errors.h"
#include "app/core/startup/app_container.h"
#include "app/core/startup/app_module.h"
#include "tests/support/async_test.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const state::Provider<int> answerProvider{"answerProvider", [](state::Ref &) { return 42; }};

// The caller's plan may change or go while the awaited steps run: the later steps are the
// ones of the plan given.
TEST(AppContainerWarmUp, TheStartedStepsAreThoseOfThePlanGivenWhenTheAwaitedOnesEnd)
{
    startup::WarmUpPlan plan;
    plan.awaited.push_back([](state::ProviderContainer &) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10ms);
        co_await timer;
    });
    bool started = false;
    plan.started.push_back([&started](state::ProviderContainer &) { started = true; });
    startup::AppContainer container;
    auto warming = startup::warmUpContainer(container, plan);
    plan.started.clear();
    test::runAsync(std::move(warming));
    EXPECT_TRUE(started);
}

// One step fails at once; the other is still waiting and then reads the container. The
// warm-up must not give up on the container (which its caller then drops) before the
// waiting step has ended. Under AddressSanitizer the early give-up is a use after free.
TEST(AppContainerWarmUp, AFailingStepWaitsForTheOthersBeforeTheContainerGoes)
{
    struct Log {
        bool slowStepEnded = false;
        int readValue = 0;
    };
    auto log = std::make_shared<Log>();
    startup::WarmUpPlan plan;
    plan.awaited.push_back([](state::ProviderContainer &) -> QCoro::Task<> {
        throw StateError(QStringLiteral("the first step broke"));
        co_return;
    });
    plan.awaited.push_back([log](state::ProviderContainer &container) -> QCoro::Task<> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(30ms);
        co_await timer;
        log->readValue = container.read(answerProvider);
        log->slowStepEnded = true;
    });
    bool keptAlive = false;
    plan.keptAlive.push_back([&keptAlive](state::ProviderContainer &container) {
        keptAlive = true;
        return container.listen(answerProvider, [](const int *, const int &) {});
    });

    bool failed = false;
    try {
        test::runAsync(startup::createContainer(plan));
    } catch (const StateError &error) {
        failed = true;
        EXPECT_EQ(error.message(), QStringLiteral("the first step broke"));
    }
    EXPECT_TRUE(failed);
    // The slow step ran to its end before the failure came out, on a live container.
    EXPECT_TRUE(log->slowStepEnded);
    EXPECT_EQ(log->readValue, 42);
    // A failed warm-up keeps nothing alive.
    EXPECT_FALSE(keptAlive);
    test::spin(60ms);
}

TEST(AppContainerWarmUp, ModulesAddTheirStepsInListOrder)
{
    QStringList order;
    std::vector<startup::AppModule> modules(2);
    modules[0].warmUp.started.push_back([&order](state::ProviderContainer &) { order << QStringLiteral("first"); });
    modules[1].warmUp.started.push_back([&order](state::ProviderContainer &) { order << QStringLiteral("second"); });
    modules[1].warmUp.awaited.push_back([&order](state::ProviderContainer &) -> QCoro::Task<> {
        order << QStringLiteral("awaited");
        co_return;
    });
    const startup::AppContainerPtr container = test::runAsync(startup::createContainer(startup::combinedWarmUp(modules)));
    ASSERT_TRUE(container);
    EXPECT_EQ(order, (QStringList{QStringLiteral("awaited"), QStringLiteral("first"), QStringLiteral("second")}));
}

} // namespace
