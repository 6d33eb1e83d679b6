#pragma once

#include "app/core/record/enum_names.h"
#include "app/core/integrations/message_team_entity.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

enum class OAuthType { google, apple, microsoft, slack, discord };

template <> struct EnumNames<OAuthType> {
    static constexpr const char *typeName = "OAuthType";
    static constexpr std::array names{"google", "apple", "microsoft", "slack", "discord"};
};
static_assert(EnumNames<OAuthType>::names.size() == static_cast<std::size_t>(OAuthType::discord) + 1);

// One connected account of an outside service (Google, Microsoft, or Slack in one workspace).
// `accessToken`, `refreshToken` and `serverCode` are secrets: toString() masks them, and
// nothing else of this module prints them.
struct OAuthEntity {
    QString email;
    std::optional<QString> name;
    std::optional<QString> imageUrl;
    std::optional<QString> notificationUrl;
    // Google: the server tokens' JSON text; Microsoft: {"accessToken", "refreshToken"} as text.
    std::optional<QString> serverCode;
    // Google, Microsoft: {"type", "data", "expiry"}; Slack: {"access_token"[, "cookie"]}.
    QJsonObject accessToken;
    // The empty text for Slack.
    QString refreshToken;
    OAuthType type = OAuthType::google;
    // The Slack workspace; unset for the other services.
    std::optional<MessageTeamEntity> team;
    std::optional<bool> needReAuth;

    std::optional<QString> slackTeamId() const;
    std::optional<QString> slackTeamName() const;

    bool operator==(const OAuthEntity &) const = default;
    // "OAuthEntity(email: ..., ..., serverCode: ***, accessToken: ***, refreshToken: ***, ...)"
    QString toString() const;
};

// What printable forms show in place of a token (an unset server code still prints "null").
inline constexpr const char *kMaskedSecret = "***";

size_t qHash(const OAuthEntity &account, size_t seed = 0) noexcept;

// "email", "refresh_token" must be texts, "access_token" an object, "type" a known name;
// the other keys absent, null or of their type. Throws TypeError or FormatError otherwise;
// the messages never quote a token. Unknown keys are ignored.
OAuthEntity oAuthEntityFromJson(const QJsonObject &json);
// "email", "access_token", "refresh_token" and "type" always; the others only when set.
QJsonObject oAuthEntityToJson(const OAuthEntity &account);

// "<type>_<email>_<slack team id>", "null" standing for a missing team ("google_a@b.c_null").
// Names the account in stored data (its contact rows).
QString integrationAccountKey(const OAuthEntity &account);

// The same account: equal e-mail, type and Slack team id (two missing team ids are equal).
bool isSameAccount(const OAuthEntity &a, const OAuthEntity &b);

// The list in the same order with the entries that are the same account as `account`
// replaced by a copy whose `needReAuth` is true (respectively false); the rest unchanged.
QList<OAuthEntity> markAccountNeedsReauth(const QList<OAuthEntity> &accounts, const OAuthEntity &account);
QList<OAuthEntity> clearAccountNeedsReauth(const QList<OAuthEntity> &accounts, const OAuthEntity &account);

} // namespace quorin
