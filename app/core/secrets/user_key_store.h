#pragma once

// The per-user key that protects secrets kept on this device (the stored local
// preferences with their account tokens).
//
// The key is 32 random bytes. It lives in the desktop's secret store (Secret Service)
// when one answers; otherwise in a key file readable only by the user (mode 0600) in
// the application-support folder. A key file that exists is used first, so data sealed
// while no secret store answered stays readable when one appears later. One log line
// per store says which place is used; the key itself is never logged.

#include "app/core/secrets/keychain_backend.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin::state {
class SettleSignal;
}

namespace quorin::secrets {

enum class KeyPlace { secretStore, keyFile };
QString keyPlaceName(KeyPlace place); // "secret store", "key file"

struct UserKey {
    QByteArray bytes;
    KeyPlace place = KeyPlace::keyFile;
};

struct UserKeyStoreOptions {
    // The secret's name in the secret store.
    QString secretName;
    // Where the key file is kept (and created) when the secret store does not answer.
    QString keyFilePath;
    // Null: no secret store is asked.
    std::shared_ptr<SecretBackend> backend;
};

class UserKeyStore {
public:
    explicit UserKeyStore(UserKeyStoreOptions options);
    ~UserKeyStore();
    UserKeyStore(const UserKeyStore &) = delete;
    UserKeyStore &operator=(const UserKeyStore &) = delete;

    // The key: found or made on first use, then kept for the life of the store.
    // Callers that ask at the same time share one look-up. Throws CipherError when
    // neither place can give or keep a key (the next call tries again).
    QCoro::Task<UserKey> key();

    // Where the key was found or made, once known.
    std::optional<KeyPlace> place() const;

    const UserKeyStoreOptions &options() const { return m_options; }

private:
    QCoro::Task<UserKey> acquire();

    UserKeyStoreOptions m_options;
    std::optional<UserKey> m_key;
    bool m_acquiring = false;
    std::unique_ptr<state::SettleSignal> m_wake; // wakes callers that wait for a running look-up
};

// The process's store: the secret "local-data-key" of the service "Quorin" and the key
// file "local-data.key" in the application-support folder.
std::shared_ptr<UserKeyStore> userKeyStore();

// Reads a key file: its bytes when it holds exactly one key, none when it does not exist.
// A file of any other size is moved aside (to "<path>.unusable") and treated as absent.
// A file that others can read is made private (0600). Throws CipherError when the file
// exists but cannot be read.
std::optional<QByteArray> readKeyFile(const QString &path);
// Creates the key file with mode 0600 without ever replacing one: when another process
// created it first, returns the key in that file. Throws CipherError on failure.
QByteArray createKeyFile(const QString &path, const QByteArray &key);

} // namespace quorin::secrets
