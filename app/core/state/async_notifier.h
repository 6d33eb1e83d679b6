#pragma once

#include "app/core/state/provider.h"
#include "app/core/state/settle_signal.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace quorin::state {

// A controller whose value is loaded asynchronously. Its state starts as loading (keeping
// the previous value on a rebuild) and becomes data or error when buildAsync() ends.
// A rebuild or disposal while a load runs discards that load's result.
template<typename T>
class AsyncNotifier : public Notifier<AsyncValue<T>> {
public:
    AsyncValue<T> build() final
    {
        const quint64 generation = ++m_generation;
        m_inBuild = true;
        m_syncResult.reset();
        run(generation);
        m_inBuild = false;
        if (m_syncResult)
            return *std::exchange(m_syncResult, std::nullopt);
        const AsyncValue<T> *previous = this->stateOrNull();
        return previous ? AsyncValue<T>::loading().withPreviousValue(*previous) : AsyncValue<T>::loading();
    }

    // Waits until the state is no longer loading; returns its value or throws its error.
    QCoro::Task<T> future()
    {
        auto keepAlive = this->shared_from_this();
        for (;;) {
            if (!this->mounted())
                throw StateError(QStringLiteral("the controller was disposed"));
            const AsyncValue<T> &current = this->state();
            if (!current.isLoading()) {
                if (current.hasError())
                    std::rethrow_exception(current.error());
                co_return current.requireValue();
            }
            co_await qCoro(m_settle.get(), &SettleSignal::settled);
        }
    }

protected:
    virtual QCoro::Task<T> buildAsync() = 0;

    void dispose() override
    {
        ++m_generation;
        m_settle->notify();
    }

private:
    QCoro::Task<> run(quint64 generation)
    {
        auto keepAlive = this->shared_from_this();
        std::optional<AsyncValue<T>> result;
        try {
            result = AsyncValue<T>::data(co_await buildAsync());
        } catch (...) {
            result = AsyncValue<T>::error(std::current_exception());
        }
        if (!this->mounted() || generation != m_generation)
            co_return;
        if (m_inBuild)
            m_syncResult = std::move(result);
        else
            this->setState(std::move(*result));
        m_settle->notify();
    }

    quint64 m_generation = 0;
    bool m_inBuild = false;
    std::optional<AsyncValue<T>> m_syncResult;
    std::unique_ptr<SettleSignal> m_settle = std::make_unique<SettleSignal>();
};

} // namespace quorin::state
