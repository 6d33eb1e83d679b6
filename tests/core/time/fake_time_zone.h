#pragma once

#include "app/core/time/time_zones.h"
#include "engine/plugins/time_zone.h"

namespace quorin::test {

// A time-zone plug-in that names whatever zone the test gives it.
struct FakeTimeZone final : engine::TimeZone {
    QString zone;
    QString localTimeZone() const override { return zone; }
};

// Puts the device in `zone` through a fake plug-in while it lives.
struct DeviceZone {
    FakeTimeZone plugin;
    explicit DeviceZone(const QString &zone)
    {
        plugin.zone = zone;
        setTimeZonePlugin(&plugin);
    }
    ~DeviceZone() { setTimeZonePlugin(nullptr); }
    DeviceZone(const DeviceZone &) = delete;
    DeviceZone &operator=(const DeviceZone &) = delete;
};

} // namespace quorin::test
