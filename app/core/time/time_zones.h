#pragma once

#include "app/core/errors.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace quorin::engine {
class TimeZone;
}

namespace quorin {

// A zone name the time-zone database does not know, or a database that is missing.
class TimeZoneError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("TimeZoneError"); }
};

// A value outside the range an operation accepts (a period that is not positive).
class RangeError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("RangeError"); }
};

// Zones come from the system's IANA database (tzdata). Checks that it answers and is
// idempotent; throws TimeZoneError when the system has no zone data.
void loadTimeZoneDatabase();

// The time-zone plug-in that says which zone the device is in: a start-up hook hands over
// the program's (it lives as long as the program), tests a fake. Until one is set (a
// background entry runs without the host), or while it names no zone the database
// holds, the system's own zone answers.
void setTimeZonePlugin(engine::TimeZone *zone);
engine::TimeZone *timeZonePlugin();

// The device's zone, the wall clock of "local" series.
QTimeZone localTimeZone();

// The IANA name of the device's zone ("Europe/Berlin"); "UTC" when nothing names one.
QString systemTimeZoneName();

// The zone of an IANA name. Throws TimeZoneError for a name the database does not hold.
QTimeZone timeZoneLocation(const QString &name);

// Without a zone name, the value unchanged; with one, the same instant as a local
// date-time. The name is checked: an unknown one throws TimeZoneError.
QDateTime convertToTimeZone(const QDateTime &dateTime, const std::optional<QString> &zoneName = std::nullopt);

// Midnight at the start of the value's own calendar date, in the value's own zone (UTC
// stays UTC, local stays local). Where midnight does not exist, the first valid moment.
QDateTime startOfDay(const QDateTime &dateTime);

// The first local date-time strictly after `dateTime` that is a whole multiple of
// `period` since 1970-01-01T00:00Z. Throws RangeError for a period that is not positive.
QDateTime nextIntervalBoundary(const QDateTime &dateTime, std::chrono::milliseconds period);

} // namespace quorin
