/*
 * Builds the start-up module that tells the user when a damaged database was replaced: warm-up
 * asks for the recovery and, if there was one, words the notice and shows it.
 */
#include "app/db/module/database_module.h"

#include "app/core/notices/notices.h"
#include "app/db/database_recovery.h"

#include <QFileInfo>

namespace quorin::db {

QString recoveryNoticeText(const QString &setAsidePath, bool prefRestored)
{
    const QString kept = QFileInfo(setAsidePath).fileName();
    return prefRestored
        ? QStringLiteral("The local database was damaged, so Quorin started a new one and kept your settings. "
                         "The damaged file was kept as %1.").arg(kept)
        : QStringLiteral("The local database was damaged, so Quorin started a new one. "
                         "The damaged file was kept as %1.").arg(kept);
}

startup::AppModule databaseModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("database");
    // The lambda runs at warm-up, not when the module is built, so the recovery is looked up only
    // then; without one, nothing is shown.
    module.warmUp.started.push_back([](state::ProviderContainer &container) {
        if (const std::optional<DatabaseRecovery> recovery = takeStartRecovery())
            container.notifier(noticeProvider)
                ->show({recoveryNoticeText(recovery->setAsidePath, recovery->prefValue.has_value()), {}});
    });
    return module;
}

} // namespace quorin::db
