#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace quorin::calendar_engine {

// One object of the engine's data source as the views lay it out: the source's local
// times and, beside them, the same times as wall-clock readings of the view's zone.
struct CalendarItem {
    QDateTime startTime;
    QDateTime endTime;
    bool isAllDay = false;
    QString subject;
    QColor color;
    std::optional<QString> recurrenceRule;
    std::optional<QList<QDateTime>> recurrenceExceptionDates;
    std::optional<QString> recurrenceId;
    std::optional<QString> id;
    // The source object; invalid when the item is its own source.
    QVariant data;
    QDateTime actualStartTime;
    QDateTime actualEndTime;
    bool isSpanned = false;
    QDateTime exactStartTime;
    QDateTime exactEndTime;

    // Times at minute precision, exception dates at day precision.
    bool operator==(const CalendarItem &other) const;
};

CalendarItem copyCalendarItem(const CalendarItem &item);

// t plus d as elapsed time, corrected by the change of UTC offset so that 24 hours across
// a daylight-saving change land on the same clock time of the next day.
QDateTime addWallClockDuration(const QDateTime &t, std::chrono::milliseconds d);

// Covers parts of two or more dates and lasts at least one whole day on the wall clock.
bool isMultiDay(const QDateTime &start, const QDateTime &end);

// The wall-clock difference from a to b (dstAwareDifference), read from the two readings
// where both are valid local times: asking a local date-time for its instant or offset
// costs a call into the C library's time conversion every time.
std::chrono::milliseconds wallClockDifference(const QDateTime &a, const QDateTime &b);
// a before b as instants, decided from the readings wherever they cannot disagree.
bool wallClockBefore(const QDateTime &a, const QDateTime &b);

} // namespace quorin::calendar_engine

Q_DECLARE_METATYPE(quorin::calendar_engine::CalendarItem)
