#pragma once

// The key-value cache's work on the worker thread: chunking, batching, reading back.

#include "app/db/app_database.h"

#include <QByteArrayView>
#include <QList>

#include <exception>
#include <optional>

namespace quorin::db {

class Connection;

inline constexpr qsizetype kChunkBytes = 10'000;
inline constexpr qsizetype kBatchUnits = 50'000;
inline const QString kWholeValueKey = QStringLiteral("pref");

// The chunk number of `rowKey` when it is a chunk row of `key`: `rowKey` is key + "___"
// followed by a decimal number without leading zeros. Parsing after the known key lets
// keys that end in "_" read back.
std::optional<int> chunkIndexOf(const QString &rowKey, const QString &key);

// Groups items into batches of at most `limit` units by running sum; an item larger
// than the limit forms a batch of its own. Returns the batches' sizes.
QList<qsizetype> batchSizes(const QList<qsizetype> &units, qsizetype limit = kBatchUnits);

struct FlushOutcome {
    qsizetype written = 0; // entries of the batches that committed
    std::exception_ptr error;
};

// Writes the entries, one transaction per batch; stops at the first failing batch.
FlushOutcome storeCacheEntries(Connection &connection, const QList<CacheEntry> &entries);
QList<CacheEntry> loadCacheEntries(Connection &connection, const QStringList &keys);

// Strict UTF-8 decoding of the pieces as one byte sequence (a character may be split
// between two pieces; a leading byte-order mark is dropped): malformed bytes, or bytes
// that end inside a character, throw DatabaseError naming `key`.
QString decodeUtf8(const QList<QByteArrayView> &pieces, const QString &key);

} // namespace quorin::db
