#include "app/db/cache_store.h"

#include "app/db/connection.h"

#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorin::db {

namespace {

const QString kUpsertRow = QStringLiteral(
    "INSERT INTO drift_model (\"key\", \"value\") VALUES (?, ?) "
    "ON CONFLICT(\"key\") DO UPDATE SET \"key\" = excluded.\"key\", \"value\" = excluded.\"value\"");
// Chunk rows are rewritten in place: an update of the value alone leaves the key's index
// entry untouched, where an upsert rewrites it for every chunk.
const QString kUpdateValue = QStringLiteral("UPDATE drift_model SET \"value\" = ? WHERE \"key\" = ?");
const QString kInsertRow = QStringLiteral("INSERT INTO drift_model (\"key\", \"value\") VALUES (?, ?)");
const QString kSelectWhole = QStringLiteral("SELECT \"value\" FROM drift_model WHERE \"key\" = ?");
// Chunk rows of a key are the keys in [key + "___", key + "__`"): "`" follows "_" in
// byte order, so this range is exactly the keys that start with key + "___", and the
// primary-key index serves it.
const QString kSelectFamilyKeys = QStringLiteral("SELECT \"key\" FROM drift_model WHERE \"key\" >= ? AND \"key\" < ?");
const QString kSelectFamilyRows =
    QStringLiteral("SELECT \"key\", \"value\" FROM drift_model WHERE \"key\" >= ? AND \"key\" < ?");
const QString kCountFamilyRows = QStringLiteral("SELECT count(*) FROM drift_model WHERE \"key\" >= ? AND \"key\" < ?");
const QString kDeleteRow = QStringLiteral("DELETE FROM drift_model WHERE \"key\" = ?");

QString familyStart(const QString &key)
{
    return key + QStringLiteral("___");
}

QString familyEnd(const QString &key)
{
    return key + QStringLiteral("__`");
}

QString chunkKey(const QString &key, qsizetype index)
{
    return key + QStringLiteral("___") + QString::number(index);
}

// Deletes the surplus chunks of an older, longer text and stray rows of this key's
// family (run in the transaction that writes the new chunks). Rows whose rest holds an
// underscore belong to a longer key (key + "_..." or key + "___x___n") and are left alone.
void removeStaleRows(Connection &connection, const QString &key, qsizetype chunks)
{
    // The chunks just written are all in the key's range; when they are all it holds,
    // there is nothing to look through.
    {
        Statement &count = connection.cached(kCountFamilyRows);
        count.bindText(1, familyStart(key));
        count.bindText(2, familyEnd(key));
        const qint64 rows = count.step() ? std::get<qint64>(count.column(0)) : 0;
        count.reset();
        if (rows == chunks)
            return;
    }
    QStringList stale;
    {
        Statement &family = connection.cached(kSelectFamilyKeys);
        family.bindText(1, familyStart(key));
        family.bindText(2, familyEnd(key));
        while (family.step()) {
            const QString rowKey = QString::fromUtf8(family.columnBytes(0));
            const std::optional<int> index = chunkIndexOf(rowKey, key);
            const QStringView rest = QStringView(rowKey).mid(key.size() + 3);
            if (index ? *index >= chunks : !rest.contains(u'_'))
                stale.append(rowKey);
        }
        family.reset();
    }
    for (const QString &rowKey : stale)
        connection.run(kDeleteRow, {rowKey});
}

// Narrows the run of ASCII units at `in` (at most `count`) into `out`; returns its length.
qsizetype narrowAscii(const char16_t *in, qsizetype count, char *out)
{
    qsizetype done = 0;
#if defined(__SSE2__)
    for (; count - done >= 16; done += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + done));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + done + 8));
        // Units of 0x80 and above have a bit set outside the low seven.
        const __m128i wide = _mm_or_si128(low, high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(wide, _mm_set1_epi16(qint16(0xFF80))),
                                              _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + done), _mm_packus_epi16(low, high));
    }
#endif
    for (; done < count && in[done] < 0x80; ++done)
        out[done] = char(in[done]);
    return done;
}

