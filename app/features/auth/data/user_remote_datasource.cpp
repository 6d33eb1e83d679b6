#include "app/features/auth/data/user_remote_datasource.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcUserData, "quorin.auth.user")

QJsonObject laidOver(QJsonObject base, const QJsonObject &top)
{
    for (auto it = top.begin(); it != top.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

template<std::size_t N>
void removeKeys(QJsonObject &object, const std::array<const char *, N> &keys)
{
    for (const char *key : keys)
        object.remove(QLatin1String(key));
}

backend::BackendClient &requireClient(const QPointer<backend::BackendClient> &client)
{
    if (!client || client->isDisposed())
        throw StateError(QStringLiteral("the backend client is gone"));
    return *client;
}

QCoro::Task<UserEntity> fetchRow(QPointer<backend::BackendClient> client, QString id)
{
    backend::TableQuery query = requireClient(client).from(QString::fromLatin1(kUsersTable));
    query.eq(QStringLiteral("id"), id);
    auto select = query.select(QStringLiteral("*"));
    const QJsonArray rows = co_await select;
    // One object expected: none or several is an error, as the service's single-object
    // answer would be.
    if (rows.size() != 1)
        throw StateError(QStringLiteral("expected one user row, got %1").arg(rows.size()));
    co_return userEntityFromJson(rows.first().toObject());
}

QCoro::Task<std::optional<UserEntity>> writeRow(QPointer<backend::BackendClient> client, UserEntity record,
                                                bool skipAuthMetadata)
{
    backend::BackendClient &backend = requireClient(client);
    const std::optional<backend::AuthUser> authUser = backend.auth().currentUser();
    // Signed out (or someone else signed in) since the save was asked for.
    if (!authUser || authUser->id() != record.id)
        co_return std::nullopt;
    // A session user that does not read as a record (a bad value in its metadata) must not
    // block every save: the record is then written on its own.
    std::optional<UserEntity> sessionUser;
    try {
        sessionUser = sessionUserEntity(backend.auth());
    } catch (...) {
        qCWarning(lcUserData).noquote() << "the session's user does not read as a user record; saving the record alone:"
                                        << describeException(std::current_exception());
    }

    backend::TableQuery query = backend.from(QString::fromLatin1(kUsersTable));
    query.eq(QStringLiteral("id"), authUser->id());
    auto upsert = query.upsert(QJsonArray{userRowForSave(sessionUser, record)});
    // The service answers with the row; what was written is the record itself.
    co_await upsert;

    if (!skipAuthMetadata && client) {
        const std::optional<backend::AuthUser> latestAuthUser = client->auth().currentUser();
        const QJsonObject metadata =
            userMetadataForSave(latestAuthUser ? latestAuthUser->userMetadata() : QJsonObject(), record);
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), metadata}}).toJson(QJsonDocument::Compact);
        // The row is what the app reads back; a metadata update that fails only leaves
        // the session's copy behind until the next save.
        try {
            auto update = client->request("PUT", QStringLiteral("/auth/v1/user"), {}, body, {});
            co_await update;
        } catch (...) {
            qCWarning(lcUserData).noquote() << "updating the user's auth metadata failed:"
                                            << describeException(std::current_exception());
        }
    }
    co_return std::optional<UserEntity>(record);
}

QCoro::Task<> requestReset(QPointer<backend::BackendClient> client, QString email)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson(QJsonDocument::Compact);
    auto answer = requireClient(client).request("POST", QStringLiteral("/auth/v1/recover"), {}, body, {});
    co_await answer;
}

} // namespace

std::optional<UserEntity> sessionUserEntity(const backend::AuthClient &auth)
{
    const std::optional<backend::AuthUser> user = auth.currentUser();
    if (!user)
        return std::nullopt;
    return userEntityFromJson(laidOver(user->json, user->userMetadata()));
}

QJsonObject userRowForSave(const std::optional<UserEntity> &sessionUser, const UserEntity &record)
{
    QJsonObject row = laidOver(sessionUser ? userEntityToJson(*sessionUser) : QJsonObject(), userEntityToJson(record));
    removeKeys(row, kServerOwnedUserKeys);
    return row;
}

QJsonObject userMetadataForSave(const QJsonObject &oldMetadata, const UserEntity &record)
{
    QJsonObject metadata = laidOver(oldMetadata, userEntityToJson(record));
    removeKeys(metadata, kRowOnlyUserKeys);
    removeKeys(metadata, kServerOwnedUserKeys);
    return metadata;
}

UserRemoteDatasource::UserRemoteDatasource(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

QCoro::Task<UserEntity> UserRemoteDatasource::fetchUser(QString id) const
{
    return fetchRow(m_client, std::move(id));
}

QCoro::Task<std::optional<UserEntity>> UserRemoteDatasource::writeUserRecord(UserEntity record, bool skipAuthMetadata) const
{
    return writeRow(m_client, std::move(record), skipAuthMetadata);
}

QCoro::Task<qsizetype> UserRemoteDatasource::countUsersWithEmail(QString email) const
{
    backend::TableQuery query = requireClient(m_client).from(QString::fromLatin1(kUsersTable));
    query.eq(QStringLiteral("email"), email);
    auto selecting = query.select();
    const QJsonArray rows = co_await selecting;
    co_return rows.size();
}

QCoro::Task<> UserRemoteDatasource::sendPasswordReset(QString email) const
{
    return requestReset(m_client, std::move(email));
}

} // namespace quorin
