/*
 * Clears the process's database and turns an exception into a failed result, so callers check the
 * result instead of catching.
 */
#include "app/db/local_data.h"

#include "app/core/left_from_error.h"
#include "app/db/app_database.h"

namespace quorin::db {

QCoro::Task<UnitResult> clearLocalData()
{
    try {
        auto clearing = appDatabase().clearAllTables();
        co_await clearing;
    } catch (...) {
        co_return leftFromError<Unit>();
    }
    co_return UnitResult(Unit{});
}

} // namespace quorin::db
