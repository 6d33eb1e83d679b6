/*
 * Answers which zone the device is in, resolves zone names and does calendar steps on date-times.
 * The device's zone comes from the plug-in held in one atomic pointer, or from the system when the
 * plug-in is unset or names an unusable zone. The pointer is not owned and is read afresh at each
 * lookup. A lookup by name throws for an unknown name, whereas the device lookups fall back to
 * UTC.
 */
#include "app/core/time/time_zones.h"

#include "engine/plugins/time_zone.h"

#include <atomic>
#include <limits>

namespace quorin {

namespace {

// Read from whichever thread expands a series; set once at start.
std::atomic<engine::TimeZone *> &currentPlugin()
{
    static std::atomic<engine::TimeZone *> plugin{nullptr};
    return plugin;
}

// The plug-in's zone when it names one the database holds.
std::optional<QTimeZone> pluginZone()
{
    const engine::TimeZone *plugin = currentPlugin().load();
    if (!plugin)
        return std::nullopt;
    const QByteArray id = plugin->localTimeZone().toUtf8();
    if (id.isEmpty())
        return std::nullopt;
    QTimeZone zone(id);
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

} // namespace

void setTimeZonePlugin(engine::TimeZone *zone)
{
    currentPlugin().store(zone);
}

engine::TimeZone *timeZonePlugin()
{
    return currentPlugin().load();
}

QTimeZone localTimeZone()
{
    if (std::optional<QTimeZone> zone = pluginZone())
        return *zone;
    const QTimeZone system = QTimeZone::systemTimeZone();
    // A TZ value that names no zone leaves the C library on UTC too.
    return system.isValid() ? system : QTimeZone::utc();
}

void loadTimeZoneDatabase()
{
    // Probed once per process and remembered, so after a failed probe later calls throw again. The
    // full list of ids is fetched only when the one known name does not resolve.
    static const bool available = QTimeZone(QByteArrayLiteral("Europe/London")).isValid()
        || !QTimeZone::availableTimeZoneIds().isEmpty();
    if (!available)
        throw TimeZoneError(QStringLiteral("The system has no time-zone database (tzdata)"));
}

QString systemTimeZoneName()
{
    if (std::optional<QTimeZone> zone = pluginZone())
        return QString::fromUtf8(zone->id());
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

QTimeZone timeZoneLocation(const QString &name)
{
    const QByteArray id = name.toUtf8();
    // QTimeZone also accepts offsets such as "UTC+05:00"; only database names count here.
    const bool offsetName = id.startsWith("UTC+") || id.startsWith("UTC-");
    if (!id.isEmpty() && !offsetName && QTimeZone::isTimeZoneIdAvailable(id)) {
        QTimeZone zone(id);
        if (zone.isValid())
            return zone;
    }
    throw TimeZoneError(QStringLiteral("Location with the name \"%1\" doesn't exist").arg(name));
}

QDateTime convertToTimeZone(const QDateTime &dateTime, const std::optional<QString> &zoneName)
{
    if (!zoneName)
        return dateTime;
    // Called only for its throw on an unknown name; the zone it returns does not affect the
    // result.
    timeZoneLocation(*zoneName);
    return dateTime.toLocalTime();
}

QDateTime startOfDay(const QDateTime &dateTime)
{
    // The date as read in the value's own zone, so 00:30 at +02:00 keeps its date although UTC is
    // still on the day before.
    const QDate date = dateTime.date();
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
        return date.startOfDay(Qt::UTC);
    case Qt::OffsetFromUTC:
        return date.startOfDay(Qt::OffsetFromUTC, dateTime.offsetFromUtc());
    case Qt::TimeZone:
        return date.startOfDay(dateTime.timeZone());
    case Qt::LocalTime:
        break;
    }
    return date.startOfDay(Qt::LocalTime);
}

QDateTime nextIntervalBoundary(const QDateTime &dateTime, std::chrono::milliseconds period)
{
    const qint64 step = period.count();
    if (step <= 0)
        throw RangeError(QStringLiteral("The period must be positive, got %1 ms").arg(step));
    const qint64 at = dateTime.toMSecsSinceEpoch();
    // Floor division, so times before 1970 round the same way.
    qint64 index = at / step;
    // Division truncates toward zero: -1 ms with a 1000 ms step gives index 0, lowered here to -1,
    // so the next boundary is 0 and not 1000.
    if (at % step != 0 && at < 0)
        --index;
    // Keeps (index + 1) * step within qint64; the test has to come before the multiplication,
    // since signed overflow is undefined.
    if (index >= std::numeric_limits<qint64>::max() / step - 1)
        throw RangeError(QStringLiteral("No boundary after the given time fits the calendar"));
    return QDateTime::fromMSecsSinceEpoch((index + 1) * step, Qt::LocalTime);
}

} // namespace quorin
