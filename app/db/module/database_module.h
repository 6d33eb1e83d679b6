#pragma once

#include "app/core/startup/app_module.h"

namespace quorin::db {

// Tells the user once, in the first container, that the database was found damaged at
// start and set aside. Listed after the module that sets the notice presenter.
startup::AppModule databaseModule();

// The notice's text for a recovery: where the damaged file was kept, and whether the
// stored preferences came along.
QString recoveryNoticeText(const QString &setAsidePath, bool prefRestored);

} // namespace quorin::db
