#include "app/core/time/time_zones.h"

#include <limits>

namespace quorin {

void loadTimeZoneDatabase()
{
    static const bool available = QTimeZone(QByteArrayLiteral("Europe/London")).isValid()
        || !QTimeZone::availableTimeZoneIds().isEmpty();
    if (!available)
        throw TimeZoneError(QStringLiteral("The system has no time-zone database (tzdata)"));
}

QString systemTimeZoneName()
{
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
    timeZoneLocation(*zoneName);
    return dateTime.toLocalTime();
}

QDateTime startOfDay(const QDateTime &dateTime)
{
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
    if (at % step != 0 && at < 0)
        --index;
    if (index >= std::numeric_limits<qint64>::max() / step - 1)
        throw RangeError(QStringLiteral("No boundary after the given time fits the calendar"));
    return QDateTime::fromMSecsSinceEpoch((index + 1) * step, Qt::LocalTime);
}

} // namespace quorin
