#pragma once

#include "app/core/config/environment.h"
#include "app/features/auth/data/oauth_entity.h"
#include "app/features/auth/integrations/integration_http.h"

#include <QDateTime>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quorin::integrations {

// The access-token map of a Google or Microsoft account: {"type", "data", "expiry"}.
// Deliberately has no printable form.
struct TokenRecord {
    QString type;
    QString data;
    QDateTime expiry; // UTC

    bool operator==(const TokenRecord &) const = default;
    // Expired once the current instant is after the expiry (no margin).
    bool isExpired(const QDateTime &nowUtc = QDateTime::currentDateTimeUtc()) const { return nowUtc > expiry; }
    QJsonObject toJson() const;
    // Throws TypeError when a field is missing or not a text, or the expiry does not parse.
    static TokenRecord fromJson(const QJsonObject &json);
};

// An authorised client for Google APIs: every request it sends carries
// "Authorization: Bearer <access token>". Shared: a replaced cache entry stays usable by
// whoever still holds it.
class GoogleApiClient {
public:
    GoogleApiClient(TokenRecord token, QStringList scopes) : m_token(std::move(token)), m_scopes(std::move(scopes)) {}

    QNetworkRequest authorize(QNetworkRequest request) const;
    QCoro::Task<HttpAnswer> get(QUrl url) const;
    bool hasExpired() const { return m_token.isExpired(); }
    const QStringList &scopes() const { return m_scopes; }
    // For the write-back and tests; never log it.
    const TokenRecord &token() const { return m_token; }

private:
    TokenRecord m_token;
    QStringList m_scopes;
};

// Renews an expired Google token (once per account even when many callers ask at the
// same moment), writes it back into the account's list, and returns an authorised client.
// A refusal of the renewal marks the account for reconnection and is raised; other
// failures (network, malformed answers) are raised and change no mark.
QCoro::Task<std::shared_ptr<GoogleApiClient>> refreshGoogleCredentials(OAuthEntity account, QStringList scopes,
                                                                       std::optional<ClientId> clientId, bool isCalendar,
                                                                       bool isMail);

// The same for Microsoft; returns the current token record (use its `data` as bearer).
QCoro::Task<TokenRecord> refreshMicrosoftCredentials(OAuthEntity account, QStringList scopes,
                                                     std::optional<ClientId> clientId, bool isCalendar, bool isMail);

// For data sources whose service request failed: marks the account when the error text
// looks like an authorisation problem ("token", "auth" or "invalid_grant", any case) and
// returns true; any other text changes nothing and returns false.
QCoro::Task<bool> flagGoogleReauthFromError(OAuthEntity account, QString errorText, bool isCalendar, bool isMail);
QCoro::Task<bool> flagMicrosoftReauthFromError(OAuthEntity account, QString errorText, bool isCalendar, bool isMail);
bool looksLikeAuthorizationError(const QString &errorText);

// "<mail|calendar|>_<email>_OAuthType.<type>".
QString credentialsCacheKey(const OAuthEntity &account, bool isCalendar, bool isMail);

// Forgets cached clients and renewed tokens (tests).
void resetCredentialsCache();

} // namespace quorin::integrations
