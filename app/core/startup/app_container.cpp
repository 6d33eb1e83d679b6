#include "app/core/startup/app_container.h"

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
    m_kept.clear();
    if (!m_providers->isDisposed())
        m_providers->dispose();
}

WarmUpPlan &warmUpPlan()
{
    static WarmUpPlan plan;
    return plan;
}

QCoro::Task<> warmUpContainer(AppContainer &container, const WarmUpPlan &plan)
{
    state::ProviderContainer &providers = container.providers();
    // Tasks start at once, so starting them all before the first wait runs them together.
    std::vector<QCoro::Task<>> running;
    running.reserve(plan.awaited.size());
    for (const auto &step : plan.awaited)
        running.push_back(step(providers));
    for (auto &task : running)
        co_await task;
    for (const auto &step : plan.started)
        step(providers);
    for (const auto &step : plan.keptAlive)
        container.keepAlive(step(providers));
}

QCoro::Task<AppContainerPtr> createContainer()
{
    auto container = std::make_shared<AppContainer>();
    auto warmUp = warmUpContainer(*container, warmUpPlan());
    co_await warmUp;
    co_return container;
}

} // namespace quorin::startup
