#pragma once

#include "app/core/errors.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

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

// The IANA name of the machine's zone ("Europe/Berlin"); "UTC" when the system names none.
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
