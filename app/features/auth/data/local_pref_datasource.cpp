#include "app/features/auth/data/local_pref_datasource.h"

#include "app/core/errors.h"
#include "app/core/formatting.h"
#include "app/core/secrets/sealed_text.h"
#include "app/core/secrets/user_key_store.h"
#include "app/db/app_database.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quorin {

namespace {

// Authenticated with the sealed value, so a sealed text opens only as a "pref" value.
const QByteArray kSealContext = QByteArrayLiteral("pref");

const QString kSearchSql = QStringLiteral(
    "SELECT * FROM \"connection_model\" WHERE \"name\" LIKE ? ESCAPE '\\' OR \"email\" LIKE ? ESCAPE '\\'");

} // namespace

QString sealLocalPrefText(const LocalPrefEntity &record, const QByteArray &key)
{
    const QByteArray json = QJsonDocument(localPrefEntityToJson(record)).toJson(QJsonDocument::Compact);
    return secrets::sealText(json, key, kSealContext);
}

QString containsLikePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(QLatin1Char('%'));
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

DriftLocalPrefDatasource::DriftLocalPrefDatasource(db::AppDatabase &database,
                                                   std::shared_ptr<secrets::UserKeyStore> keys)
    : m_database(database), m_keys(std::move(keys))
{
}

QCoro::Task<> DriftLocalPrefDatasource::save(LocalPrefEntity record)
{
    if (m_incompleteLoad && *m_incompleteLoad == record)
        co_return;
    auto gettingKey = m_keys->key();
    const secrets::UserKey key = co_await gettingKey;
    QString text = sealLocalPrefText(record, key.bytes);
    m_incompleteLoad.reset();
    QList<db::CacheEntry> entries{db::CacheEntry{kLocalPrefKey, std::move(text)}};
    auto writing = m_database.writeCacheEntries(std::move(entries));
    co_await writing;
}

QCoro::Task<LocalPrefEntity> DriftLocalPrefDatasource::load()
{
    auto reading = m_database.readCacheEntries(QStringList{kLocalPrefKey});
    const QList<db::CacheEntry> entries = co_await reading;
    m_incompleteLoad.reset();
    if (entries.isEmpty() || entries.first().value.isEmpty())
        co_return LocalPrefEntity{};
    const QString stored = entries.first().value;

    std::optional<QByteArray> key;
    QByteArray json;
    QString unreadable;
    if (secrets::isSealedText(stored)) {
        try {
            auto gettingKey = m_keys->key();
            const secrets::UserKey userKey = co_await gettingKey;
            key = userKey.bytes;
            json = secrets::openSealedText(stored, *key, kSealContext);
        } catch (const secrets::SealOpenError &error) {
            unreadable = error.problem() == secrets::OpenProblem::otherKey
                ? QStringLiteral("it was protected with another key than this user's")
                : QStringLiteral("its protected text is damaged");
        } catch (...) {
            unreadable = QStringLiteral("no key could be had to open it: ") + describeException(std::current_exception());
        }
    } else {
        json = stored.toUtf8(); // plain JSON from an older build
    }

    QJsonObject object;
    if (unreadable.isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            unreadable = QStringLiteral("it is not JSON (%1 at offset %2)")
                             .arg(parseError.errorString())
                             .arg(parseError.offset);
        else if (!document.isObject())
            unreadable = QStringLiteral("its JSON is not an object");
        else
            object = document.object();
    }
    if (!unreadable.isEmpty()) {
        m_incompleteLoad = LocalPrefEntity{};
        auto keeping = keepUnreadableCopy(stored, key, QStringLiteral("Stored local preferences cannot be read (")
                                                            + unreadable + QStringLiteral("); starting from defaults."));
        co_await keeping;
        co_return LocalPrefEntity{};
    }

    PartialLocalPref partial = readLocalPrefEntityPartially(object);
    if (!partial.isComplete()) {
        m_incompleteLoad = partial.record;
        auto keeping = keepUnreadableCopy(
            stored, key,
            QStringLiteral("Stored local preferences were read in part; %1 value(s) did not read and start unset (%2).")
                .arg(partial.problems.size())
                .arg(partial.problems.join(QStringLiteral("; "))));
        co_await keeping;
    }
    co_return partial.record;
}

