/*
 * Turns a zone name from a provider into a usable zone, trying it first as an IANA id and then as
 * a Windows id.
 */
#include "app/core/time/zone_names.h"

namespace quorin {

std::optional<QTimeZone> zoneForProviderName(const QString &name)
{
    const QByteArray id = name.trimmed().toUtf8();
    if (id.isEmpty())
        return std::nullopt;
    // QTimeZone also accepts offsets such as "UTC+05:00"; only database names count here.
    const bool offsetName = id.startsWith("UTC+") || id.startsWith("UTC-");
    if (!offsetName && QTimeZone::isTimeZoneIdAvailable(id)) {
        const QTimeZone zone(id);
        if (zone.isValid())
            return zone;
    }
    // Offset-like names skip the first lookup but still reach this one, as some of them, such as
    // "UTC-11", are Windows zone ids.
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
    if (!iana.isEmpty() && QTimeZone::isTimeZoneIdAvailable(iana)) {
        const QTimeZone zone(iana);
        if (zone.isValid())
            return zone;
    }
    return std::nullopt;
}

std::optional<QString> ianaNameForProviderZone(const QString &name)
{
    const std::optional<QTimeZone> zone = zoneForProviderName(name);
    if (!zone)
        return std::nullopt;
    return QString::fromUtf8(zone->id());
}

} // namespace quorin
