#include "app/features/auth/data/oauth_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin {

namespace {
const QString kEmail = QStringLiteral("email");
const QString kName = QStringLiteral("name");
const QString kImageUrl = QStringLiteral("image_url");
const QString kNotificationUrl = QStringLiteral("notification_url");
const QString kServerCode = QStringLiteral("server_code");
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");
const QString kType = QStringLiteral("type");
const QString kTeam = QStringLiteral("team");
const QString kNeedReAuth = QStringLiteral("need_re_auth");

QList<OAuthEntity> withNeedReAuth(const QList<OAuthEntity> &accounts, const OAuthEntity &account, bool needReAuth)
{
    QList<OAuthEntity> result = accounts;
    for (OAuthEntity &entry : result) {
        if (isSameAccount(entry, account))
            entry.needReAuth = needReAuth;
    }
    return result;
}
} // namespace

std::optional<QString> OAuthEntity::slackTeamId() const
{
    return team ? std::optional<QString>(team->id()) : std::nullopt;
}

std::optional<QString> OAuthEntity::slackTeamName() const
{
    return team ? std::optional<QString>(team->name()) : std::nullopt;
}

QString OAuthEntity::toString() const
{
    using json::printable;
    const QString mask = QLatin1String(kMaskedSecret);
    return QStringLiteral("OAuthEntity(email: ") + email + QStringLiteral(", name: ") + printable(name)
        + QStringLiteral(", imageUrl: ") + printable(imageUrl) + QStringLiteral(", notificationUrl: ")
        + printable(notificationUrl) + QStringLiteral(", serverCode: ")
        + (serverCode ? mask : QStringLiteral("null")) + QStringLiteral(", accessToken: ") + mask
        + QStringLiteral(", refreshToken: ") + mask + QStringLiteral(", type: ") + enumToString(type)
        + QStringLiteral(", team: ") + (team ? team->toString() : QStringLiteral("null"))
        + QStringLiteral(", needReAuth: ") + printable(needReAuth) + QLatin1Char(')');
}

size_t qHash(const OAuthEntity &a, size_t seed) noexcept
{
    return record::hashFields(seed, a.email, a.name, a.imageUrl, a.notificationUrl, a.serverCode, a.accessToken,
                              a.refreshToken, a.type, a.team, a.needReAuth);
}

OAuthEntity oAuthEntityFromJson(const QJsonObject &json)
{
    OAuthEntity account;
    account.email = json::requireString(json, kEmail);
    account.name = json::optionalString(json, kName);
    account.imageUrl = json::optionalString(json, kImageUrl);
    account.notificationUrl = json::optionalString(json, kNotificationUrl);
    account.serverCode = json::optionalString(json, kServerCode);
    account.accessToken = record::objectFrom(json.value(kAccessToken), kAccessToken);
    account.refreshToken = json::requireString(json, kRefreshToken);
    account.type = record::enumFrom<OAuthType>(json.value(kType), kType);
    if (const QJsonValue team = json.value(kTeam); !record::isAbsent(team)) {
        const QJsonObject object = record::objectFrom(team, kTeam);
        account.team = record::inContext(kTeam, [&] { return messageTeamEntityFromJson(object); });
    }
    account.needReAuth = json::optionalBool(json, kNeedReAuth);
    return account;
}

QJsonObject oAuthEntityToJson(const OAuthEntity &account)
{
    QJsonObject json;
    json.insert(kEmail, account.email);
    json::putOptional(json, kName, account.name);
    json::putOptional(json, kImageUrl, account.imageUrl);
    json::putOptional(json, kNotificationUrl, account.notificationUrl);
    json::putOptional(json, kServerCode, account.serverCode);
    json.insert(kAccessToken, account.accessToken);
    json.insert(kRefreshToken, account.refreshToken);
    json.insert(kType, enumName(account.type));
    if (account.team)
        json.insert(kTeam, messageTeamEntityToJson(*account.team));
    json::putOptional(json, kNeedReAuth, account.needReAuth);
    return json;
}

QString integrationAccountKey(const OAuthEntity &account)
{
    return enumName(account.type) + QLatin1Char('_') + account.email + QLatin1Char('_')
        + account.slackTeamId().value_or(QStringLiteral("null"));
}

bool isSameAccount(const OAuthEntity &a, const OAuthEntity &b)
{
    return a.email == b.email && a.type == b.type && a.slackTeamId() == b.slackTeamId();
}

QList<OAuthEntity> markAccountNeedsReauth(const QList<OAuthEntity> &accounts, const OAuthEntity &account)
{
    return withNeedReAuth(accounts, account, true);
}

QList<OAuthEntity> clearAccountNeedsReauth(const QList<OAuthEntity> &accounts, const OAuthEntity &account)
{
    return withNeedReAuth(accounts, account, false);
}

} // namespace quorin