// Logs `reason` with what was done about the stored value, as one line. The copy is
// sealed like a "pref" value: an encrypted value as it is (whatever key it needs), a
// plain one sealed under the user's key, or no copy when no key can be had.
QCoro::Task<> DriftLocalPrefDatasource::keepUnreadableCopy(QString stored, std::optional<QByteArray> key,
                                                           QString reason)
{
    QString copy;
    QString note;
    if (secrets::isSealedText(stored)) {
        copy = stored;
    } else {
        try {
            if (!key) {
                auto gettingKey = m_keys->key();
                const secrets::UserKey userKey = co_await gettingKey;
                key = userKey.bytes;
            }
            copy = secrets::sealText(stored.toUtf8(), *key, kSealContext);
        } catch (...) {
            note = QStringLiteral(" No copy was made: ") + describeException(std::current_exception()) + u'.';
        }
    }
    if (!copy.isEmpty())
        note = QStringLiteral(" The stored value stays until a setting changes; a copy is kept under \"")
            + kUnreadableLocalPrefKey + QStringLiteral("\".");
    else if (note.isEmpty())
        note = QStringLiteral(" The stored value stays until a setting changes.");
    qWarning().noquote() << reason + note;
    if (copy.isEmpty())
        co_return;
    try {
        QList<db::CacheEntry> entries{db::CacheEntry{kUnreadableLocalPrefKey, std::move(copy)}};
        auto writing = m_database.writeCacheEntries(std::move(entries));
        co_await writing;
    } catch (...) {
        qWarning().noquote() << "The copy of the unreadable local preferences could not be written:"
                             << describeException(std::current_exception());
    }
}

QCoro::Task<QList<ConnectionEntity>> DriftLocalPrefDatasource::searchContacts(QString text)
{
    const QString pattern = containsLikePattern(text);
    QList<db::SqlValue> parameters{db::SqlValue(pattern), db::SqlValue(pattern)};
    auto selecting = m_database.select(kSearchSql, std::move(parameters));
    const QList<db::SqlRow> rows = co_await selecting;
    QList<ConnectionEntity> contacts;
    for (const db::SqlRow &row : rows) {
        const db::ConnectionModelData data = db::ConnectionModel::fromRow(row);
        if (data.email.isEmpty())
            continue;
        ConnectionEntity contact;
        contact.email = data.email;
        contact.name = data.name;
        contacts.append(std::move(contact));
    }
    distinctBy(contacts, [](const ConnectionEntity &contact) { return contact.email.value_or(QString()); });
    co_return contacts;
}

QCoro::Task<> DriftLocalPrefDatasource::saveContacts(QString accountKey, QList<ConnectionEntity> contacts)
{
    QList<db::ConnectionModelCompanion> rows;
    for (const ConnectionEntity &contact : contacts) {
        if (!contact.email || contact.email->isEmpty())
            continue;
        db::ConnectionModelCompanion row;
        row.id = QString(accountKey + u'_' + *contact.email);
        row.email = *contact.email;
        row.name = contact.name.value_or(QString());
        row.provider = accountKey;
        rows.append(std::move(row));
    }
    if (rows.isEmpty())
        co_return;
    auto writing = db::upsertRows(m_database, db::connectionModel, std::move(rows));
    co_await writing;
}

const state::Provider<std::shared_ptr<LocalPrefDatasource>> driftLocalPrefDatasourceProvider{
    QStringLiteral("driftLocalPrefDatasourceProvider"), [](state::Ref &) -> std::shared_ptr<LocalPrefDatasource> {
        return std::make_shared<DriftLocalPrefDatasource>(db::appDatabase(), secrets::userKeyStore());
    }};

} // namespace quorin
