/*
 * Converts sessions between the auth service's JSON, the AuthSession struct and the stored form,
 * and works out when a token is due for refresh. Fresh answers and stored sessions both pass
 * through sessionFromTokenResponse, so the same checks and clamps hold for both. sessionToJson
 * writes the keys that function reads, so the two have to change together.
 */
#include "app/core/backend/auth_session.h"

#include "app/core/backend/backend_error.h"

#include <algorithm>

namespace quorin::backend {

// A missing id, or one that is not text, gives an empty string, which sessionFromTokenResponse
// takes as having no user.
QString AuthUser::id() const
{
    return json.value(QStringLiteral("id")).toString();
}

QString AuthUser::email() const
{
    return json.value(QStringLiteral("email")).toString();
}

QJsonObject AuthUser::appMetadata() const
{
    return json.value(QStringLiteral("app_metadata")).toObject();
}

QJsonObject AuthUser::userMetadata() const
{
    return json.value(QStringLiteral("user_metadata")).toObject();
}

// With a lifetime of 3600 seconds the margin is min(30, 1800) = 30, so an expiry time of 10000 is
// due at 9970. With a lifetime of 40 it is min(30, 20) = 20, due at 9980. The fields are public,
// so they are clamped again here.
qint64 AuthSession::refreshDueAt() const
{
    const qint64 lifetime = std::clamp<qint64>(expiresIn, 0, kMaxLifetimeSeconds);
    return std::clamp<qint64>(expiresAt, 0, kMaxExpiresAt) - std::min(kExpiryMarginSeconds, lifetime / 2);
}

QString maskSecret(const QString &secret)
{
    if (secret.isEmpty())
        return QStringLiteral("\"\"");
    return QStringLiteral("***(") + QString::number(secret.size()) + QStringLiteral(" chars)");
}

QString AuthSession::toString() const
{
    return QStringLiteral("AuthSession(user: ") + user.id() + QStringLiteral(", accessToken: ") +
           maskSecret(accessToken) + QStringLiteral(", refreshToken: ") + maskSecret(refreshToken) +
           QStringLiteral(", expiresAt: ") + QString::number(expiresAt) + QStringLiteral(")");
}

AuthSession sessionFromTokenResponse(const QJsonObject &json, qint64 nowSeconds)
{
    AuthSession session;
    session.accessToken = json.value(QStringLiteral("access_token")).toString();
    session.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = json.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    // Times out of any sane range are clamped, so no arithmetic on them overflows: a
    // lifetime to [0, ten years], an expiry time to [0, the end of year 9999].
    session.expiresIn = std::clamp<qint64>(json.value(QStringLiteral("expires_in")).toInteger(3600), 0,
                                           AuthSession::kMaxLifetimeSeconds);
    // With now at 1000 and a lifetime of 3600 the computed expiry is 4600. An "expires_at" that is
    // present but not an integer reads as 0, so the session counts as expired.
    const qint64 expiresAt = json.contains(QStringLiteral("expires_at"))
                                 ? json.value(QStringLiteral("expires_at")).toInteger()
                                 : std::clamp<qint64>(nowSeconds, 0, AuthSession::kMaxExpiresAt) + session.expiresIn;
    session.expiresAt = std::clamp<qint64>(expiresAt, 0, AuthSession::kMaxExpiresAt);
    session.user.json = json.value(QStringLiteral("user")).toObject();
    // Status 0 marks an error found on this side rather than an HTTP status from the service.
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.user.id().isEmpty())
        throw BackendError(0, QStringLiteral("bad_response"), QStringLiteral("the auth answer holds no session"));
    return session;
}

QJsonObject sessionToJson(const AuthSession &session)
{
    return {
        {QStringLiteral("access_token"), session.accessToken},
        {QStringLiteral("refresh_token"), session.refreshToken},
        {QStringLiteral("token_type"), session.tokenType},
        {QStringLiteral("expires_in"), session.expiresIn},
        {QStringLiteral("expires_at"), session.expiresAt},
        {QStringLiteral("user"), session.user.json},
    };
}

std::optional<AuthSession> sessionFromJson(const QJsonObject &json)
{
    try {
        // With now at 0, a stored session that lacks "expires_at" gets an expiry close to 1970 and
        // so counts as expired instead of looking fresh.
        return sessionFromTokenResponse(json, 0);
    } catch (const BackendError &) {
        return std::nullopt;
    }
}

} // namespace quorin::backend
