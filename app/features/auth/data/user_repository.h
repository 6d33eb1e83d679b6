#pragma once

#include "app/core/result.h"
#include "app/features/auth/data/user_entity.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quorin::backend {
class BackendClient;
}

namespace quorin {

// The signed-in user's row of "users", as results. Saves share one process-wide
// debounce: one write a second after the last save of a burst, never two at once.
class UserRepository {
public:
    static constexpr char kSaveDebounceTag[] = "update_user";
    static constexpr std::chrono::milliseconds kSaveWindow{1000};

    explicit UserRepository(QPointer<backend::BackendClient> client);

    QCoro::Task<Result<UserEntity>> fetchUser(QString id) const;

    // Saves `user` (with its badge reset to 0) to the session user's row and, unless
    // `skipAuthMetadata`, to the auth metadata. A record of another user than the
    // session's fails with "auth id and user id do not match" and writes nothing.
    //
    // A save is written a second after it was asked, unless another comes within that
    // second: then the later one replaces it, and one write carries them all, of the
    // latest record given; a write still running is never overtaken. The task
    // ends when the write that carries this record has ended, with the record or the
    // write's failure; callers that need not know may drop it, the save goes on.
    QCoro::Task<Result<UserEntity>> updateUser(UserEntity user, std::optional<bool> skipAuthMetadata = std::nullopt) const;

    // True when exactly one row of "users" has this e-mail.
    QCoro::Task<Result<bool>> isEmailRegistered(QString email) const;

    // Asks for the password-reset mail of `email` (blanks at both ends removed). True
    // when the auth service took the request; false when it refused or failed.
    QCoro::Task<bool> requestPasswordReset(QString email) const;

private:
    QPointer<backend::BackendClient> m_client;
};

} // namespace quorin
