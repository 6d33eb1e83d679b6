#pragma once

#include "app/features/auth/data/user_entity.h"

#include <QPointer>
#include <QString>

#include <array>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin::backend {
class AuthClient;
class BackendClient;
} // namespace quorin::backend

namespace quorin {

inline constexpr char kUsersTable[] = "users";

// Columns the service owns: a save never sends them, whatever the record or the
// session's metadata holds.
inline constexpr std::array kServerOwnedUserKeys{"is_admin"};
// Keys that never go into the auth metadata: lists and maps that live in the row only.
inline constexpr std::array kRowOnlyUserKeys{
    "mail_signatures", "default_signatures", "badge", "calendar_o_auths", "mail_o_auths", "calendars",
    "excluded_calendar_ids", "mail_inbox_filter_types", "mail_inbox_filter_label_ids",
    "message_dm_inbox_filter_types", "message_channel_inbox_filter_types"};

// The session's user as a record: the auth user's JSON with the entries of its metadata
// laid over it. Unset without a session; throws when it does not read as a user.
std::optional<UserEntity> sessionUserEntity(const backend::AuthClient &auth);

// The object a save stores in the row: the session's user with the record laid over it.
// A key that neither holds is left out, so the merge keeps that column as it is.
QJsonObject userRowForSave(const std::optional<UserEntity> &sessionUser, const UserEntity &record);
// The auth metadata a save sends: the old metadata with the record laid over it, without
// the row-only and server-owned keys.
QJsonObject userMetadataForSave(const QJsonObject &oldMetadata, const UserEntity &record);

// The "users" row through the backend client. Every operation throws on failure.
class UserRemoteDatasource {
public:
    explicit UserRemoteDatasource(QPointer<backend::BackendClient> client);

    // The one row whose "id" is `id`; no row or more than one throws StateError.
    QCoro::Task<UserEntity> fetchUser(QString id) const;

    // Writes `record` onto the session user's row (and, unless skipped, the auth metadata).
    // Returns the record written, or none when there is no session or the
    // session belongs to someone else by now: nothing is written then.
    QCoro::Task<std::optional<UserEntity>> writeUserRecord(UserEntity record, bool skipAuthMetadata) const;

    // How many rows of "users" have exactly this e-mail.
    QCoro::Task<qsizetype> countUsersWithEmail(QString email) const;

    // Asks the auth service to mail a password-reset link to `email`.
    QCoro::Task<> sendPasswordReset(QString email) const;

    QPointer<backend::BackendClient> client() const { return m_client; }

private:
    QPointer<backend::BackendClient> m_client;
};

} // namespace quorin
