#pragma once

// Starting a coroutine from code that does not wait for it: a widget's button, a
// controller's fire-and-forget save. The task runs on; an exception it ends with is
// logged (never silently dropped), and the follow-up runs only while `context` exists;
// the follow-up runs where Qt resumes the task, so what it throws is caught and logged too.

#include "app/core/guarded_call.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace quorin {

namespace detail {
void logTaskFailure(const char *what, std::exception_ptr error);
QCoro::Task<bool> guardedTask(QCoro::Task<> task, const char *what);
} // namespace detail

// Starts `task` with no follow-up; its failure is logged under `what`.
void startTask(QCoro::Task<> task, const char *what);
template<typename T>
void startTask(QCoro::Task<T> task, const char *what)
{
    auto ignoringValue = [](QCoro::Task<T> running) -> QCoro::Task<> {
        co_await running;
    }(std::move(task));
    startTask(std::move(ignoringValue), what);
}

// Starts `task`; `then` runs when it succeeded, unless `context` was destroyed first.
void startTask(QObject *context, QCoro::Task<> task, const char *what, std::function<void()> then = {});

// The same for a task with a value, which `then` receives.
template<typename T>
void startTask(QObject *context, QCoro::Task<T> task, const char *what, std::function<void(T)> then = {})
{
    auto guarded = [](QCoro::Task<T> running, const char *label) -> QCoro::Task<std::optional<T>> {
        try {
            T value = co_await running;
            co_return std::optional<T>(std::move(value));
        } catch (...) {
            detail::logTaskFailure(label, std::current_exception());
        }
        co_return std::nullopt;
    }(std::move(task), what);
    QCoro::connect(std::move(guarded), context, [follow = std::move(then), what](std::optional<T> value) {
        if (value && follow)
            runGuarded(what, [&] { follow(std::move(*value)); });
    });
}

} // namespace quorin
