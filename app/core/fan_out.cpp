#include "app/core/fan_out.h"

#include <memory>

namespace quorin {

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> running)
{
    // The first error in time, not in the order of the list: each task records its own
    // failure the moment it ends.
    auto first = std::make_shared<std::exception_ptr>();
    auto guarded = [](QCoro::Task<> task, std::shared_ptr<std::exception_ptr> error) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            if (!*error)
                *error = std::current_exception();
        }
    };
    std::vector<QCoro::Task<>> watched;
    watched.reserve(running.size());
    for (auto &task : running)
        watched.push_back(guarded(std::move(task), first));
    for (auto &task : watched)
        co_await task;
    if (*first)
        std::rethrow_exception(*first);
}

} // namespace quorin
