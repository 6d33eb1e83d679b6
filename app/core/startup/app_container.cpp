/*
 * Owns the provider container and fills it from a WarmUpPlan at start. createContainer() makes the
 * container and returns it once warmUpContainer() has waited for the awaited steps, fired the
 * started ones and stored the subscriptions to keep.
 */
#include "app/core/startup/app_container.h"

#include "app/core/fan_out.h"

namespace quorin::startup {

AppContainer::AppContainer(std::vector<state::Override> overrides)
    : m_providers(std::make_unique<state::ProviderContainer>(std::move(overrides)))
{
}

AppContainer::~AppContainer()
{
    dispose();
}

void AppContainer::keepAlive(state::ProviderSubscription subscription)
{
    m_kept.push_back(std::move(subscription));
}

void AppContainer::dispose()
{
    // Subscriptions are dropped while the providers still exist. The check below lets the
    // destructor follow an explicit dispose().
    m_kept.clear();
    if (!m_providers->isDisposed())
        m_providers->dispose();
}

// The plan is taken by value so its steps survive the wait; the container is a reference and must
// outlive this coroutine.
QCoro::Task<> warmUpContainer(AppContainer &container, WarmUpPlan plan)
{
    state::ProviderContainer &providers = container.providers();
    // Tasks start at once, so starting them all before the first wait runs them together.
    std::vector<QCoro::Task<>> running;
    running.reserve(plan.awaited.size());
    for (const auto &step : plan.awaited)
        running.push_back(step(providers));
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    for (const auto &step : plan.started)
        step(providers);
    for (const auto &step : plan.keptAlive)
        container.keepAlive(step(providers));
}

QCoro::Task<AppContainerPtr> createContainer(WarmUpPlan plan)
{
    // Held in this coroutine's frame, which keeps it alive during the warm-up.
    auto container = std::make_shared<AppContainer>();
    auto warmUp = warmUpContainer(*container, std::move(plan));
    co_await warmUp;
    co_return container;
}

void appendWarmUp(WarmUpPlan &plan, const WarmUpPlan &more)
{
    plan.awaited.insert(plan.awaited.end(), more.awaited.begin(), more.awaited.end());
    plan.started.insert(plan.started.end(), more.started.begin(), more.started.end());
    plan.keptAlive.insert(plan.keptAlive.end(), more.keptAlive.begin(), more.keptAlive.end());
}

} // namespace quorin::startup
