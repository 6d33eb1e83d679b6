#pragma once

#include "app/core/state/provider.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorin::startup {

// A container of providers together with the subscriptions that keep its start-up
// controllers alive for as long as it lives.
class AppContainer {
public:
    explicit AppContainer(std::vector<state::Override> overrides = {});
    ~AppContainer();
    AppContainer(const AppContainer &) = delete;
    AppContainer &operator=(const AppContainer &) = delete;

    state::ProviderContainer &providers() { return *m_providers; }

    void keepAlive(state::ProviderSubscription subscription);
    // Closes the subscriptions, then disposes every provider. Idempotent.
    void dispose();
    bool isDisposed() const { return m_providers->isDisposed(); }

private:
    std::vector<state::ProviderSubscription> m_kept;
    std::unique_ptr<state::ProviderContainer> m_providers;
};

using AppContainerPtr = std::shared_ptr<AppContainer>;

// What warmUpContainer does with a new container. The steps belong to the modules (the
// backend client, the device id, the auth and local-preference controllers); the
// composition root gathers them from its module list.
struct WarmUpPlan {
    // Started together, then each awaited; the first failure fails the warm-up.
    std::vector<std::function<QCoro::Task<>(state::ProviderContainer &)>> awaited;
    // Read without waiting, so that their work starts now.
    std::vector<std::function<void(state::ProviderContainer &)>> started;
    // Subscribed with listeners that do nothing, so that they are made at once and stay
    // alive with the container even while no screen watches them.
    std::vector<std::function<state::ProviderSubscription(state::ProviderContainer &)>> keptAlive;
};

// Every awaited step has ended (successfully or not) before this returns or throws, so
// none of them goes on with a container that its caller then drops.
// The plan is taken by value: its later steps run after the awaited ones, when a caller's
// temporary plan is gone.
QCoro::Task<> warmUpContainer(AppContainer &container, WarmUpPlan plan);

// A new container with no overrides, warmed up with `plan`.
QCoro::Task<AppContainerPtr> createContainer(WarmUpPlan plan);

// Appends the steps of `more` to `plan`.
void appendWarmUp(WarmUpPlan &plan, const WarmUpPlan &more);

} // namespace quorin::startup
