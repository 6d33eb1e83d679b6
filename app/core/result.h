#pragma once

#include "app/core/failure.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace quorin {

// The value of an operation that has no value of its own.
struct Unit {
    bool operator==(const Unit &) const = default;
};

// Either a Failure or a value of T. Repositories return it; callers fold it.
template<typename T>
class Result {
public:
    Result(Failure failure) : m_state(std::in_place_index<0>, std::move(failure)) {}
    Result(T value) : m_state(std::in_place_index<1>, std::move(value)) {}

    static Result left(Failure failure) { return Result(std::move(failure)); }
    static Result right(T value) { return Result(std::move(value)); }

    bool isFailure() const { return m_state.index() == 0; }
    bool isValue() const { return m_state.index() == 1; }

    const Failure &failure() const { return std::get<0>(m_state); }
    const T &value() const { return std::get<1>(m_state); }
    T &value() { return std::get<1>(m_state); }

    // Runs exactly one of the handlers with the held object and returns its result.
    template<typename OnFailure, typename OnValue>
    auto fold(OnFailure &&onFailure, OnValue &&onValue) const
    {
        if (isFailure())
            return std::forward<OnFailure>(onFailure)(failure());
        return std::forward<OnValue>(onValue)(value());
    }

    bool operator==(const Result &other) const = default;

private:
    std::variant<Failure, T> m_state;
};

using UnitResult = Result<Unit>;

} // namespace quorin