// Writes `text` as UTF-8 chunks of kChunkBytes, encoding it piece by piece into one small
// buffer instead of making the whole UTF-8 copy of a multi-MiB text. Returns the number
// of chunks. The bytes are those of text.toUtf8(): ASCII runs are narrowed in place, and
// the stretches between them go through toUtf8 without ever splitting a surrogate pair.
qsizetype writeChunks(Connection &connection, const QString &key, const QString &text)
{
    // Room for one chunk plus the overshoot of a piece that fills its free part (at most
    // three bytes per code unit, and one extra unit that completes a pair).
    QByteArray staging(4 * kChunkBytes + 8, Qt::Uninitialized);
    char *const begin = staging.data();
    Statement &update = connection.cached(kUpdateValue);
    qsizetype chunks = 0;
    qsizetype filled = 0;
    const auto emitChunk = [&](qsizetype size) {
        const QString rowKey = chunkKey(key, chunks++);
        update.reset();
        update.bindBlobUntilStep(1, begin, size);
        update.bindText(2, rowKey);
        update.step();
        update.reset();
        if (connection.changes() > 0)
            return;
        Statement &insert = connection.cached(kInsertRow);
        insert.bindText(1, rowKey);
        insert.bindBlobUntilStep(2, begin, size);
        insert.step();
        insert.reset();
    };
    const auto *const units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype length = text.size();
    for (qsizetype position = 0; position < length;) {
        const qsizetype room = kChunkBytes - filled;
        const qsizetype ascii = narrowAscii(units + position, std::min(room, length - position), begin + filled);
        position += ascii;
        filled += ascii;
        if (filled < kChunkBytes && position < length && units[position] >= 0x80) {
            const qsizetype limit = std::min(length, position + std::max<qsizetype>(room - ascii, 16));
            qsizetype stretch = position + 1;
            while (stretch < limit && units[stretch] >= 0x80)
                ++stretch;
            if (stretch < length && QChar::isHighSurrogate(units[stretch - 1]))
                ++stretch;
            // toUtf8 per stretch, not a stateful encoder: the encoder writes U+FFFD for a
            // lone surrogate inside its input where toUtf8 writes "?".
            const QByteArray piece = QStringView(units + position, stretch - position).toUtf8();
            std::memcpy(begin + filled, piece.constData(), size_t(piece.size()));
            filled += piece.size();
            position = stretch;
        }
        while (filled >= kChunkBytes) {
            emitChunk(kChunkBytes);
            filled -= kChunkBytes;
            std::memmove(begin, begin + kChunkBytes, size_t(filled));
        }
    }
    if (filled > 0)
        emitChunk(filled);
    return chunks;
}

void writeValue(Connection &connection, const CacheEntry &entry)
{
    if (entry.key == kWholeValueKey) {
        const QByteArray bytes = entry.value.toUtf8();
        Statement &upsert = connection.cached(kUpsertRow);
        upsert.bindText(1, entry.key);
        upsert.bindBlobUntilStep(2, bytes.constData(), bytes.size());
        upsert.step();
        upsert.reset();
        return;
    }
    // The stale rows are known once the chunk count is; deleting them after the upserts
    // is the same within the one transaction.
    removeStaleRows(connection, entry.key, writeChunks(connection, entry.key, entry.value));
}

std::optional<CacheEntry> readValue(Connection &connection, const QString &key)
{
    if (key == kWholeValueKey) {
        Statement &select = connection.cached(kSelectWhole);
        select.bindText(1, key);
        if (!select.step())
            return std::nullopt;
        const QByteArray bytes = select.columnBytes(0);
        select.reset();
        return CacheEntry{key, decodeUtf8({QByteArrayView(bytes)}, key)};
    }
    // One statement reads every chunk, so a concurrent flush of this key (one
    // transaction) is seen whole or not at all.
    struct Chunk {
        int index;
        QByteArray bytes;
    };
    QList<Chunk> chunks;
    Statement &select = connection.cached(kSelectFamilyRows);
    select.bindText(1, familyStart(key));
    select.bindText(2, familyEnd(key));
    while (select.step()) {
        if (const auto index = chunkIndexOf(QString::fromUtf8(select.columnBytes(0)), key))
            chunks.append({*index, select.columnBytes(1)});
    }
    select.reset();
    std::sort(chunks.begin(), chunks.end(), [](const Chunk &a, const Chunk &b) { return a.index < b.index; });
    QList<QByteArrayView> pieces;
    pieces.reserve(chunks.size());
    for (const Chunk &chunk : chunks)
        pieces.append(chunk.bytes);
    QString text = decodeUtf8(pieces, key);
    if (text.isEmpty())
        return std::nullopt;
    return CacheEntry{key, std::move(text)};
}

// The reference decoding: the whole byte sequence at once, malformed bytes an error.
QString decodeStrictly(const QList<QByteArrayView> &pieces, const QString &key)
{
    QByteArray joined;
    for (QByteArrayView piece : pieces)
        joined.append(piece);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(joined);
    if (decoder.hasError())
        throw DatabaseError(QStringLiteral("The cached value of \"%1\" is not valid UTF-8").arg(key));
    return text;
}

// A decoder that carries a character split between pieces into the next one, and can
// tell whether the bytes so far end inside a character. It never drops a byte-order
// mark: the caller skips the leading one itself.
class PieceDecoder : public QStringDecoder {
public:
    PieceDecoder() : QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom) {}
    bool endsInsideCharacter() const { return state.remainingChars != 0; }
};

