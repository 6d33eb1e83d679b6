#pragma once

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorin::test {

// Runs the event loop until `task` finishes and returns its value or rethrows its error.
// Gives up after `timeout` with an exception, so a lost wake-up fails the test instead
// of hanging it.
template<typename T>
T runAsync(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        QEventLoop loop;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(inner));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        s->loop.quit();
    };
    auto running = wrapper(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &state->loop, [s = state.get()] { s->loop.quit(); });
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("asynchronous test step timed out");
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->value);
}

inline void runAsync(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    auto wrap = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runAsync<bool>(wrap(std::move(task)), timeout);
}

// Spins the event loop for `duration`.
inline void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins the event loop until `done()` is true or `timeout` passes; returns done().
template<typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

} // namespace quorin::test
