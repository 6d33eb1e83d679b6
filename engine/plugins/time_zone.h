#pragma once

#include "engine/plugin_registrar.h"
#include <QString>

namespace quorin::engine {

inline constexpr char kTimeZonePluginName[] = "time_zone";

// The device's local time zone.
class TimeZone : public Plugin {
public:
    // Its IANA name, as "Europe/Berlin".
    virtual QString localTimeZone() const = 0;
};

} // namespace quorin::engine