// Widens the run of ASCII bytes at `in` into `out`; returns the first byte that is not
// ASCII (or `end`). Writes up to 16 units past the run, never past the bytes read.
const uchar *widenAscii(const uchar *in, const uchar *end, char16_t *&out)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; end - in >= 16; in += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        if (const int high = _mm_movemask_epi8(bytes)) {
            const int ascii = std::countr_zero(unsigned(high));
            out += ascii;
            return in + ascii;
        }
    }
#endif
    for (; in < end && *in < 0x80; ++in)
        *out++ = *in;
    return in;
}

// Asks for 2 MiB pages for the aligned inside of a large buffer about to be written. A
// multi-MiB result is otherwise thousands of page faults on its first writing, which on
// some machines (virtual ones above all) cost more than the decoding itself.
void preferLargePages(void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kLargePage = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace

std::optional<int> chunkIndexOf(const QString &rowKey, const QString &key)
{
    if (!rowKey.startsWith(key) || QStringView(rowKey).mid(key.size(), 3) != u"___")
        return std::nullopt;
    const QStringView digits = QStringView(rowKey).mid(key.size() + 3);
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QList<qsizetype> batchSizes(const QList<qsizetype> &units, qsizetype limit)
{
    QList<qsizetype> sizes;
    qsizetype sum = 0;
    qsizetype count = 0;
    for (qsizetype n : units) {
        if (sum + n > limit && count > 0) {
            sizes.append(count);
            count = 0;
            sum = 0;
        }
        ++count;
        sum += n;
    }
    if (count > 0)
        sizes.append(count);
    return sizes;
}

QString decodeUtf8(const QList<QByteArrayView> &pieces, const QString &key)
{
    // Decoded piece by piece straight into a string sized once: a UTF-8 byte never gives
    // more than one UTF-16 code unit, so the byte count bounds the result (plus one unit
    // of slack for the decoder's own bound). Qt's stateful decoder can report malformed
    // bytes that straddle a piece boundary differently from a whole-sequence decode, so
    // on any sign of trouble the joined bytes go through the strict decoder, which decides.
    qsizetype total = 0;
    for (QByteArrayView piece : pieces)
        total += piece.size();
    if (total == 0)
        return QString();
    QString text(total + 1, Qt::Uninitialized);
    preferLargePages(text.data(), (total + 1) * qsizetype(sizeof(QChar)));
    // A leading byte-order mark is dropped, as the strict decoder does.
    qsizetype skip = 0;
    {
        char first[3] = {};
        qsizetype seen = 0;
        for (qsizetype i = 0; i < pieces.size() && seen < 3; ++i) {
            for (qsizetype j = 0; j < pieces[i].size() && seen < 3; ++j)
                first[seen++] = pieces[i][j];
        }
        if (seen == 3 && QByteArrayView(first, 3) == "\xEF\xBB\xBF")
            skip = 3;
    }
    // ASCII runs are widened here; the rest goes to Qt's decoder up to the next ASCII
    // byte, so its state is clear whenever a run is widened (a character left unfinished
    // before ASCII is an error that it reports on the next byte it gets).
    PieceDecoder decoder;
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    for (QByteArrayView piece : pieces) {
        const qsizetype skipped = std::min(skip, piece.size());
        skip -= skipped;
        const auto *in = reinterpret_cast<const uchar *>(piece.data()) + skipped;
        const auto *const end = reinterpret_cast<const uchar *>(piece.data()) + piece.size();
        while (in < end) {
            if (!decoder.endsInsideCharacter()) {
                in = widenAscii(in, end, out);
                if (in == end)
                    break;
            }
            const uchar *stretch = in;
            do
                ++stretch;
            while (stretch < end && *stretch >= 0x80);
            out = reinterpret_cast<char16_t *>(decoder.appendToBuffer(
                reinterpret_cast<QChar *>(out), QByteArrayView(in, stretch - in)));
            in = stretch;
        }
    }
    if (decoder.hasError() || decoder.endsInsideCharacter())
        return decodeStrictly(pieces, key);
    text.truncate(out - begin);
    // Text of mostly multi-byte characters leaves much of the buffer unused.
    if (text.size() < text.capacity() / 4 * 3)
        text.squeeze();
    return text;
}

FlushOutcome storeCacheEntries(Connection &connection, const QList<CacheEntry> &entries)
{
    QList<qsizetype> units;
    units.reserve(entries.size());
    for (const CacheEntry &entry : entries)
        units.append(entry.key.size() + entry.value.size());
    FlushOutcome outcome;
    try {
        for (qsizetype size : batchSizes(units)) {
            connection.transaction([&] {
                for (qsizetype i = 0; i < size; ++i)
                    writeValue(connection, entries[outcome.written + i]);
            });
            outcome.written += size;
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

QList<CacheEntry> loadCacheEntries(Connection &connection, const QStringList &keys)
{
    QList<CacheEntry> entries;
    for (const QString &key : keys) {
        if (auto entry = readValue(connection, key))
            entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace quorin::db
