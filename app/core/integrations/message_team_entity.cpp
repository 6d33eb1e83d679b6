#include "app/core/integrations/message_team_entity.h"

#include "app/core/record/record_fields.h"

namespace quorin {

using json::optionalBool;
using json::optionalString;
using json::printable;
using json::putOptional;

namespace {
const QString kImageDefault = QStringLiteral("image_default");
const QString kImage34 = QStringLiteral("image_34");
const QString kImage44 = QStringLiteral("image_44");
const QString kImage68 = QStringLiteral("image_68");
const QString kImage88 = QStringLiteral("image_88");
const QString kImage102 = QStringLiteral("image_102");
const QString kImage132 = QStringLiteral("image_132");
const QString kImage230 = QStringLiteral("image_230");

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kDomain = QStringLiteral("domain");
const QString kEmailDomain = QStringLiteral("email_domain");
const QString kAvatarBaseUrl = QStringLiteral("avatar_base_url");
const QString kIsVerified = QStringLiteral("is_verified");
const QString kPublicUrl = QStringLiteral("public_url");
const QString kEnterpriseId = QStringLiteral("enterprise_id");
const QString kEnterpriseName = QStringLiteral("enterprise_name");
const QString kIcon = QStringLiteral("icon");

const QString kType = QStringLiteral("type");
const QString kSlackTeam = QStringLiteral("_slackTeam");
} // namespace

QString SlackMessageTeamIconEntity::toString() const
{
    return QStringLiteral("SlackMessageTeamIconEntity(imageDefault: ") + printable(imageDefault)
        + QStringLiteral(", image_34: ") + printable(image_34) + QStringLiteral(", image_44: ") + printable(image_44)
        + QStringLiteral(", image_68: ") + printable(image_68) + QStringLiteral(", image_88: ") + printable(image_88)
        + QStringLiteral(", image_102: ") + printable(image_102) + QStringLiteral(", image_132: ")
        + printable(image_132) + QStringLiteral(", image_230: ") + printable(image_230) + QLatin1Char(')');
}

QString SlackMessageTeamEntity::toString() const
{
    return QStringLiteral("SlackMessageTeamEntity(id: ") + id + QStringLiteral(", name: ") + name
        + QStringLiteral(", domain: ") + domain + QStringLiteral(", email_domain: ") + email_domain
        + QStringLiteral(", avatar_base_url: ") + printable(avatar_base_url) + QStringLiteral(", isVerified: ")
        + printable(isVerified) + QStringLiteral(", publicUrl: ") + printable(publicUrl)
        + QStringLiteral(", enterprise_id: ") + printable(enterprise_id) + QStringLiteral(", enterprise_name: ")
        + printable(enterprise_name) + QStringLiteral(", icon: ")
        + (icon ? icon->toString() : QStringLiteral("null")) + QLatin1Char(')');
}

QString MessageTeamEntity::toString() const
{
    return QStringLiteral("MessageTeamEntity.slack(slackTeam: ") + slackTeam.toString() + QLatin1Char(')');
}

size_t qHash(const SlackMessageTeamIconEntity &i, size_t seed) noexcept
{
    return record::hashFields(seed, i.imageDefault, i.image_34, i.image_44, i.image_68, i.image_88, i.image_102,
                              i.image_132, i.image_230);
}

size_t qHash(const SlackMessageTeamEntity &t, size_t seed) noexcept
{
    return record::hashFields(seed, t.id, t.name, t.domain, t.email_domain, t.avatar_base_url, t.isVerified,
                              t.publicUrl, t.enterprise_id, t.enterprise_name, t.icon);
}

size_t qHash(const MessageTeamEntity &team, size_t seed) noexcept
{
    return record::hashFields(seed, team.type(), team.slackTeam);
}

SlackMessageTeamIconEntity slackMessageTeamIconEntityFromJson(const QJsonObject &json)
{
    SlackMessageTeamIconEntity icon;
    icon.imageDefault = optionalBool(json, kImageDefault);
    icon.image_34 = optionalString(json, kImage34);
    icon.image_44 = optionalString(json, kImage44);
    icon.image_68 = optionalString(json, kImage68);
    icon.image_88 = optionalString(json, kImage88);
    icon.image_102 = optionalString(json, kImage102);
    icon.image_132 = optionalString(json, kImage132);
    icon.image_230 = optionalString(json, kImage230);
    return icon;
}

QJsonObject slackMessageTeamIconEntityToJson(const SlackMessageTeamIconEntity &icon)
{
    QJsonObject json;
    putOptional(json, kImageDefault, icon.imageDefault);
    putOptional(json, kImage34, icon.image_34);
    putOptional(json, kImage44, icon.image_44);
    putOptional(json, kImage68, icon.image_68);
    putOptional(json, kImage88, icon.image_88);
    putOptional(json, kImage102, icon.image_102);
    putOptional(json, kImage132, icon.image_132);
    putOptional(json, kImage230, icon.image_230);
    return json;
}

SlackMessageTeamEntity slackMessageTeamEntityFromJson(const QJsonObject &json)
{
    SlackMessageTeamEntity team;
    team.id = json::requireString(json, kId);
    team.name = json::requireString(json, kName);
    team.domain = json::requireString(json, kDomain);
    team.email_domain = json::requireString(json, kEmailDomain);
    team.avatar_base_url = optionalString(json, kAvatarBaseUrl);
    team.isVerified = optionalBool(json, kIsVerified);
    team.publicUrl = optionalString(json, kPublicUrl);
    team.enterprise_id = optionalString(json, kEnterpriseId);
    team.enterprise_name = optionalString(json, kEnterpriseName);
    if (const QJsonValue icon = json.value(kIcon); !record::isAbsent(icon)) {
        const QJsonObject object = record::objectFrom(icon, kIcon);
        team.icon = record::inContext(kIcon, [&] { return slackMessageTeamIconEntityFromJson(object); });
    }
    return team;
}

QJsonObject slackMessageTeamEntityToJson(const SlackMessageTeamEntity &team)
{
    QJsonObject json;
    json.insert(kId, team.id);
    json.insert(kName, team.name);
    json.insert(kDomain, team.domain);
    json.insert(kEmailDomain, team.email_domain);
    putOptional(json, kAvatarBaseUrl, team.avatar_base_url);
    putOptional(json, kIsVerified, team.isVerified);
    putOptional(json, kPublicUrl, team.publicUrl);
    putOptional(json, kEnterpriseId, team.enterprise_id);
    putOptional(json, kEnterpriseName, team.enterprise_name);
    if (team.icon)
        json.insert(kIcon, slackMessageTeamIconEntityToJson(*team.icon));
    return json;
}

MessageTeamEntity messageTeamEntityFromJson(const QJsonObject &json)
{
    // Only one case exists, so a missing or unknown "type" is read as it.
    MessageTeamEntity team;
    const QJsonObject object = record::objectFrom(json.value(kSlackTeam), kSlackTeam);
    team.slackTeam = record::inContext(kSlackTeam, [&] { return slackMessageTeamEntityFromJson(object); });
    return team;
}

QJsonObject messageTeamEntityToJson(const MessageTeamEntity &team)
{
    return QJsonObject{{kType, enumName(team.type())}, {kSlackTeam, slackMessageTeamEntityToJson(team.slackTeam)}};
}

} // namespace quorin
