#pragma once

// What a sign-out or an account deletion does to the device's own data.

#include "app/core/result.h"

#include <qcoro/qcorotask.h>

namespace quorin::db {

// Deletes every row of every local table of the process's database; the failure says
// the clearing did not happen (the rows may still be there).
QCoro::Task<UnitResult> clearLocalData();

} // namespace quorin::db
