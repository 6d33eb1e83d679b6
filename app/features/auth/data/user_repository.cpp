#include "app/features/auth/data/user_repository.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/named_timers.h"
#include "app/features/auth/data/user_remote_datasource.h"

#include <QLoggingCategory>
#include <QObject>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcUserStore, "quorin.auth.user")

// One write of the save debounce, awaited by the saves it carries.
class WriteRun : public QObject {
    Q_OBJECT
public:
    std::optional<Result<UserEntity>> result;

    void finish(Result<UserEntity> outcome)
    {
        result.emplace(std::move(outcome));
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

// What the save debounce writes next, process-wide like its tag.
struct SaveState {
    UserEntity latest;
    QPointer<backend::BackendClient> client;
    // Whether a save since the last write started asked for the auth metadata too.
    bool needsMetadata = false;
    // Awaited by the saves made since the last write started; the next write ends it.
    std::shared_ptr<WriteRun> waiting;
};

SaveState &saveState()
{
    static SaveState state;
    return state;
}

QCoro::Task<> runWrite(std::shared_ptr<WriteRun> run, QPointer<backend::BackendClient> client, UserEntity record,
                       bool skipAuthMetadata)
{
    std::optional<Result<UserEntity>> outcome;
    try {
        UserRemoteDatasource datasource(client);
        auto write = datasource.writeUserRecord(record, skipAuthMetadata);
        const std::optional<UserEntity> written = co_await write;
        if (written)
            outcome.emplace(*written);
        else
            outcome.emplace(Failure::badRequest(QStringLiteral("signed out before the user was saved")));
    } catch (...) {
        qCWarning(lcUserStore).noquote() << "saving the user failed:" << describeException(std::current_exception());
        outcome.emplace(leftFromError<UserEntity>());
    }
    // `run` stays alive through the signal even when its last waiter lets go.
    run->finish(std::move(*outcome));
}

// The debounce's job: writes the latest record given, for every save waiting since the
// last write started.
QCoro::Task<> writeLatest()
{
    SaveState &state = saveState();
    std::shared_ptr<WriteRun> run = std::exchange(state.waiting, nullptr);
    if (!run)
        run = std::make_shared<WriteRun>();
    const bool skipAuthMetadata = !std::exchange(state.needsMetadata, false);
    auto write = runWrite(run, state.client, state.latest, skipAuthMetadata);
    co_await write;
}

QCoro::Task<Result<UserEntity>> awaitRun(std::shared_ptr<WriteRun> run, int timeoutMs)
{
    if (!run->result) {
        auto finished = qCoro(run.get(), &WriteRun::finished, std::chrono::milliseconds(timeoutMs));
        co_await finished;
    }
    if (!run->result)
        co_return Result<UserEntity>(Failure::badRequest(QStringLiteral("the user save did not finish")));
    co_return Result<UserEntity>(*run->result);
}

} // namespace

UserRepository::UserRepository(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

QCoro::Task<Result<UserEntity>> UserRepository::fetchUser(QString id) const
{
    const UserRemoteDatasource datasource(m_client);
    try {
        auto fetch = datasource.fetchUser(id);
        UserEntity user = co_await fetch;
        co_return Result<UserEntity>(std::move(user));
    } catch (...) {
        co_return leftFromError<UserEntity>();
    }
}

QCoro::Task<Result<UserEntity>> UserRepository::updateUser(UserEntity user, std::optional<bool> skipAuthMetadata) const
{
    const QPointer<backend::BackendClient> client = m_client;
    const bool skip = skipAuthMetadata.value_or(false);
    UserEntity copy = user;
    try {
        std::optional<backend::AuthUser> sessionUser;
        if (client && !client->isDisposed())
            sessionUser = client->auth().currentUser();
        if (!sessionUser || sessionUser->id() != user.id)
            throw StateError(QStringLiteral("auth id and user id do not match"));
        copy.badge = 0;
    } catch (...) {
        co_return leftFromError<UserEntity>();
    }

    const QString tag = QString::fromLatin1(kSaveDebounceTag);
    SaveState &state = saveState();
    // Each write takes the latest record when it starts, so a change made while it waits
    // is not lost (and an older record cannot come back through the row's echo).
    state.latest = copy;
    state.client = client;
    state.needsMetadata = state.needsMetadata || !skip;
    if (!state.waiting)
        state.waiting = std::make_shared<WriteRun>();
    const std::shared_ptr<WriteRun> carrier = state.waiting;
    // The writes die with the client that carries them (it is there: the session check
    // above needed it). A save a second after the last one of a burst carries them all.
    named::debounceLatest(tag, kSaveWindow, client.data(), writeLatest);
    const int requestTimeout = client ? client->options().requestTimeoutMs : 30'000;
    auto done = awaitRun(carrier, int(kSaveWindow.count()) + 3 * requestTimeout);
    Result<UserEntity> result = co_await done;
    co_return result;
}

QCoro::Task<Result<bool>> UserRepository::isEmailRegistered(QString email) const
{
    const UserRemoteDatasource datasource(m_client);
    try {
        auto counting = datasource.countUsersWithEmail(std::move(email));
        const qsizetype rows = co_await counting;
        co_return Result<bool>(rows == 1);
    } catch (...) {
        co_return leftFromError<bool>();
    }
}

QCoro::Task<bool> UserRepository::requestPasswordReset(QString email) const
{
    const UserRemoteDatasource datasource(m_client);
    try {
        auto send = datasource.sendPasswordReset(email.trimmed());
        co_await send;
        co_return true;
    } catch (const backend::BackendError &error) {
        qCDebug(lcUserStore).noquote() << "password reset refused:" << error.code() << error.message();
    } catch (...) {
        qCDebug(lcUserStore).noquote() << "password reset failed:" << describeException(std::current_exception());
    }
    co_return false;
}

} // namespace quorin

#include "user_repository.moc"
