#pragma once

#include "app/db/app_database.h"
#include "tests/support/async_test.h"

#include <QTemporaryDir>

#include <map>
#include <set>

namespace quorin::test {

// Awaits a task of the database from a test body.
template<typename T>
T await(QCoro::Task<T> task)
{
    return runAsync<T>(std::move(task));
}
inline void await(QCoro::Task<> task)
{
    runAsync(std::move(task));
}

// The schema a new file gets, read back from a real file.
std::map<QString, std::set<QString>> freshSchema();

} // namespace quorin::test
