#pragma once

// Where Qt calls into this program (an event handler, a timer, a signal's slot), an
// exception must end on our side: Qt cannot unwind through its event loop, and one that
// reaches it ends the program. These run the code there and report what it threw, once
// for each place, in the log.

#include <exception>
#include <type_traits>
#include <utility>

namespace quorin {

namespace detail {
void reportGuardedFailure(const char *where, std::exception_ptr error);
} // namespace detail

// Runs `body`; an exception it throws is reported under `where` and goes no further.
template<typename F>
void runGuarded(const char *where, F &&body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (...) {
        detail::reportGuardedFailure(where, std::current_exception());
    }
}

// The same for code with an answer (an event filter's "handled"): `fallback` when it threw.
template<typename R, typename F>
R runGuarded(const char *where, R fallback, F &&body) noexcept
{
    try {
        return std::forward<F>(body)();
    } catch (...) {
        detail::reportGuardedFailure(where, std::current_exception());
    }
    return fallback;
}

namespace detail {

// Calls `slot` with the arguments when it takes them, with none otherwise.
template<typename F, typename... A>
void callSlot(F &slot, A &&...arguments)
{
    if constexpr (std::is_invocable_v<F &, A...>)
        slot(std::forward<A>(arguments)...);
    else
        slot();
}

} // namespace detail

// `slot` made safe to hand to connect() or a timer: it takes the signal's arguments when
// it accepts them, none otherwise.
template<typename F>
auto guarded(const char *where, F slot)
{
    // Declared, not deduced, and constrained: Qt asks how many arguments a slot takes by
    // trying counts, which must not instantiate the body.
    return [where, slot = std::move(slot)](auto &&...arguments) mutable -> void
               requires(std::is_invocable_v<F &, decltype(arguments)...> || std::is_invocable_v<F &>)
    {
        runGuarded(where, [&] { detail::callSlot(slot, std::forward<decltype(arguments)>(arguments)...); });
    };
}

} // namespace quorin
