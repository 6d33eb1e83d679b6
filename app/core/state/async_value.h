#pragma once

#include "app/core/errors.h"
#include "app/core/failure.h"

#include <QString>

#include <concepts>
#include <optional>
#include <utility>

namespace quorin::state {

// The state of a controller whose value arrives asynchronously: loading, data or error,
// the error being a Failure like every other result's. A loading or error state may keep
// the previous value, so screens can go on showing it while a refresh runs.
template<typename T>
class AsyncValue {
public:
    enum class Status { loading, data, error };

    static AsyncValue loading() { return AsyncValue(Status::loading, std::nullopt, std::nullopt); }
    static AsyncValue data(T value) { return AsyncValue(Status::data, std::move(value), std::nullopt); }
    static AsyncValue error(Failure failure) { return AsyncValue(Status::error, std::nullopt, std::move(failure)); }

    Status status() const { return m_status; }
    bool isLoading() const { return m_status == Status::loading; }
    bool hasError() const { return m_status == Status::error; }
    bool hasValue() const { return m_value.has_value(); }

    // The value, or a null pointer when there is none (yet).
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    // The value; without one, a StateError naming the failure of an error state, or
    // saying that the value is still loading.
    const T &requireValue() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            throw StateError(QStringLiteral("the state holds a failure: ") + m_error->toString());
        throw StateError(QStringLiteral("the value is still loading"));
    }

    // The failure of an error state.
    const std::optional<Failure> &error() const { return m_error; }
    // The failure's message; empty without a failure or a message.
    QString errorText() const { return m_error ? m_error->message().value_or(QString()) : QString(); }

    // This state, keeping the value of `previous` when this one has none.
    AsyncValue withPreviousValue(const AsyncValue &previous) const
    {
        if (m_value || !previous.m_value || m_status == Status::data)
            return *this;
        return AsyncValue(m_status, previous.m_value, m_error);
    }

    template<typename OnData, typename OnError, typename OnLoading>
    auto when(OnData &&onData, OnError &&onError, OnLoading &&onLoading) const
    {
        switch (m_status) {
        case Status::data:
            return std::forward<OnData>(onData)(*m_value);
        case Status::error:
            return std::forward<OnError>(onError)(*m_error);
        case Status::loading:
            break;
        }
        return std::forward<OnLoading>(onLoading)();
    }

    bool operator==(const AsyncValue &other) const
        requires std::equality_comparable<T>
    {
        return m_status == other.m_status && m_value == other.m_value && m_error == other.m_error;
    }

private:
    AsyncValue(Status status, std::optional<T> value, std::optional<Failure> error)
        : m_status(status), m_value(std::move(value)), m_error(std::move(error)) {}

    Status m_status;
    std::optional<T> m_value;
    std::optional<Failure> m_error;
};

} // namespace quorin::state
