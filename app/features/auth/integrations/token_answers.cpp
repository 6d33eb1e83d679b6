#include "app/features/auth/integrations/token_answers.h"

#include "app/core/record/bounded_numbers.h"

#include <QDebug>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace quorin::integrations {

namespace {

QString googleRefusalText(const QJsonObject &json)
{
    QString text = QStringLiteral("Failed to obtain access credentials.");
    QStringList details;
    if (json.value(QStringLiteral("error")).isString())
        details << QStringLiteral("Error: ") + json.value(QStringLiteral("error")).toString();
    if (json.value(QStringLiteral("error_description")).isString())
        details << json.value(QStringLiteral("error_description")).toString();
    if (!details.isEmpty())
        text += QLatin1Char(' ') + details.join(QLatin1Char(' '));
    return text;
}

// 400 and 401 are the token endpoints' "no" (invalid_grant, invalid_client, ...); other
// statuses are outages that say nothing about the account.
IntegrationFailure failureOfStatus(int status)
{
    return status == 400 || status == 401 ? IntegrationFailure::refused : IntegrationFailure::network;
}

} // namespace

qint64 tokenLifetimeSeconds(const QJsonValue &expiresIn)
{
    constexpr qint64 kLongestTokenLifetime = 10LL * 366 * 24 * 3600;
    return std::clamp<qint64>(record::wholeNumberAs<qint64>(expiresIn).value_or(0), 0, kLongestTokenLifetime);
}

RenewedCredentials readGoogleRenewal(const HttpAnswer &answer, const QString &refreshToken, const QDateTime &now)
{
    const QJsonObject json = answer.json();
    if (answer.status != 200)
        throw IntegrationError(failureOfStatus(answer.status), googleRefusalText(json));
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    if (json.value(QStringLiteral("token_type")).toString() != QLatin1String("Bearer")
        || !json.value(QStringLiteral("access_token")).isString() || !record::wholeNumberAs<qint64>(expiresIn))
        throw IntegrationError(IntegrationFailure::invalidAnswer,
                               QStringLiteral("Failed to exchange authorization code. Invalid server response."));
    RenewedCredentials renewed;
    renewed.token.type = QStringLiteral("Bearer");
    renewed.token.data = json.value(QStringLiteral("access_token")).toString();
    renewed.token.expiry = now.addSecs(tokenLifetimeSeconds(expiresIn) - 20);
    renewed.fromRefreshToken = refreshToken;
    renewed.refreshToken = json.value(QStringLiteral("refresh_token")).isString()
                               ? json.value(QStringLiteral("refresh_token")).toString()
                               : refreshToken;
    return renewed;
}

RenewedCredentials readMicrosoftRenewal(const HttpAnswer &answer, const QString &refreshToken, const QDateTime &started)
{
    const QJsonObject json = answer.json();
    if (answer.status != 200) {
        // The error code only: the rest of the body is the service's to change.
        const QString code = json.value(QStringLiteral("error")).toString();
        qDebug().noquote() << "Token refresh failed:" << answer.status << code;
        throw IntegrationError(failureOfStatus(answer.status),
                               QStringLiteral("Token refresh failed: ") + QString::number(answer.status)
                                   + (code.isEmpty() ? QString() : QStringLiteral(" ") + code));
    }
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    if (!json.value(QStringLiteral("token_type")).isString() || !json.value(QStringLiteral("access_token")).isString()
        || !record::wholeNumberAs<qint64>(expiresIn) || !json.value(QStringLiteral("refresh_token")).isString())
        throw IntegrationError(IntegrationFailure::invalidAnswer,
                               QStringLiteral("The Microsoft token renewal gave an invalid answer."));
    RenewedCredentials renewed;
    renewed.token.type = json.value(QStringLiteral("token_type")).toString();
    renewed.token.data = json.value(QStringLiteral("access_token")).toString();
    renewed.token.expiry = started.addSecs(tokenLifetimeSeconds(expiresIn)).toUTC();
    renewed.fromRefreshToken = refreshToken;
    renewed.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    return renewed;
}

ExchangedTokens readTokenAnswer(const HttpAnswer &answer, const QDateTime &started, const QString &service)
{
    requireHttpAnswer(answer, service + QStringLiteral(" code exchange"));
    const QJsonObject json = answer.json();
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    if (!json.value(QStringLiteral("token_type")).isString() || !json.value(QStringLiteral("access_token")).isString()
        || !record::wholeNumberAs<qint64>(expiresIn)) {
        // The error code of the provider's answer, never anything the client sent.
        const QString code = json.value(QStringLiteral("error")).toString();
        throw IntegrationError(answer.status == 400 || answer.status == 401 ? IntegrationFailure::refused
                                                                            : IntegrationFailure::invalidAnswer,
                               service + QStringLiteral(" refused the authorisation code")
                                   + (code.isEmpty() ? QString() : QStringLiteral(": ") + code));
    }
    if (!json.value(QStringLiteral("refresh_token")).isString())
        throw IntegrationError(IntegrationFailure::invalidAnswer, service + QStringLiteral(" gave no refresh token"));
    ExchangedTokens tokens;
    tokens.token.type = json.value(QStringLiteral("token_type")).toString();
    tokens.token.data = json.value(QStringLiteral("access_token")).toString();
    tokens.token.expiry = started.addSecs(tokenLifetimeSeconds(expiresIn)).toUTC();
    tokens.refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    if (json.value(QStringLiteral("server_code")).isString())
        tokens.serverCode = json.value(QStringLiteral("server_code")).toString();
    return tokens;
}


} // namespace quorin::integrations
