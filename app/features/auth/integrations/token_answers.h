#pragma once

// What the token endpoints answer: renewals of a stored refresh token (Google, Microsoft)
// and the exchange of an authorisation code. Pure readers, no requests: they check the
// answer's fields and types and throw IntegrationError for an answer that is not a token.

#include "app/features/auth/integrations/integration_http.h"
#include "app/features/auth/integrations/token_refresh.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace quorin::integrations {

struct RenewedCredentials {
    TokenRecord token;
    // The refresh token the renewal started from, and the one to use from now on.
    QString fromRefreshToken;
    QString refreshToken;
};

// The token answer of a code exchange.
struct ExchangedTokens {
    TokenRecord token;
    QString refreshToken;
    std::optional<QString> serverCode;
};

// A token answer's "expires_in" (a whole number, checked before), held between zero and
// ten years: beyond that it is no lifetime, and it would overflow the date arithmetic.
qint64 tokenLifetimeSeconds(const QJsonValue &expiresIn);

// Google's answer to a renewal of `refreshToken`, received at `now`. Google keeps the
// refresh token unless it names a new one.
RenewedCredentials readGoogleRenewal(const HttpAnswer &answer, const QString &refreshToken, const QDateTime &now);
// Microsoft's answer to a renewal of `refreshToken` sent at `started`; Microsoft always
// names the refresh token to use next.
RenewedCredentials readMicrosoftRenewal(const HttpAnswer &answer, const QString &refreshToken, const QDateTime &started);
// `service`'s answer to an authorisation code exchange sent at `started`.
ExchangedTokens readTokenAnswer(const HttpAnswer &answer, const QDateTime &started, const QString &service);

} // namespace quorin::integrations
