#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

inline constexpr char kConfigAssetKey[] = "assets/config/config.json";

// The deployment settings shipped in the configuration asset. Every field but
// supabaseAuthCallbackUrlHostname is required (an empty text is accepted).
struct Environment {
    QString supabaseUrl;
    QString supabaseAnonKey;
    QString googleClientIdDesktop;
    QString googleCliendSecretDesktop;
    QString googleClientCallbackUrlDesktop;
    QString googleClientIdWeb;
    QString googleCliendSecretWeb;
    QString googleClientIdIOS;
    QString googleClientIdAndroid;
    std::optional<QString> supabaseAuthCallbackUrlHostname;
    QString googleAPiWeb;
    QString googleCalendarWebhookUrl;
    QString slackClientId;
    QString encryptAESKey;
    QString fcmWebVapidKey;
    QString mixpanelToken;
    QString openAiApiKey;
    QString microsoftClientSecret;
    QString microsoftClientId;
    QString microsoftTenantId;

    bool operator==(const Environment &) const = default;

    // "Environment(supabaseUrl: ..., ...)"; keys, secrets and tokens are masked.
    QString toString() const;
};

size_t qHash(const Environment &environment, size_t seed = 0) noexcept;

// Throws TypeError naming the key when a required key is missing, null or not a text.
Environment environmentFromJson(const QJsonObject &json);
QJsonObject environmentToJson(const Environment &environment);

// Reads and decodes the configuration asset. Throws AssetError when it is missing,
// FormatError when it is not a JSON object, TypeError for a bad key; each names the file.
QCoro::Task<Environment> loadEnvironment();

// An OAuth client identity handed to the authorisation code.
struct ClientId {
    QString identifier;
    QString secret;

    bool operator==(const ClientId &) const = default;
};

QCoro::Task<ClientId> loadGoogleClientId();
QCoro::Task<ClientId> loadMicrosoftClientId();

} // namespace quorin
