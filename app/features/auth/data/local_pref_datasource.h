#pragma once

// Where the device-local preference record and the contacts of the integration accounts
// are kept: the key-value cache entry "pref" and the table connection_model.
//
// The "pref" value carries the accounts' tokens, so it is stored sealed (AES-256-GCM)
// under the user's key (see app/core/secrets/user_key_store.h). A value stored as plain
// JSON by an older build is read as it is and sealed by the next save.

#include "app/core/state/provider.h"
#include "app/features/auth/data/connection_entity.h"
#include "app/features/auth/data/local_pref_entity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin::db {
class AppDatabase;
}
namespace quorin::secrets {
class UserKeyStore;
}

namespace quorin {

// The cache key of the record, and of the copy of a stored value that did not read.
inline const QString kLocalPrefKey = QStringLiteral("pref");
inline const QString kUnreadableLocalPrefKey = QStringLiteral("pref.unreadable");

// Data sources throw: database errors, and a save that finds no key to seal with.
class LocalPrefDatasource {
public:
    virtual ~LocalPrefDatasource() = default;

    // Stores the record under "pref". The cache coalesces writes, so the row may reach
    // the file after this completes.
    virtual QCoro::Task<> save(LocalPrefEntity record) = 0;
    // The stored record; the empty record when nothing usable is stored. Throws only
    // when the database read fails.
    virtual QCoro::Task<LocalPrefEntity> load() = 0;
    // Contacts whose name or e-mail contains `text` (ASCII letters ignoring case), with
    // an e-mail, once per e-mail, in the database's order.
    virtual QCoro::Task<QList<ConnectionEntity>> searchContacts(QString text) = 0;
    // Stores the contacts that have an e-mail as rows of the account, in one transaction.
    virtual QCoro::Task<> saveContacts(QString accountKey, QList<ConnectionEntity> contacts) = 0;
};

class DriftLocalPrefDatasource final : public LocalPrefDatasource {
public:
    DriftLocalPrefDatasource(db::AppDatabase &database, std::shared_ptr<secrets::UserKeyStore> keys);

    QCoro::Task<> save(LocalPrefEntity record) override;
    // A stored value that does not read whole is never lost: what reads is returned (the
    // rest unset), one log line says why, a sealed copy of the value goes to
    // "pref.unreadable", and the stored value stays until a save of a different record.
    QCoro::Task<LocalPrefEntity> load() override;
    QCoro::Task<QList<ConnectionEntity>> searchContacts(QString text) override;
    QCoro::Task<> saveContacts(QString accountKey, QList<ConnectionEntity> contacts) override;

private:
    QCoro::Task<> keepUnreadableCopy(QString stored, std::optional<QByteArray> key, QString reason);

    db::AppDatabase &m_database;
    std::shared_ptr<secrets::UserKeyStore> m_keys;
    // What the last load returned when the stored value did not read whole: saving this
    // very record again would only overwrite the stored text with less.
    std::optional<LocalPrefEntity> m_incompleteLoad;
};

// The stored form of a record: its compact JSON, sealed under `key`. Throws CipherError.
QString sealLocalPrefText(const LocalPrefEntity &record, const QByteArray &key);

// The pattern for SQL LIKE ... ESCAPE '\' that matches values containing `text` literally.
QString containsLikePattern(const QString &text);


// "driftLocalPrefDatasourceProvider": DriftLocalPrefDatasource on appDatabase() and the
// process's user key.
extern const state::Provider<std::shared_ptr<LocalPrefDatasource>> driftLocalPrefDatasourceProvider;

} // namespace quorin
