#pragma once

#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "tests/support/temp_home.h"

#include <QDir>

namespace quorin::test {

// The program's database, in a private home kept for the whole test run: the database is
// opened once per process, so every test of this binary shares the first home's file.
inline db::AppDatabase &listTestDatabase()
{
    static TempHome home;
    static const bool made = QDir().mkpath(db::applicationSupportFolder());
    Q_UNUSED(made);
    return db::appDatabase();
}

} // namespace quorin::test
