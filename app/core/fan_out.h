#pragma once

#include "app/core/datasource_type.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <map>
#include <vector>

namespace quorin {

// Waits for every task of `running` (each already under way), then throws the first
// error that occurred, if any. No task is left running when it returns or throws, so a
// step never outlives what the caller lent it.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> running);

// Runs `operation` on every remote data source of `sources` at once (in the order of
// remoteDatasourceTypes) and waits until all have finished; then throws the first error
// that occurred, if any.
template<typename Source, typename Operation>
QCoro::Task<> writeToRemotes(const std::map<DatasourceType, Source> &sources,
                                               Operation operation)
{
    std::vector<QCoro::Task<>> running;
    for (DatasourceType type : remoteDatasourceTypes()) {
        const auto found = sources.find(type);
        if (found == sources.end())
            continue;
        // QCoro tasks start at once, so every write is under way before the first wait.
        running.push_back(operation(found->second));
    }
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
}

} // namespace quorin
