#pragma once

// The desktop's secret store as this module uses it: read and write one named secret.

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace quorin::secrets {

struct SecretAnswer {
    enum class Status { found, notFound, unavailable };
    Status status = Status::unavailable;
    QByteArray data;  // the secret, for `found` after a read
    QString reason;   // why the store is unavailable; never holds the secret
};

class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // `found` with the data, `notFound` when the store answers without such a secret,
    // `unavailable` when no store answers.
    virtual QCoro::Task<SecretAnswer> read(QString name) = 0;
    // `found` once stored, else `unavailable`.
    virtual QCoro::Task<SecretAnswer> write(QString name, QByteArray data) = 0;
};

// The Secret Service over D-Bus through qtkeychain, under the service name `service`.
// Every call gives up after `timeout` (a store that waits for a prompt nobody answers).
std::shared_ptr<SecretBackend> makeKeychainBackend(QString service, std::chrono::milliseconds timeout);

} // namespace quorin::secrets
