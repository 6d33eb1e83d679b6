/*
 * Finds or makes the key that local data is sealed under and hands out copies of it. key() lets
 * one caller at a time run acquire(), keeps the result in m_key and wakes the callers that waited.
 * acquire() tries the key file, then the secret store, then a new key in that store, and last a
 * new key file. The key file functions settle races between processes through the file system,
 * while m_acquiring and m_wake coordinate callers of one UserKeyStore.
 */
#include "app/core/secrets/user_key_store.h"

#include "app/core/desktop_paths.h"
#include "app/core/errors.h"
#include "app/core/state/settle_signal.h"
#include "app/core/secrets/sealed_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>


#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorin::secrets {

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Long enough for the person to answer an unlock prompt; a store that is absent fails at once.
constexpr auto kKeychainTimeout = std::chrono::seconds(120);

QString reasonText(const QString &reason)
{
    return reason.isEmpty() ? QStringLiteral("no reason given") : reason;
}

} // namespace

QString keyPlaceName(KeyPlace place)
{
    return place == KeyPlace::secretStore ? QStringLiteral("secret store") : QStringLiteral("key file");
}

std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw CipherError(QStringLiteral("the key file %1 cannot be read: %2").arg(path, file.errorString()));
    // Asking for one byte more than a key exposes a file that is too long: it yields 33 bytes and
    // fails the size check, without being read whole.
    QByteArray bytes = file.read(kSealKeyBytes + 1);
    file.close();
    if (bytes.size() != kSealKeyBytes) {
        const QString aside = path + QStringLiteral(".unusable");
        // QFile::rename() does not overwrite, so an earlier file set aside must go first.
        QFile::remove(aside);
        if (!QFile::rename(path, aside))
            throw CipherError(QStringLiteral("the key file %1 is unusable and cannot be moved aside").arg(path));
        qWarning().noquote() << "The key file" << path << "does not hold a key; it was moved to" << aside;
        return std::nullopt;
    }
    // Qt can report the current user's rights beside the owner's, so those bits are accepted too.
    // Another bit, such as group read, leads to tightening; if that fails, the key is still used
    // and a warning logged.
    if ((file.permissions() & ~(kPrivate | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) {
        if (!file.setPermissions(kPrivate))
            qWarning().noquote() << "The key file" << path << "is readable by others and cannot be made private";
    }
    return bytes;
}

QByteArray createKeyFile(const QString &path, const QByteArray &key)
{
    const QFileInfo info(path);
    if (!makePrivateFolder(info.absolutePath()))
        throw CipherError(QStringLiteral("the folder of the key file %1 cannot be made").arg(path));
    // QTemporaryFile is created with mode 0600; link() then publishes it under the final
    // name only if that name is still free, so a key never replaces another.
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.key-XXXXXX"));
    if (!temporary.open())
        throw CipherError(QStringLiteral("the key file %1 cannot be created: %2").arg(path, temporary.errorString()));
    temporary.setPermissions(kPrivate);
    // flush() passes Qt's buffer to the system and fsync() puts it on disk, so the final name does
    // not appear before the whole key is stored.
    if (temporary.write(key) != key.size() || !temporary.flush() || ::fsync(temporary.handle()) != 0)
        throw CipherError(QStringLiteral("the key file %1 cannot be written").arg(path));
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(info.absoluteFilePath());
    // The link is a second name for the same file, so the key stays when the temporary name is
    // removed with `temporary`.
    if (::link(from.constData(), to.constData()) != 0) {
        // Saved at once, because later calls such as readKeyFile() can change errno.
        const int error = errno;
        if (error == EEXIST) {
            // The key returned here is not the one passed in, so callers must use the return
            // value. If the existing file holds no usable key, readKeyFile() moves it aside and
            // this call throws.
            if (auto existing = readKeyFile(path))
                return *existing;
        }
        throw CipherError(QStringLiteral("the key file %1 cannot be created: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    return key;
}

UserKeyStore::UserKeyStore(UserKeyStoreOptions options)
    : m_options(std::move(options)), m_wake(std::make_unique<state::SettleSignal>())
{
}

UserKeyStore::~UserKeyStore() = default;

std::optional<KeyPlace> UserKeyStore::place() const
{
    return m_key ? std::optional(m_key->place) : std::nullopt;
}

QCoro::Task<UserKey> UserKeyStore::key()
{
    // Checked again after each wake: if the look-up failed, another waiter may already have
    // started a new one.
    while (m_acquiring) {
        co_await m_wake->next(std::chrono::seconds(60));
    }
    // QCoro's co_return moves from a non-const lvalue: hand out copies, never *m_key.
    if (m_key) {
        UserKey copy = *m_key;
        co_return copy;
    }
    // No suspension lies between the check above and this line, so two coroutines on one thread
    // cannot both begin a look-up.
    m_acquiring = true;
    try {
        auto acquiring = acquire();
        UserKey found = co_await acquiring;
        // Stored before the flag is cleared and the waiters are woken, so that they find the key.
        m_key = found;
    } catch (...) {
        // m_key stays empty here, so the flag must be cleared or later callers would wait for a
        // look-up that has ended.
        m_acquiring = false;
        m_wake->notify();
        throw;
    }
    m_acquiring = false;
    m_wake->notify();
    UserKey copy = *m_key;
    co_return copy;
}

QCoro::Task<UserKey> UserKeyStore::acquire()
{
    const QString &path = m_options.keyFilePath;
    if (auto existing = readKeyFile(path)) {
        qInfo().noquote() << "Local data key: in the key file" << path;
        co_return UserKey{*existing, KeyPlace::keyFile};
    }

    QString reason = QStringLiteral("no secret store is configured");
    if (m_options.backend) {
        auto reading = m_options.backend->read(m_options.secretName);
        const SecretAnswer answer = co_await reading;
        if (answer.status == SecretAnswer::Status::found) {
            if (answer.data.size() == kSealKeyBytes) {
                qInfo().noquote() << "Local data key: in the desktop's secret store";
                co_return UserKey{answer.data, KeyPlace::secretStore};
            }
            // Left alone: it may belong to another build; the key file serves instead.
            reason = QStringLiteral("the secret store holds no usable key under %1").arg(m_options.secretName);
        } else if (answer.status == SecretAnswer::Status::notFound) {
            // This key is used only if the store confirms the write. Otherwise the key file gets a
            // different random key, and since that file is read first, a late write to the store
            // does not change which key is used.
            const QByteArray fresh = randomSealKey();
            auto writing = m_options.backend->write(m_options.secretName, fresh);
            const SecretAnswer written = co_await writing;
            if (written.status == SecretAnswer::Status::found) {
                qInfo().noquote() << "Local data key: made and kept in the desktop's secret store";
                co_return UserKey{fresh, KeyPlace::secretStore};
            }
            reason = reasonText(written.reason);
        } else {
            reason = reasonText(answer.reason);
        }
    }

    // Another process may have made the file first, so the key to use is the returned one, not the
    // random one passed in.
    const QByteArray key = createKeyFile(path, randomSealKey());
    qInfo().noquote() << "Local data key: in the key file" << path << "(mode 0600); no secret store took it:" << reason;
    co_return UserKey{key, KeyPlace::keyFile};
}

std::shared_ptr<UserKeyStore> userKeyStore()
{
    // Built once, on the first call. Callers need to share this instance, because the waiting in
    // key() works within one store.
    static const std::shared_ptr<UserKeyStore> store = [] {
        UserKeyStoreOptions options;
        options.secretName = QStringLiteral("local-data-key");
        options.keyFilePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                              + QStringLiteral("/local-data.key");
        options.backend = makeKeychainBackend(QStringLiteral("Quorin"), kKeychainTimeout);
        return std::make_shared<UserKeyStore>(std::move(options));
    }();
    return store;
}

} // namespace quorin::secrets
