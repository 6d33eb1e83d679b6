#pragma once

#include "app/core/errors.h"
#include "app/core/failure.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace quorin {

// The value of an operation that has no value of its own.
struct Unit {
    bool operator==(const Unit &) const = default;
};

// Either a Failure or a value of T. Repositories return it; callers fold it. A result
// nobody looks at is a failure nobody handles, hence [[nodiscard]].
template<typename T>
class [[nodiscard]] Result {
public:
    Result(Failure failure) : m_state(std::in_place_index<0>, std::move(failure)) {}
    Result(T value) : m_state(std::in_place_index<1>, std::move(value)) {}

    static Result left(Failure failure) { return Result(std::move(failure)); }
    static Result right(T value) { return Result(std::move(value)); }

    bool isFailure() const { return m_state.index() == 0; }
    bool isValue() const { return m_state.index() == 1; }

    // The failure; a StateError on a value.
    const Failure &failure() const
    {
        if (const Failure *held = std::get_if<0>(&m_state))
            return *held;
        throw StateError(QStringLiteral("the result holds a value, not a failure"));
    }
    // The value; a StateError naming the failure on a failure.
    const T &value() const
    {
        if (const T *held = std::get_if<1>(&m_state))
            return *held;
        throwFailure();
    }
    T &value()
    {
        if (T *held = std::get_if<1>(&m_state))
            return *held;
        throwFailure();
    }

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
    [[noreturn]] void throwFailure() const
    {
        throw StateError(QStringLiteral("the result holds a failure: ") + std::get<0>(m_state).toString());
    }

    std::variant<Failure, T> m_state;
};

using UnitResult = Result<Unit>;

} // namespace quorin
