/*
 * Runs coroutines nobody waits for: guardedTask() turns an exception into a log line and a false
 * result, which keeps the follow-up from running.
 */
#include "app/core/start_task.h"

#include "app/core/errors.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTasks, "quorin.tasks")

namespace quorin {

namespace detail {

void logTaskFailure(const char *what, std::exception_ptr error)
{
    qCWarning(lcTasks, "%s failed: %s", what, qPrintable(describeException(error)));
}

// Only the pointer `what` is kept across the wait, so the text must outlive the task, as a string
// literal does.
QCoro::Task<bool> guardedTask(QCoro::Task<> task, const char *what)
{
    try {
        co_await task;
        co_return true;
    } catch (...) {
        logTaskFailure(what, std::current_exception());
    }
    co_return false;
}

} // namespace detail

void startTask(QCoro::Task<> task, const char *what)
{
    auto running = detail::guardedTask(std::move(task), what);
    (void)running; // the coroutine keeps itself alive until it ends
}

void startTask(QObject *context, QCoro::Task<> task, const char *what, std::function<void()> then)
{
    QCoro::connect(detail::guardedTask(std::move(task), what), context, [follow = std::move(then), what](bool succeeded) {
        // An empty follow-up is allowed.
        if (succeeded && follow)
            runGuarded(what, follow);
    });
}

} // namespace quorin
