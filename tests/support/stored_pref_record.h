#pragma once

#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "app/features/auth/data/local_pref_entity.h"

#include <QDir>
#include <QJsonDocument>

#include <qcoro/qcorotask.h>

namespace quorin::test {

// Leaves `stored` as the preference record an earlier run left behind, in the database the
// program reads. The program opens its database once per process: at the first start that
// is this home's file, and a later start in the same process keeps reading the one opened
// then, so the record goes through that same database rather than a second copy of a file.
inline void storePrefRecord(const LocalPrefEntity &stored)
{
    QDir().mkpath(db::applicationSupportFolder());
    db::AppDatabase &database = db::appDatabase();
    const QString text = QString::fromUtf8(QJsonDocument(localPrefEntityToJson(stored)).toJson(QJsonDocument::Compact));
    QCoro::waitFor(database.writeCacheEntries({{QStringLiteral("pref"), text}}));
    QCoro::waitFor(database.flushCacheEntries());
}

} // namespace quorin::test
