/*
 * Keeps mail pages and label lists as compact JSON text in the database's key-value cache and
 * reads them back. Each label view has a row of its own, while the labels of all accounts share a
 * single row. A row that isn't there gives an empty result, but one whose text isn't a JSON object
 * throws. Saved entries may stay pending until a flush, so a caller that reads its own write back
 * needs writeCachedPages or a flush in between.
 */
#include "app/features/mail/data/drift_mail_datasource.h"

#include "app/core/errors.h"
#include "app/core/record/record_fields.h"
#include "app/db/app_database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quorin {

namespace {

// Both the writers and the readers build row keys from this prefix, so changing it leaves rows
// already stored under the old one unread.
const QString kListPrefix = QStringLiteral("email_list__");
const QString kLabelsKey = QStringLiteral("email_labels");

// Broken text gives a null document, so the one isObject test catches syntax errors as well as
// valid JSON of another shape, such as a top-level array.
QJsonObject parseObject(const QString &text, const QString &key)
{
    QJsonParseError problem;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &problem);
    if (!document.isObject())
        throw FormatError(QStringLiteral("cache row %1 is not a JSON object").arg(key));
    return document.object();
}

MailPages pagesFromJson(const QJsonObject &json)
{
    MailPages pages;
    for (auto it = json.begin(); it != json.end(); ++it)
        pages.insert(it.key(), MailFetchResultEntity::fromJson(record::objectFrom(it.value(), it.key())));
    return pages;
}

QString pagesText(const MailPages &pages)
{
    QJsonObject json;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        json.insert(it.key(), it.value().toJson());
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

} // namespace

// Label "INBOX" without an account gives "INBOX_null", and neither gives "null_null". An empty but
// present label is not the same as an absent one: it gives a key that starts with "_".
QString mailViewKey(const std::optional<QString> &labelId, const std::optional<QString> &accountEmail)
{
    return labelId.value_or(QStringLiteral("null")) + QLatin1Char('_') + accountEmail.value_or(QStringLiteral("null"));
}

DriftMailDatasource::DriftMailDatasource(db::AppDatabase &database) : m_database(database) {}

QCoro::Task<MailPages> DriftMailDatasource::fetchMailPages(MailPageQuery query)
{
    const QString key = kListPrefix + mailViewKey(query.labelId, query.accountEmail);
    auto reading = m_database.readCacheEntries({key});
    const QList<db::CacheEntry> rows = co_await reading;
    if (rows.isEmpty())
        co_return MailPages{};
    co_return pagesFromJson(parseObject(rows.first().value, key));
}

// The account comes first here but second in mailViewKey. Both have the same type, so swapped
// arguments would compile and address another row.
QCoro::Task<> DriftMailDatasource::saveMailPages(std::optional<QString> accountEmail, std::optional<QString> labelId,
                                                 MailPages pages)
{
    auto writing = m_database.writeCacheEntries({{kListPrefix + mailViewKey(labelId, accountEmail), pagesText(pages)}});
    co_await writing;
}

// The result is built from the rows that come back, not from the keys asked for. One malformed row
// throws and ends the whole read.
QCoro::Task<CachedMailViews> DriftMailDatasource::readCachedPages(QStringList viewKeys)
{
    QStringList keys;
    for (const QString &view : viewKeys)
        keys << kListPrefix + view;
    auto reading = m_database.readCacheEntries(keys);
    const QList<db::CacheEntry> rows = co_await reading;
    CachedMailViews views;
    for (const db::CacheEntry &row : rows) {
        QString view = row.key;
        // Turns "email_list__INBOX_null" back into "INBOX_null", the key the caller passed. The
        // removal edits the string in place, hence the copy of the const row's key.
        views.insert(view.remove(kListPrefix), pagesFromJson(parseObject(row.value, row.key)));
    }
    co_return views;
}

QCoro::Task<> DriftMailDatasource::writeCachedPages(CachedMailViews views)
{
    // With no views the flush is skipped too, so entries pending from other saves stay pending.
    if (views.isEmpty())
        co_return;
    QList<db::CacheEntry> rows;
    for (auto it = views.cbegin(); it != views.cend(); ++it)
        rows << db::CacheEntry{kListPrefix + it.key(), pagesText(it.value())};
    auto writing = m_database.writeCacheEntries(rows);
    co_await writing;
    // Local updates read these views back next; the cache reads only what is stored.
    auto flushing = m_database.flushCacheEntries();
    co_await flushing;
}

QCoro::Task<> DriftMailDatasource::flush()
{
    auto flushing = m_database.flushCacheEntries();
    co_await flushing;
}

// The row's text is built from this map alone, so the caller has to pass the labels of every
// account it wants kept. An account with no labels is written as an empty array and comes back
// with an empty list.
QCoro::Task<> DriftMailDatasource::saveLabels(MailLabelsByAccount labels)
{
    QJsonObject json;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        QJsonArray list;
        for (const MailLabelEntity &label : it.value())
            list.append(label.toJson());
        json.insert(it.key(), list);
    }
    auto writing = m_database.writeCacheEntries(
        {{kLabelsKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))}});
    co_await writing;
}

QCoro::Task<MailLabelsByAccount> DriftMailDatasource::fetchLabels()
{
    auto reading = m_database.readCacheEntries({kLabelsKey});
    const QList<db::CacheEntry> rows = co_await reading;
    MailLabelsByAccount labels;
    if (rows.isEmpty())
        co_return labels;
    const QJsonObject json = parseObject(rows.first().value, kLabelsKey);
    for (auto it = json.begin(); it != json.end(); ++it) {
        QList<MailLabelEntity> list;
        const QJsonArray array = record::arrayFrom(it.value(), it.key());
        for (qsizetype i = 0; i < array.size(); ++i)
            list << MailLabelEntity::fromJson(record::objectFrom(array.at(i), record::itemPath(it.key(), i)));
        labels.insert(it.key(), list);
    }
    co_return labels;
}

} // namespace quorin
