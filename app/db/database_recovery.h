#pragma once

// A damaged database found at start is set aside, not left in the way: the database is a
// cache of what the services hold, plus the sealed preference record, which is carried
// over to the new file when it can still be read.

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::db {

struct DatabaseRecovery {
    // Where the damaged file now lies ("quorin.sqlite.damaged-20261217-130800"); its
    // "-wal", "-shm" and "-journal" companions lie beside it under the same name.
    QString setAsidePath;
    // What was wrong with it, in SQLite's words.
    QString damage;
    // The stored "pref" value, when it could still be read.
    std::optional<QString> prefValue;
};

// Checks the file at `path` (off the calling thread): one that SQLite cannot open or whose
// quick check fails is renamed, with its companions, to a name carrying `now`, so that
// the next open makes a new file. Nothing when there is no file or it is sound. Throws
// DatabaseError when a damaged file cannot be moved aside.
QCoro::Task<std::optional<DatabaseRecovery>> setAsideDamagedDatabase(QString path, QDateTime now);

// The recovery of this process's start, if there was one: read once, by whoever tells the
// user (later reads give nothing).
std::optional<DatabaseRecovery> takeStartRecovery();
void setStartRecovery(DatabaseRecovery recovery);

} // namespace quorin::db
