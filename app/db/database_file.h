#pragma once

// Where the database file lies, and the start-up steps that prepare it.

#include <QString>

#include <qcoro/qcorotask.h>

namespace quorin::db {

// "quorin_debug.sqlite" with the debug-database flag, else "quorin.sqlite".
QString databaseFileName(bool useDebugDb);

// The user's application-support folder (QStandardPaths::AppDataLocation); empty when
// the platform cannot name one.
QString applicationSupportFolder();
// The user's documents folder, where earlier versions kept the file; may be empty.
QString documentsFolder();

// Chooses the file of appDatabase() (false at start). Only a call before the first
// appDatabase() counts: the name is fixed for the life of the process.
void setUseDebugDatabase(bool useDebugDb);
bool useDebugDatabase();

// Moves `fileName` and its "-wal", "-shm" and "-journal" companions from `fromFolder` to
// `toFolder`, off the calling thread. A database already at the new place is never
// replaced: the old file then stays where it is, and the call succeeds. The new file
// appears only once all companions are in place, and the old ones are removed after
// that, so an interrupted move is redone at the next start. Throws DatabaseError when a
// file cannot be copied (nothing is removed then).
QCoro::Task<> moveDatabaseFromDocuments(QString fromFolder, QString toFolder, QString fileName);

// The database steps of the application's start, for `bootstrap`: fixes the file name
// by the debug flag, moves a file left in the documents folder into the
// application-support folder, then opens appDatabase() (creating or migrating the file).
// Throws the DatabaseError of a step that failed.
QCoro::Task<> initAppDatabase(bool useDebugDb);

} // namespace quorin::db
