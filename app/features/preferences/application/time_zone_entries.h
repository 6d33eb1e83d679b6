#pragma once

// The zones the time-zone picker lists, with their offsets from GMT at one instant.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace quorin::preferences {

struct TimeZoneEntry {
    QString name;        // "America/New_York": the value handed back
    QString city;        // "New York"
    QString region;      // "America"; empty for a name without "/"
    QString offsetLabel; // "GMT-5:00"
    int offsetMinutes = 0; // east of Greenwich positive
    // The four texts the search looks in, lower-cased once.
    QString searchText;
};

// Whether `id` names a zone of the time-zone database: not one of the fixed offsets
// ("UTC+05:30") that Qt lists beside them.
bool isIanaZoneId(const QByteArray &id);

// "GMT+5:30", "GMT-3:30", "GMT+0:00", "GMT-0:30": the sign is that of the whole offset.
QString gmtOffsetLabel(int offsetMinutes);

// Reads the zone rules of every zone the system's time-zone database names, once per
// process; later calls return at once. The picker's first opening does this itself.
void loadTimeZoneDatabase();

// One entry per zone, by offset at `at` (westernmost first), then by city in ordinal
// order, then by name.
QList<TimeZoneEntry> buildTimeZoneEntries(const QDateTime &at = QDateTime::currentDateTimeUtc());

// The entries whose city, region, offset label or name contains `search` lower-cased (not
// trimmed), in their order; all of them for an empty text.
QList<const TimeZoneEntry *> filterTimeZoneEntries(const QList<TimeZoneEntry> &entries, const QString &search);

} // namespace quorin::preferences
