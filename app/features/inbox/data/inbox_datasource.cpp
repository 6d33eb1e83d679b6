/*
 * Moves inbox data between memory and two stores: the local database, which holds day lists and
 * suggestions, and a backend table, which holds item states. The base class answers reads with
 * nothing and ignores writes, so a source overrides just what it really keeps. Both stores are
 * reached through a function called at the time of use, and a missing one becomes a StateError.
 * Lists travel as JSON text under a key made from day and locale, suggestions as table rows, and
 * states as JSON rows limited to one user.
 */
#include "app/features/inbox/data/inbox_datasource.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"
#include "app/db/app_database.h"
#include "app/db/tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quorin::inbox {

// ---- what a source does not keep ----------------------------------------------------

QCoro::Task<> InboxDatasource::cacheInboxList(InboxListEntity, QDateTime) { co_return; }
QCoro::Task<InboxListEntity> InboxDatasource::fetchInboxList(QDateTime) { co_return InboxListEntity{}; }
QCoro::Task<QList<InboxConfigEntity>> InboxDatasource::fetchConfigs(std::optional<QStringList>, std::optional<QDateTime>, QString)
{
    co_return QList<InboxConfigEntity>{};
}
QCoro::Task<> InboxDatasource::saveConfigs(QList<InboxConfigEntity>) { co_return; }
QCoro::Task<QList<InboxSuggestionEntity>> InboxDatasource::fetchSuggestions(QList<InboxEntity>)
{
    co_return QList<InboxSuggestionEntity>{};
}
QCoro::Task<> InboxDatasource::saveSuggestions(QList<InboxSuggestionEntity>) { co_return; }

std::pair<QDateTime, QDateTime> inboxDayWindow(const QDateTime &day)
{
    // The local date is taken first: 23:30 UTC on 14 January, in a zone one hour ahead, belongs to
    // the window of 15 January.
    const QDate date = day.toLocalTime().date();
    return {QDateTime(date, QTime(0, 0), Qt::LocalTime), QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime)};
}

// ---- local ----------------------------------------------------------------------------

QString inboxListCacheKey(const QDate &day, const QLocale &locale)
{
    // The locale's short date with a four-digit year: numeric month, day and year in the
    // locale's order ("1/15/2025" in en_US).
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Each run of a letter is brought to one width, whatever the locale uses: "dd.MM.yy" becomes
    // "d.M.yyyy", so 15 January 2025 reads "15.1.2025". Reading and writing must use the same
    // locale, or the key differs and the stored list is not found.
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    format.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("M"));
    format.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("d"));
    return QStringLiteral("inbox_list_") + locale.toString(day, format);
}

namespace {

// Enums are stored by name, so renaming an enumerator changes what saved rows mean to
// suggestionOf().
db::InboxSuggestionModelData rowOf(const InboxSuggestionEntity &suggestion)
{
    db::InboxSuggestionModelData row;
    row.id = suggestion.id;
    row.summary = suggestion.summary;
    row.reason = enumName(suggestion.reason);
    row.reasoned_body = suggestion.reasonedBody;
    row.target_date = suggestion.targetDate;
    row.duration = suggestion.duration;
    row.is_asap = suggestion.isAsap;
    row.is_date_only = suggestion.isDateOnly;
    if (suggestion.dateType)
        row.date_type = enumName(*suggestion.dateType);
    return row;
}

InboxSuggestionEntity suggestionOf(const db::InboxSuggestionModelData &row)
{
    InboxSuggestionEntity suggestion;
    suggestion.id = row.id;
    suggestion.summary = row.summary;
    // A stored name that is no longer known does not reject the row: the reason falls back to
    // none, and an unknown date type is left empty.
    suggestion.reason = enumFromName<InboxSuggestionReason>(row.reason).value_or(InboxSuggestionReason::none);
    suggestion.reasonedBody = row.reasoned_body;
    // Brought to local time, as dates read from JSON are, so both kinds of suggestion carry the
    // same kind of time.
    if (row.target_date)
        suggestion.targetDate = row.target_date->toLocalTime();
    suggestion.duration = row.duration;
    suggestion.isAsap = row.is_asap;
    suggestion.isDateOnly = row.is_date_only;
    if (row.date_type)
        suggestion.dateType = enumFromName<InboxSuggestionDateType>(*row.date_type);
    return suggestion;
}

} // namespace

db::AppDatabase &DriftInboxDatasource::database() const
{
    db::AppDatabase *database = m_database ? m_database() : nullptr;
    if (!database)
        throw StateError(QStringLiteral("the local database is not open"));
    return *database;
}

QCoro::Task<> DriftInboxDatasource::cacheInboxList(InboxListEntity list, QDateTime day)
{
    // A day of thousands of items takes long to write as text: it is done off the UI thread.
    // The list's data is shared read-only with the worker.
    QFuture<QString> serialising = QtConcurrent::run(
        [list = std::move(list)] { return QString::fromUtf8(list.toJsonText()); });
    // The database is looked up after this wait, not before it, so a database replaced while the
    // text was being made is not written to through an old reference.
    const QString value = co_await serialising;
    auto writing = database().writeCacheEntries({db::CacheEntry{inboxListCacheKey(day.date(), QLocale()), value}});
    co_await writing;
}

