/*
 * Converts the per-platform links and minimum builds between JSON and UpdateEntity, and gives the
 * entity a printable text and a hash. The same eight fields are listed by hand in toString(),
 * qHash() and both JSON functions, so a new field has to be added in each of them; only the
 * defaulted comparison picks it up by itself.
 */
#include "app/core/config/update_entity.h"

#include "app/core/record/json_fields.h"

#include <QHashFunctions>

namespace quorin {

QString UpdateEntity::toString() const
{
    using json::printable;
    return QStringLiteral("UpdateEntity(iosLink: ") + printable(iosLink)
        + QStringLiteral(", macosLink: ") + printable(macosLink)
        + QStringLiteral(", androidLink: ") + printable(androidLink)
        + QStringLiteral(", windowsLink: ") + printable(windowsLink)
        + QStringLiteral(", iosMinimumBuild: ") + printable(iosMinimumBuild)
        + QStringLiteral(", macosMinimumBuild: ") + printable(macosMinimumBuild)
        + QStringLiteral(", androidMinimumBuild: ") + printable(androidMinimumBuild)
        + QStringLiteral(", windowsMinimumBuild: ") + printable(windowsMinimumBuild) + QLatin1Char(')');
}

size_t qHash(const UpdateEntity &e, size_t seed) noexcept
{
    // Optional values are turned into plain ones before hashing. An unset build and a build of -1
    // both go in as -1, so they may collide; operator== still tells them apart, which is all a
    // hash container needs.
    return qHashMulti(seed, json::printable(e.iosLink), json::printable(e.macosLink),
                      json::printable(e.androidLink), json::printable(e.windowsLink),
                      e.iosMinimumBuild.value_or(-1), e.macosMinimumBuild.value_or(-1),
                      e.androidMinimumBuild.value_or(-1), e.windowsMinimumBuild.value_or(-1));
}

UpdateEntity updateEntityFromJson(const QJsonObject &json)
{
    // Designated initialisers must follow the order in which the struct declares its members, so
    // reordering the struct means reordering this list.
    return UpdateEntity{
        .iosLink = json::optionalString(json, QStringLiteral("ios_link")),
        .macosLink = json::optionalString(json, QStringLiteral("macos_link")),
        .androidLink = json::optionalString(json, QStringLiteral("android_link")),
        .windowsLink = json::optionalString(json, QStringLiteral("windows_link")),
        .iosMinimumBuild = json::optionalInt(json, QStringLiteral("ios_minimum_build")),
        .macosMinimumBuild = json::optionalInt(json, QStringLiteral("macos_minimum_build")),
        .androidMinimumBuild = json::optionalInt(json, QStringLiteral("android_minimum_build")),
        .windowsMinimumBuild = json::optionalInt(json, QStringLiteral("windows_minimum_build")),
    };
}

QJsonObject updateEntityToJson(const UpdateEntity &e)
{
    // The keys must match those in updateEntityFromJson() letter for letter, or a written value
    // would not be found when read back.
    QJsonObject json;
    json::putOptional(json, QStringLiteral("ios_link"), e.iosLink);
    json::putOptional(json, QStringLiteral("macos_link"), e.macosLink);
    json::putOptional(json, QStringLiteral("android_link"), e.androidLink);
    json::putOptional(json, QStringLiteral("windows_link"), e.windowsLink);
    json::putOptional(json, QStringLiteral("ios_minimum_build"), e.iosMinimumBuild);
    json::putOptional(json, QStringLiteral("macos_minimum_build"), e.macosMinimumBuild);
    json::putOptional(json, QStringLiteral("android_minimum_build"), e.androidMinimumBuild);
    json::putOptional(json, QStringLiteral("windows_minimum_build"), e.windowsMinimumBuild);
    return json;
}

} // namespace quorin
