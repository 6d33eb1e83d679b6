#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin::backend {

// The user of a session as the auth service describes it: "id", "email",
// "created_at", "last_sign_in_at", "app_metadata", "user_metadata", "identities", ...
struct AuthUser {
    QJsonObject json;

    QString id() const;
    QString email() const;
    QJsonObject appMetadata() const;
    QJsonObject userMetadata() const;

    bool operator==(const AuthUser &) const = default;
};

// A signed-in session. The printable form masks both tokens.
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0;
    // Seconds since the epoch.
    qint64 expiresAt = 0;
    AuthUser user;

    // True from the refresh time on: `kExpiryMarginSeconds` before the expiry time, or
    // half-way through a shorter lifetime (so a short-lived token is not refreshed in a
    // loop).
    bool isExpired(qint64 nowSeconds) const { return refreshDueAt() <= nowSeconds; }
    qint64 refreshDueAt() const;

    QString toString() const;
    bool operator==(const AuthSession &) const = default;

    // The service counts a session as expired this long before its expiry time.
    static constexpr qint64 kExpiryMarginSeconds = 30;
    // Bounds that times read from outside are clamped to.
    static constexpr qint64 kMaxLifetimeSeconds = 10LL * 366 * 24 * 3600;
    static constexpr qint64 kMaxExpiresAt = 253402300799; // 9999-12-31T23:59:59Z
};

// The session of a token answer ({"access_token", "token_type", "expires_in",
// "expires_at", "refresh_token", "user"}); throws BackendError "bad_response" when a
// token or the user is missing. Without "expires_at" it is now + "expires_in". Both are
// clamped to the bounds above.
AuthSession sessionFromTokenResponse(const QJsonObject &json, qint64 nowSeconds);
QJsonObject sessionToJson(const AuthSession &session);
// The stored form; unset when it is not a session.
std::optional<AuthSession> sessionFromJson(const QJsonObject &json);

// "abcd…(40 chars)" style masking for any secret that must be printed.
QString maskSecret(const QString &secret);

} // namespace quorin::backend
