/*
 * Builds the tables of a new file and brings an older file's tables to the current shape.
 * migrateDatabase() picks its steps by the version the file had, and the steps look at the tables
 * and columns present before changing them, since a file may not match its version exactly.
 * Nothing here starts a transaction or stores the new version: DatabaseServer::open() does both
 * around these calls, so a step that throws undoes the whole upgrade. Tables are created from
 * their current definitions and thus need no later column steps.
 */
#include "app/db/migration.h"

#include "app/db/connection.h"
#include "app/db/database_error.h"
#include "app/db/tables.h"

#include <QDebug>

#include <zlib.h>

namespace quorin::db {

namespace {

// The SQL texts below spell this name out as well, so a change has to be made in all of them.
constexpr auto kBackupTable = "drift_model_backup_3";

void createTable(Connection &connection, const TableDefinition &table)
{
    connection.exec(table.createSql());
}

void addColumnIfMissing(Connection &connection, const TableDefinition &table, const QString &column)
{
    // SQLite has no "ADD COLUMN IF NOT EXISTS", and adding a column twice is an error.
    if (!connection.columnNames(table.name).contains(column))
        connection.exec(table.addColumnSql(column));
}

bool looksGzipped(const QByteArray &bytes)
{
    // The two bytes that open each gzip stream. The casts matter where char is signed: 0x8b would
    // be read as -117 and never match.
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}

// Version 12 kept cache values gzip-compressed, earlier versions as text; from 13 on they
// are plain UTF-8 bytes. The copy goes through a backup table so no row is lost midway.
void rebuildKeyValueTable(Connection &connection, int from)
{
    const QString backup = QString::fromLatin1(kBackupTable);
    const TableDefinition &table = DriftModel::definition();
    // A backup left by an interrupted upgrade still holds every old row: copy from it
    // again instead of renaming the new table over it.
    if (!connection.tableExists(backup)) {
        // Neither the backup nor the table exists, so there are no rows to carry over.
        if (!connection.tableExists(table.name)) {
            createTable(connection, table);
            return;
        }
        connection.exec(QStringLiteral("ALTER TABLE drift_model RENAME TO drift_model_backup_3"));
    }
    createTable(connection, table);

    Statement &select = connection.cached(QStringLiteral("SELECT key, value FROM drift_model_backup_3"));
    QList<std::pair<QString, QByteArray>> rows;
    while (select.step()) {
        // A row without a key or value is dropped.
        if (select.columnIsNull(0) || select.columnIsNull(1))
            continue;
        const QString key = QString::fromUtf8(select.columnBytes(0));
        QByteArray value = select.columnBytes(1);
        // A version 12 value without the gzip mark is kept as it is, and so is each value of an
        // earlier version.
        if (from == 12 && looksGzipped(value)) {
            try {
                value = gunzip(value);
            } catch (const DatabaseError &error) {
                // One unreadable cache value must not keep the whole file from opening at
                // every start: it is only a cache, and it would never decode.
                qWarning().noquote() << "migration: dropping cache row" << key << "-" << error.message();
                continue;
            }
        }
        rows.append({key, value});
    }
    // Ends the read, because SQLite refuses to drop a table that a statement is still reading.
    select.reset();
    // The new table may already hold keys from an interrupted copy; the row from the backup then
    // replaces the one there instead of failing on the duplicate.
    const QString upsert = QStringLiteral(
        "INSERT INTO drift_model (\"key\", \"value\") VALUES (?, ?) "
        "ON CONFLICT(\"key\") DO UPDATE SET \"key\" = excluded.\"key\", \"value\" = excluded.\"value\"");
    for (const auto &[key, value] : rows)
        connection.run(upsert, {key, value});
    connection.exec(QStringLiteral("DROP TABLE IF EXISTS drift_model_backup_3"));
}

void upgradeInboxSuggestions(Connection &connection, int from)
{
    const TableDefinition &table = InboxSuggestionModel::definition();
    // Up to version 12, or when the table is missing, it is created whole. Versions 13 to 16 get
    // the column steps below, and from 17 on an existing table is left alone.
    if (from <= 12 || !connection.tableExists(table.name)) {
        createTable(connection, table);
        return;
    }
    if (from >= 17)
        return;
    if (from <= 15)
        addColumnIfMissing(connection, table, QStringLiteral("summary"));
    const QStringList columns = connection.columnNames(table.name);
    // The rename comes before the loop that adds columns, so the stored dates are kept: from
    // version 14 with a due_date, the column becomes target_date with its values and the loop then
    // skips it. Adding an empty target_date first would rule the rename out.
    if (columns.contains(QStringLiteral("due_date")) && !columns.contains(QStringLiteral("target_date")))
        connection.exec(QStringLiteral("ALTER TABLE inbox_suggestion_model RENAME COLUMN due_date TO target_date;"));
    for (const char *column : {"target_date", "duration", "is_asap", "is_date_only", "date_type"})
        addColumnIfMissing(connection, table, QString::fromLatin1(column));
}

void upgradeChatTables(Connection &connection, int from)
{
    // Below version 18 all five tables are created. At exactly 18 three of them lack "name" and
    // get it, or are created if missing; from 19 on nothing is done.
    if (from < 18) {
        for (const TableDefinition *table : {&MessageChannelModel::definition(), &MessageTeamModel::definition(),
                                             &MessageMemberModel::definition(), &MessageEmojiModel::definition(),
                                             &MessageGroupModel::definition()})
            createTable(connection, *table);
    } else if (from == 18) {
        for (const TableDefinition *table :
             {&MessageMemberModel::definition(), &MessageGroupModel::definition(), &MessageEmojiModel::definition()}) {
            if (connection.tableExists(table->name))
                addColumnIfMissing(connection, *table, QStringLiteral("name"));
            else
                createTable(connection, *table);
        }
    }
}

} // namespace

void createAllTables(Connection &connection)
{
    for (const TableDefinition *table : allTables())
        createTable(connection, *table);
}

// The steps compare `from` alone; `to` only serves the log and the check for a newer file. From
// version 20 both last tables are created, from 21 only the chat drafts.
void migrateDatabase(Connection &connection, int from, int to)
{
    qInfo().nospace() << "migration start: from: " << from << ", to: " << to;
    if (from > to)
        return; // a newer build's file: leave its schema as it is
    if (from <= 12)
        rebuildKeyValueTable(connection, from);
    upgradeInboxSuggestions(connection, from);
    upgradeChatTables(connection, from);
    if (from < 21)
        createTable(connection, ConnectionModel::definition());
    if (from < 22)
        createTable(connection, ChatDraftModel::definition());
}

QByteArray gunzip(const QByteArray &compressed)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw DatabaseError(QStringLiteral("zlib cannot start"));
    // The cast is needed by zlib's interface; inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray output;
    char buffer[64 * 1024];
    int rc = Z_OK;
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            throw DatabaseError(QStringLiteral("The value is not a valid gzip stream (zlib %1)").arg(rc));
        }
        // Only the filled part of the buffer is taken. A value of 100,000 bytes fills all 65,536
        // in the first round, and the second adds 34,464. A full buffer calls for another round
        // even when no input is left, as zlib may still hold output.
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (rc != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0));
    inflateEnd(&stream);
    // The input ran out before the end mark. Empty input does not get this far: inflate reports an
    // error for it in the first round.
    if (rc != Z_STREAM_END)
        throw DatabaseError(QStringLiteral("The gzip stream is truncated"));
    return output;
}

} // namespace quorin::db
