#include "app/core/time/sample_dates.h"

namespace quorin {

QDateTime sampleReferenceTime()
{
    return QDateTime(QDate(2025, 9, 13), QTime(6, 0), Qt::LocalTime);
}

namespace {

constexpr int kReferenceSecondsIntoDay = 6 * 3600;

std::optional<QDate> &pinnedToday()
{
    static std::optional<QDate> today;
    return today;
}

QDate sampleToday()
{
    if (pinnedToday())
        return *pinnedToday();
    static const QDate firstUse = QDate::currentDate();
    return firstUse;
}

// Whole weeks, so each sample keeps its weekday (weekday meetings stay on weekdays beside
// their weekly series): the reference Saturday moves to the latest Saturday on or before the
// current day, which puts the sample week of meetings in the current or the coming week.
qint64 sampleShiftDays()
{
    const qint64 days = sampleReferenceTime().date().daysTo(sampleToday());
    return days - ((days % 7) + 7) % 7;
}

} // namespace

QDateTime shiftSampleDate(const QDateTime &stored)
{
    const qint64 days = sampleShiftDays();
    const QDateTime local = stored.toLocalTime();
    // Wall-clock arithmetic on the reading, then read back as local time.
    const QDateTime reading = QDateTime(local.date(), local.time(), Qt::UTC)
                                  .addDays(days)
                                  .addSecs(-kReferenceSecondsIntoDay);
    return QDateTime(reading.date(), reading.time(), Qt::LocalTime);
}

QDateTime shiftSampleDay(const QDateTime &stored)
{
    const qint64 days = sampleShiftDays();
    const QDateTime local = stored.toLocalTime();
    return QDateTime(local.date().addDays(days), local.time(), Qt::LocalTime);
}

void setSampleDateTodayForTesting(std::optional<QDate> today)
{
    pinnedToday() = today;
}

} // namespace quorin