QCoro::Task<InboxListEntity> DriftInboxDatasource::fetchInboxList(QDateTime day)
{
    // The key uses the date as `day` itself holds it, with no conversion to local time. A list is
    // found again only if it was cached with a `day` showing the same date.
    auto reading = database().readCacheEntries({inboxListCacheKey(day.date(), QLocale())});
    const QList<db::CacheEntry> entries = co_await reading;
    // A day that was never cached gives an empty list, not an error.
    if (entries.isEmpty())
        co_return InboxListEntity{};
    // Read off the UI thread, as it is written; what does not read is told as it stands.
    struct Parsed {
        std::optional<InboxListEntity> list;
        QString error;
    };
    // The worker hands its failure back as text, because an exception leaving it would arrive
    // wrapped by Qt. Whatever its type was, the caller then sees a FormatError with the same
    // message.
    QFuture<Parsed> parsing = QtConcurrent::run([text = entries.first().value]() -> Parsed {
        try {
            return {InboxListEntity::fromJsonText(text.toUtf8()), QString()};
        } catch (const std::exception &failure) {
            return {std::nullopt, QString::fromUtf8(failure.what())};
        }
    });
    Parsed parsed = co_await parsing;
    if (!parsed.list)
        throw FormatError(parsed.error);
    std::optional<InboxListEntity> &list = parsed.list;
    co_return std::move(*list);
}

// The result follows the rows that come back and is not lined up with `items`, so callers must
// pair the two by id.
QCoro::Task<QList<InboxSuggestionEntity>> DriftInboxDatasource::fetchSuggestions(QList<InboxEntity> items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const InboxEntity &item : items)
        ids.append(item.id);
    if (ids.isEmpty())
        co_return QList<InboxSuggestionEntity>{};
    auto selecting = db::selectRowsByIds(database(), db::inboxSuggestionModel, ids);
    const QList<db::InboxSuggestionModelData> rows = co_await selecting;
    QList<InboxSuggestionEntity> suggestions;
    suggestions.reserve(rows.size());
    for (const db::InboxSuggestionModelData &row : rows)
        suggestions.append(suggestionOf(row));
    co_return suggestions;
}

QCoro::Task<> DriftInboxDatasource::saveSuggestions(QList<InboxSuggestionEntity> suggestions)
{
    QList<db::InboxSuggestionModelCompanion> rows;
    rows.reserve(suggestions.size());
    for (const InboxSuggestionEntity &suggestion : suggestions) {
        // Every column written, the empty ones as null: a saved suggestion replaces the
        // whole row of its item.
        const db::InboxSuggestionModelData row = rowOf(suggestion);
        // `id` and `reason` stay as toCompanion() sets them; the columns assigned below are the
        // ones that may be empty.
        db::InboxSuggestionModelCompanion columns = row.toCompanion();
        columns.summary = row.summary;
        columns.reasoned_body = row.reasoned_body;
        columns.target_date = row.target_date;
        columns.duration = row.duration;
        columns.is_asap = row.is_asap;
        columns.is_date_only = row.is_date_only;
        columns.date_type = row.date_type;
        rows.append(std::move(columns));
    }
    if (rows.isEmpty())
        co_return;
    auto writing = db::upsertRows(database(), db::inboxSuggestionModel, std::move(rows));
    co_await writing;
}

// ---- backend --------------------------------------------------------------------------

backend::BackendClient &SupabaseInboxDatasource::client() const
{
    // A QPointer turns null when its object is destroyed, so a client that has since been deleted
    // is reported just like one that was never started.
    const QPointer<backend::BackendClient> started = m_client ? m_client() : nullptr;
    if (!started)
        throw StateError(QStringLiteral("the backend client is not started"));
    return *started;
}

// Every query is limited to `userId`. A given `day` decides the selection and `ids` is then
// ignored; without a day the ids decide. With neither, the answer is empty rather than all the
// user's rows.
QCoro::Task<QList<InboxConfigEntity>> SupabaseInboxDatasource::fetchConfigs(std::optional<QStringList> ids,
                                                                            std::optional<QDateTime> day, QString userId)
{
    backend::TableQuery query = client().from(QString::fromLatin1(kTable));
    query.eq(QStringLiteral("user_id"), userId);
    if (day) {
        const auto [start, end] = inboxDayWindow(*day);
        // The window includes its start and excludes its end, so a row at midnight belongs to one
        // day only. In a zone one hour ahead, 15 January 2025 runs from "2025-01-14T23:00:00.000Z"
        // up to "2025-01-15T23:00:00.000Z".
        query.gte(QStringLiteral("date_time"), utcIsoText(start));
        query.lt(QStringLiteral("date_time"), utcIsoText(end));
    } else {
        if (!ids || ids->isEmpty())
            co_return QList<InboxConfigEntity>{};
        query.in(QStringLiteral("id"), *ids);
    }
    auto selecting = query.select(QStringLiteral("*"));
    const QJsonArray rows = co_await selecting;
    QList<InboxConfigEntity> configs;
    configs.reserve(rows.size());
    // One row that does not read fails the whole fetch, unlike the cached list, which drops single
    // bad items.
    for (const QJsonValue &row : rows)
        configs.append(InboxConfigEntity::fromJson(row.toObject()));
    co_return configs;
}

QCoro::Task<> SupabaseInboxDatasource::saveConfigs(QList<InboxConfigEntity> rows)
{
    if (rows.isEmpty())
        co_return;
    // Unset flags go out as explicit nulls, so callers should pass complete rows, not just the
    // fields they changed.
    QJsonArray json;
    for (const InboxConfigEntity &row : rows)
        json.append(row.toJson());
    auto upserting = client().from(QString::fromLatin1(kTable)).upsert(json, QStringLiteral("id"));
    co_await upserting;
}

QCoro::Task<> SupabaseInboxDatasource::saveSuggestions(QList<InboxSuggestionEntity>)
{
    throw StateError(QStringLiteral("the backend keeps no inbox suggestions"));
    // This statement makes the function a coroutine, so the error is delivered when the task is
    // awaited. Without it the throw would leave the call itself.
    co_return;
}

} // namespace quorin::inbox
