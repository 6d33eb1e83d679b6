#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quorin::calendar_engine {

// A local date-time with this wall-clock reading (seconds kept, smaller parts dropped). A
// reading that falls into a daylight-saving gap moves forward by the gap's length, so it
// is always a valid moment.
QDateTime localWallClock(QDate date, QTime time);

// True when the local zone's offset does not change within days either side of `date`
// (readings of that day then map one to one onto instants with one offset).
bool localOffsetSteadyAround(QDate date);

// While one lives, this thread takes the local zone as it was when it began instead of
// checking TZ at every conversion; a pass over many items holds one.
class LocalZonePass {
public:
    LocalZonePass();
    ~LocalZonePass();
    LocalZonePass(const LocalZonePass &) = delete;
    LocalZonePass &operator=(const LocalZonePass &) = delete;
};

// Makes sure the zone rules are available before any item is built with a zone: the
// system's database answers, the local zone's offsets are read, and those of `viewZone`
// when it is a known zone. Throws TimeZoneError when the system has no zone data.
void ensureEngineTimeZones(const std::optional<QString> &viewZone = std::nullopt);

// Whether conversions into and out of the zone can run: none and empty (local time),
// "Dateline Standard Time", a Windows id of the table or an IANA name.
bool isKnownViewZone(const std::optional<QString> &viewZone);

// The zone of a Windows id (by exact match in the fixed table) or of an IANA name.
// Throws TimeZoneError for an id that is neither.
QTimeZone windowsZoneToIana(const QString &id);

// The wall-clock reading of t, taken in `source` (empty: local time), as read in `target`
// (empty: local time), returned as a local date-time carrying that reading. Sub-second
// parts are dropped whenever a step runs. Throws TimeZoneError for an unknown id.
QDateTime convertTimeZone(const QDateTime &t, const std::optional<QString> &source,
                          const std::optional<QString> &target);

} // namespace quorin::calendar_engine
