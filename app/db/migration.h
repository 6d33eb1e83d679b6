#pragma once

#include <QByteArray>

namespace quorin::db {

class Connection;

// The schema version this build writes into SQLite's user_version.
inline constexpr int kSchemaVersion = 22;

// Creates the nine tables, in their fixed order, on a new file.
void createAllTables(Connection &connection);

// Brings a file of schema version `from` to `to` (22). Every step checks what is already
// there (a table, a column, the old name of a column) before it acts, so a run over a
// file that an interrupted upgrade left half-way finishes the job instead of failing.
// The caller runs it inside one transaction together with the user_version update.
// Throws DatabaseError with the first failing statement's error.
void migrateDatabase(Connection &connection, int from, int to);

// Decompresses one gzip stream (RFC 1952). Throws DatabaseError when the bytes are not one.
QByteArray gunzip(const QByteArray &compressed);

} // namespace quorin::db
