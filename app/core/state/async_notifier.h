#pragma once

#include "app/core/left_from_error.h"
#include "app/core/state/provider.h"
#include "app/core/state/settle_signal.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace quorin::state {

// A controller whose value is loaded asynchronously. Its state starts as loading (keeping
// the previous value on a rebuild) and becomes data or error when buildAsync() ends; an
// exception of buildAsync() becomes the state's Failure (failureFromError). A rebuild or
// disposal while a load runs discards that load's result.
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

    // Waits until the state is no longer loading; returns its value or throws: the
    // exception the load ended with, or a StateError naming a failure set otherwise.
    QCoro::Task<T> future()
    {
        auto keepAlive = this->shared_from_this();
        for (;;) {
            if (!this->mounted())
                throw StateError(QStringLiteral("the controller was disposed"));
            const AsyncValue<T> &current = this->state();
            if (!current.isLoading()) {
                if (current.hasError() && m_buildError && m_buildError->first == *current.error())
                    std::rethrow_exception(m_buildError->second);
                co_return current.requireValue();
            }
            co_await m_settle->next();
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
        std::optional<std::pair<Failure, std::exception_ptr>> error;
        try {
            auto building = buildAsync();
            result = AsyncValue<T>::data(co_await building);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            error.emplace(failureFromError(thrown), thrown);
            result = AsyncValue<T>::error(error->first);
        }
        if (!this->mounted() || generation != m_generation)
            co_return;
        m_buildError = std::move(error);
        if (m_inBuild)
            m_syncResult = std::move(result);
        else
            this->setState(std::move(*result));
        m_settle->notify();
    }

    quint64 m_generation = 0;
    bool m_inBuild = false;
    std::optional<AsyncValue<T>> m_syncResult;
    // The last load's exception beside the failure made of it, so future() rethrows what
    // the load threw.
    std::optional<std::pair<Failure, std::exception_ptr>> m_buildError;
    std::unique_ptr<SettleSignal> m_settle = std::make_unique<SettleSignal>();
};

} // namespace quorin::state
