/*
 * Reads and writes one named secret through qtkeychain jobs and turns the outcome into a
 * SecretAnswer. read() and write() build a job and hand it to finish(), which starts it and waits
 * up to the timeout. The answer begins as unavailable and changes when the store confirms a
 * result; otherwise it carries a reason. Who deletes the job depends on the outcome: after a
 * timeout the job does so itself, else read() or write() does.
 */
#include "app/core/secrets/keychain_backend.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace quorin::secrets {

namespace {

// A job that did not finish in time deletes itself when it does; one that finished is
// deleted here. Deleting a running job would leave the store's callback dangling.
QCoro::Task<std::optional<QKeychain::Error>> finish(QKeychain::Job *job, std::chrono::milliseconds timeout,
                                                    QString *errorText)
{
    // With auto-delete off the job outlives its finished signal, so the error and read()'s data
    // can still be taken from it.
    job->setAutoDelete(false);
    // The wait is set up before start(), so a job that ends quickly is not missed.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto done = co_await finished;
    if (!done) {
        job->setAutoDelete(true);
        co_return std::nullopt;
    }
    *errorText = job->errorString();
    co_return job->error();
}

class KeychainBackend final : public SecretBackend {
public:
    KeychainBackend(QString service, std::chrono::milliseconds timeout)
        : m_service(std::move(service)), m_timeout(timeout) {}

    QCoro::Task<SecretAnswer> read(QString name) override
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(name);
        QString errorText;
        auto finishing = finish(job, m_timeout, &errorText);
        const std::optional<QKeychain::Error> error = co_await finishing;
        SecretAnswer answer;
        if (!error) {
            // The job may delete itself from here on, so it must not be touched; status keeps its
            // default, unavailable.
            answer.reason = QStringLiteral("the secret store did not answer within %1 ms").arg(m_timeout.count());
            co_return answer;
        }
        if (*error == QKeychain::NoError) {
            answer.status = SecretAnswer::Status::found;
            answer.data = job->binaryData();
        } else if (*error == QKeychain::EntryNotFound) {
            answer.status = SecretAnswer::Status::notFound;
        } else {
            answer.reason = errorText.isEmpty() ? QStringLiteral("error %1").arg(int(*error)) : errorText;
        }
        // Not a plain delete, because this code can be running inside the job's own finished
        // signal.
        job->deleteLater();
        co_return answer;
    }

    QCoro::Task<SecretAnswer> write(QString name, QByteArray data) override
    {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(name);
        job->setBinaryData(data);
        QString errorText;
        auto finishing = finish(job, m_timeout, &errorText);
        const std::optional<QKeychain::Error> error = co_await finishing;
        SecretAnswer answer;
        if (!error) {
            // Giving up does not cancel the write: the store may still take the value later.
            answer.reason = QStringLiteral("the secret store did not answer within %1 ms").arg(m_timeout.count());
            co_return answer;
        }
        if (*error == QKeychain::NoError)
            answer.status = SecretAnswer::Status::found;
        else
            answer.reason = errorText.isEmpty() ? QStringLiteral("error %1").arg(int(*error)) : errorText;
        job->deleteLater();
        co_return answer;
    }

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace

std::shared_ptr<SecretBackend> makeKeychainBackend(QString service, std::chrono::milliseconds timeout)
{
    return std::make_shared<KeychainBackend>(std::move(service), timeout);
}

} // namespace quorin::secrets
