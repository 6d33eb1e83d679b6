#pragma once

#include <QString>
#include <QTimeZone>

#include <optional>

namespace quorin {

// The zone of a name as providers send it: an IANA name ("Europe/Berlin") or a Windows
// zone id ("W. Europe Standard Time", mapped to its default IANA zone). None for a name
// that is neither, or for an empty one; never throws.
std::optional<QTimeZone> zoneForProviderName(const QString &name);

// The IANA name of zoneForProviderName, or none.
std::optional<QString> ianaNameForProviderZone(const QString &name);

} // namespace quorin
