#pragma once

#include "app/core/datasource_type.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace quorin {

// Runs `operation` on every remote data source of `sources` at once (in the order of
// remoteDatasourceTypes) and waits until all have finished; then throws the first error
// that occurred, if any.
template<typename Source, typename Operation>
QCoro::Task<> writeToRemotes(const std::map<DatasourceType, Source> &sources,
                                               Operation operation)
{
    struct FirstError {
        std::exception_ptr error;
    };
    auto first = std::make_shared<FirstError>();
    auto guarded = [](QCoro::Task<> task, std::shared_ptr<FirstError> first) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first->error)
                first->error = std::current_exception();
        }
    };
    std::vector<QCoro::Task<>> running;
    for (DatasourceType type : remoteDatasourceTypes()) {
        const auto found = sources.find(type);
        if (found == sources.end())
            continue;
        // QCoro tasks start at once, so every write is under way before the first wait.
        running.push_back(guarded(operation(found->second), first));
    }
    for (auto &task : running)
        co_await task;
    if (first->error)
        std::rethrow_exception(first->error);
}

} // namespace quorin
